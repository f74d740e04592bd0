// The platform services between real processes: a named section and interlocked additions shared by
// two processes, named events and semaphores opened by name in another process, process liveness and
// parent identity, short paths, and the binding of a child to its parent's lifetime.
#include "platform/atomic32.h"
#include "platform/childlifetime.h"
#include "tests/support/childprocess.h"
#include "platform/namedevent.h"
#include "tests/support/namedobjects.h"
#include "platform/namedsemaphore.h"
#include "platform/processliveness.h"
#include "platform/sharedmemory.h"
#include "platform/shortpath.h"
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

namespace {

constexpr int32_t kAdditions = 200000;
constexpr int kRounds = 200;
constexpr int32_t kChildWaitMs = 30000;   // a child never waits for ever for a parent that went wrong

std::string uniqueName(const char *what)
{
    return std::string("Global\\OmbrixPlatformTest_") + what + "_" +
           std::to_string(testsupport::uniqueRandomId());
}

// Polls `condition` for up to a minute; the bound only keeps a broken service from hanging the test.
template <typename Condition>
bool eventually(Condition condition)
{
    for (int i = 0; i < 600; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

} // namespace

// Opens the section (name, size), checks the creator's bytes, adds 1 kAdditions times to its first
// 32-bit field and writes its own bytes after the creator's.
OMBRIX_CHILD_ROLE(sectionPartner)
{
    platform::SharedMemorySection section;
    if (args.size() != 2 || section.open(args[0], uint32_t(std::stoul(args[1]))) || section.map())
        return 2;
    uint8_t *base = section.base();
    if (std::memcmp(base + 8, "creator", 7) != 0)
        return 3;
    auto *counter = reinterpret_cast<int32_t *>(base);
    for (int32_t i = 0; i < kAdditions; ++i)
        platform::atomicAdd32(counter, 1);
    std::memcpy(base + 16, "partner", 7);
    return 0;
}

// Opens the event and the semaphore of the arguments and answers each set of the event with one release.
OMBRIX_CHILD_ROLE(pingPong)
{
    platform::NamedEvent ping;
    platform::NamedSemaphore pong;
    if (args.size() != 2 || ping.open(args[0]) || pong.open(args[1], 1))
        return 2;
    for (int round = 0; round < kRounds; ++round) {
        if (ping.wait(kChildWaitMs) != platform::WaitResult::Signalled)
            return 3;
        if (pong.release())
            return 4;
    }
    return 0;
}

// Exit code 0 when this process's parent is the process of the argument.
OMBRIX_CHILD_ROLE(checkParent)
{
    return args.size() == 1 && platform::parentProcessId() == std::stoll(args[0]) ? 0 : 1;
}

OMBRIX_CHILD_ROLE(sleeper)
{
    std::this_thread::sleep_for(std::chrono::seconds(60));
    return 42;
}

// Binds itself to the lifetime of its parent (the argument: the parent's id as the parent saw it, as
// FastLoad is bound on POSIX), then sleeps. A parent that has already gone ends it at once.
OMBRIX_CHILD_ROLE(boundSleeper)
{
    if (args.size() != 1)
        return 2;
    platform::bindToParentLifetimeInChild(std::stoll(args[0]));
    std::this_thread::sleep_for(std::chrono::seconds(60));
    return 42;
}

// Starts a bound sleeper, writes its process id into the file of the argument, and ends at once.
OMBRIX_CHILD_ROLE(parentOfBoundSleeper)
{
    testsupport::ChildProcess child;
    if (args.size() != 1 || child.startRole("boundSleeper", {std::to_string(platform::currentProcessId())}))
        return 2;
    std::ofstream(args[0]) << child.processId() << "\n";
    child.detach();
    testsupport::killThisProcess();
}

TEST(SharedMemorySection, TwoProcessesShareItsBytesAndInterlockedAdditionsLoseNothing)
{
    const std::string name = uniqueName("Section");
    constexpr uint32_t size = 100000;   // not a whole number of pages
    platform::SharedMemorySection section;
    ASSERT_FALSE(section.create(name, size));
    ASSERT_FALSE(section.map());
    uint8_t *base = section.base();
    for (uint32_t i = 0; i < size; ++i)
        ASSERT_EQ(base[i], 0) << "a fresh section is zero-filled, byte " << i;
    std::memcpy(base + 8, "creator", 7);

    platform::SharedMemorySection again;
    EXPECT_TRUE(again.create(name, size)) << "creation is exclusive";
    EXPECT_TRUE(again.open(name, size + 2 * 4096)) << "a section smaller than asked for by pages is refused";
    EXPECT_FALSE(again.hasHandle());

    testsupport::ChildProcess partner;
    ASSERT_FALSE(partner.startRole("sectionPartner", {name, std::to_string(size)}));
    auto *counter = reinterpret_cast<int32_t *>(base);
    int32_t last = 0;
    for (int32_t i = 0; i < kAdditions; ++i)
        last = platform::atomicAdd32(counter, 2);
    EXPECT_EQ(partner.wait(), 0);
    EXPECT_EQ(platform::atomicLoad32(counter), 3 * kAdditions);
    EXPECT_GE(last, 2 * kAdditions) << "atomicAdd32 returns the value after the addition";
    EXPECT_EQ(std::memcmp(base + 16, "partner", 7), 0);
    platform::atomicStore32(counter, -5);
    EXPECT_EQ(platform::atomicAdd32(counter, 0), -5);

    section.unmap();
    section.closeHandle();
    EXPECT_FALSE(testsupport::kernelObjectExists(name));
    EXPECT_TRUE(again.open(name, size)) << "the name went with its last handle";
}

TEST(NamedEventAndSemaphore, WakeAProcessThatOpenedThemByName)
{
    const std::string eventName = uniqueName("Event");
    const std::string semaphoreName = uniqueName("Semaphore");
    platform::NamedEvent ping;
    platform::NamedSemaphore pong;
    ASSERT_FALSE(ping.create(eventName));
    ASSERT_FALSE(pong.create(semaphoreName, 0, 1));
    EXPECT_TRUE(platform::NamedSemaphore().create(semaphoreName, 0, 1)) << "creation is exclusive";
    EXPECT_TRUE(platform::NamedSemaphore().create(uniqueName("Bad"), 2, 1)) << "initial above the maximum";

    testsupport::ChildProcess partner;
    ASSERT_FALSE(partner.startRole("pingPong", {eventName, semaphoreName}));
    for (int round = 0; round < kRounds; ++round) {
        ASSERT_FALSE(ping.set());
        ASSERT_EQ(pong.wait(kChildWaitMs), platform::WaitResult::Signalled) << "round " << round;
    }
    EXPECT_EQ(partner.wait(), 0);
    EXPECT_EQ(pong.wait(0), platform::WaitResult::TimedOut) << "one release per set, no more";

    ping.close();
    pong.close();
    EXPECT_FALSE(testsupport::kernelObjectExists(eventName));
    EXPECT_FALSE(testsupport::kernelObjectExists(semaphoreName));
    platform::NamedEvent closed;
    EXPECT_TRUE(closed.open(eventName));
    EXPECT_TRUE(closed.set()) << "a closed event refuses a set";
    EXPECT_EQ(closed.wait(0), platform::WaitResult::Failed);
}

TEST(ProcessLiveness, ARunningChildIsAliveAndAnEndedOneIsNotAlsoWhenWatched)
{
    testsupport::ChildProcess child;
    ASSERT_FALSE(child.startRole("checkParent", {std::to_string(platform::currentProcessId())}));
    EXPECT_EQ(child.wait(), 0) << "the child sees this process as its parent";

    testsupport::ChildProcess sleeper;
    ASSERT_FALSE(sleeper.startRole("sleeper"));
    const int64_t id = sleeper.processId();
    EXPECT_TRUE(platform::processIsAlive(id));
    platform::ProcessWatch watch;
    EXPECT_FALSE(watch.watch(id));
    EXPECT_TRUE(watch.isAlive());
    sleeper.kill();
    EXPECT_EQ(sleeper.wait(), testsupport::kKilledExitStatus);
    EXPECT_FALSE(platform::processIsAlive(id));
    EXPECT_FALSE(watch.isAlive());
    watch.stop();
    EXPECT_TRUE(watch.isAlive()) << "nothing watched";
    EXPECT_TRUE(platform::processIsAlive(0)) << "an unknown process is never given up on";
    EXPECT_TRUE(platform::processIsAlive(platform::currentProcessId()));
}

TEST(ShortPath, OfADirectoryWithBlanksHasNoneAndNamesTheSameDirectory)
{
    const auto dir = std::filesystem::temp_directory_path() /
                     ("Ombrix long directory name " + std::to_string(testsupport::uniqueRandomId()));
    std::filesystem::create_directories(dir);
    const std::string shortPath = platform::shortPathOfDirectory(dir.string());
#if defined(_WIN32)
    EXPECT_EQ(shortPath.find(' '), std::string::npos) << shortPath;
    EXPECT_TRUE(std::filesystem::equivalent(shortPath, dir)) << shortPath;
#else
    EXPECT_EQ(shortPath, dir.string()) << "POSIX paths have no short form";
#endif
    std::filesystem::remove(dir);
    EXPECT_EQ(platform::shortPathOfDirectory(dir.string()), dir.string()) << "no directory, no short form";
}

TEST(ChildLifetime, AKillOnCloseJobEndsItsChildWhenClosed)
{
    void *job = platform::createKillOnCloseJob();
#if defined(_WIN32)
    ASSERT_NE(job, nullptr);
    testsupport::ChildProcess child;
    ASSERT_FALSE(child.startRole("sleeper"));
    ASSERT_FALSE(platform::assignProcessToJob(job, child.processId()));
    platform::closeJob(job);
    EXPECT_NE(child.wait(), 42) << "the child slept to its end: the job did not kill it";
    EXPECT_TRUE(platform::assignProcessToJob(nullptr, platform::currentProcessId()))
        << "no job, no assignment";
#else
    EXPECT_EQ(job, nullptr);
    EXPECT_TRUE(platform::assignProcessToJob(job, platform::currentProcessId()));
    GTEST_SKIP() << "POSIX has no job objects: the child binds itself to its parent instead";
#endif
}

TEST(ChildLifetime, ABoundChildEndsWithItsParent)
{
#if defined(_WIN32)
    GTEST_SKIP() << "Windows binds children through the host's job object, not from the child";
#else
    const auto idFile = std::filesystem::temp_directory_path() /
                        ("ombrix_bound_" + std::to_string(testsupport::uniqueRandomId()) + ".txt");
    testsupport::ChildProcess parent;
    ASSERT_FALSE(parent.startRole("parentOfBoundSleeper", {idFile.string()}));
    EXPECT_EQ(parent.wait(), testsupport::kKilledExitStatus);
    int64_t child = 0;
    std::ifstream(idFile) >> child;
    std::filesystem::remove(idFile);
    ASSERT_GT(child, 0);
    EXPECT_TRUE(eventually([child] { return !platform::processIsAlive(child); }))
        << "the bound child outlived its parent";
#endif
}
