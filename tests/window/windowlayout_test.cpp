#include "platform/objectname.h"
#include "teradata/window/sharedmemorywindow.h"
#include "teradata/window/sharedmemorywindowreader.h"
#include "windowtestsupport.h"
#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <vector>
#include <cstring>
#include <gtest/gtest.h>
#include <chrono>
#include <limits>
#include <thread>
#if !defined(_WIN32)
#include <sys/resource.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <ctime>
#endif

using namespace windowlayout;

namespace {

int32_t int32At(const uint8_t *p)
{
    int32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

} // namespace

TEST(WindowSizes, FollowTheRecordLengthAndBufferSize)
{
    struct Case {
        uint32_t recordLength;
        int32_t mib;
        uint32_t slotSize, bufferBytes, nSlots, totalSize;
    };
    const Case cases[] = {
        {12, 1, 17, 1048576, 61681, 1048801},
        // 10 slots exceed 1 MiB: the buffer grows to 10 slots, plus the one extra slot.
        {200000, 1, 200005, 2000050, 11, 2200279},
        {0, 1, 5, 1048576, 209716, 1048804},
        {100, 2000, 105, 2097152000, 19972877, 2097152309},
        // The largest buffer whose window still fits in 32 bits for short records.
        {12, 4095, 17, 4293918720u, 252583455, 4293918959u},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.recordLength) + " bytes, " + std::to_string(c.mib) + " MiB");
        WindowSizes s;
        std::string error;
        ASSERT_FALSE(computeWindowSizes(c.recordLength, c.mib, &s, &error)) << error;
        EXPECT_EQ(s.slotSize, c.slotSize);
        EXPECT_EQ(s.bufferBytes, c.bufferBytes);
        EXPECT_EQ(s.nSlots, c.nSlots);
        EXPECT_EQ(s.totalSize, c.totalSize);
    }
}

TEST(WindowSizes, RefusesBuffersWhoseSizeWouldWrap)
{
    struct Case {
        uint32_t recordLength;
        int32_t mib;
        const char *messageStart;
    };
    const Case cases[] = {
        {12, 4096, "Cannot create Shared Memory Window: the window for a memory buffer of 4096 MiB and "
                   "records of 12 bytes would exceed 4 GiB"},
        {12, std::numeric_limits<int32_t>::max(), "Cannot create Shared Memory Window: the window for"},
        {20000000, 4095, "Cannot create Shared Memory Window: the window for a memory buffer of 4095 MiB"},
        {std::numeric_limits<uint32_t>::max() - 4, 1, "Cannot create Shared Memory Window: the window for"},
        {12, 0, "Cannot create Shared Memory Window: the memory buffer size must be at least 1 MiB, not 0"},
        {12, -1, "Cannot create Shared Memory Window: the memory buffer size must be at least 1 MiB, not -1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.recordLength) + " bytes, " + std::to_string(c.mib) + " MiB");
        WindowSizes s;
        std::string error;
        EXPECT_TRUE(computeWindowSizes(c.recordLength, c.mib, &s, &error));
        EXPECT_EQ(error.rfind(c.messageStart, 0), 0u) << error;
    }
}

TEST(WindowNames, AreFormedFromTheIdentifierAndTheActionIndex)
{
    EXPECT_EQ(windowName(8812412384u, 3), "OmbrixTeradata_8812412384_3");
    EXPECT_EQ(freeSlotsBaseName("OmbrixTeradata_8812412384_3"), "Global\\S_OmbrixTeradata_8812412384_3");
    EXPECT_EQ(filledSlotsBaseName("OmbrixTeradata_8812412384_3"), "Global\\D_OmbrixTeradata_8812412384_3");
    EXPECT_EQ(SharedCounter::eventName("Global\\S_W"), "Global\\S_W_Event");
    EXPECT_EQ(SharedCounter::lockName("Global\\D_W"), "Global\\D_W_Mut");
    EXPECT_EQ(platform::posixObjectName("OmbrixTeradata_1_2"), "/OmbrixTeradata_1_2");
    EXPECT_EQ(platform::posixObjectName("Global\\S_OmbrixTeradata_1_2_Event"), "/Global_S_OmbrixTeradata_1_2_Event");
    EXPECT_EQ(platform::posixObjectName("a/../b"), "/a_.._b");

    for (const char *good : {"OmbrixTeradata_0_0", "OmbrixTeradata_18446744073709551615_12", "OmbrixTeradata_5_-1"})
        EXPECT_TRUE(isWindowName(good)) << good;
    for (const char *bad : {"", "OmbrixTeradata_", "OmbrixTeradata_1", "OmbrixTeradata_1_", "OmbrixTeradata__2",
                            "OmbrixTeradata_1_2 ", "OmbrixTeradata_1_2/x", "Other_1_2", "OmbrixTeradata_1_2_3"})
        EXPECT_FALSE(isWindowName(bad)) << bad;
}

TEST(WindowReader, ParsesTheNotificationText)
{
    uint32_t size = 0;
    std::string name;
    ASSERT_FALSE(SharedMemoryWindowReader::parseNotifyText("1048801 OmbrixTeradata_8812412384_3", &size, &name));
    EXPECT_EQ(size, 1048801u);
    EXPECT_EQ(name, "OmbrixTeradata_8812412384_3");
    for (const char *bad : {"", "1048801", "1048801 ", " OmbrixTeradata_1_2", "x1 OmbrixTeradata_1_2",
                            "-5 OmbrixTeradata_1_2", "224 OmbrixTeradata_1_2", "4294967296 OmbrixTeradata_1_2",
                            "1048801  OmbrixTeradata_1_2", "1048801 /etc/passwd"})
        EXPECT_TRUE(SharedMemoryWindowReader::parseNotifyText(bad, &size, &name)) << '"' << bad << '"';
}

TEST(SharedMemoryWindowTest, CreatesTheLayoutAndReleasesEveryName)
{
    const uint64_t id = uniqueRandomId();
    const std::string name = windowName(id, 7);
    SharedMemoryWindow w;
    std::string error;
    ASSERT_FALSE(w.create(12, 1, id, 7, &error)) << error;
    EXPECT_EQ(w.name(), name);
    EXPECT_EQ(w.totalSize(), 1048801u);
    EXPECT_EQ(w.nSlots(), 61681);
    EXPECT_EQ(w.slotSize(), 17);
    EXPECT_EQ(w.ringStart(), w.base() + 224);
    EXPECT_EQ(w.ringEnd(), w.base() + 1048801);
    EXPECT_EQ(w.freeSlots().value(), 61676);
    EXPECT_EQ(w.filledSlots().value(), 0);
    const uint8_t *base = w.base();
    EXPECT_EQ(int32At(base + 0), 0);
    EXPECT_EQ(int32At(base + 4), 61676);
    EXPECT_EQ(int32At(base + 8), 0);
    EXPECT_EQ(int32At(base + 80), 0);
    EXPECT_EQ(int32At(base + 152), 61681);
    EXPECT_EQ(int32At(base + 156), 17);
    for (int i = 12; i < 76; ++i)
        ASSERT_EQ(base[i], 0) << i;
    for (int i = 88; i < 224; ++i)
        ASSERT_EQ(i >= 152 && i < 160 ? 0 : base[i], 0) << i;
    EXPECT_EQ(w.readStatistics(), (std::array<int64_t, 8>{}));

    const std::vector<std::string> expected = {name, "Global\\S_" + name + "_Event", "Global\\S_" + name + "_Mut",
                                               "Global\\D_" + name + "_Event", "Global\\D_" + name + "_Mut"};
    EXPECT_EQ(windowObjectsLeft(name), expected);

    w.release();
    EXPECT_EQ(windowObjectsLeft(name), std::vector<std::string>{});
    EXPECT_FALSE(w.isCreated());
    EXPECT_EQ(w.ringStart(), nullptr);
    w.release();   // a second release does nothing
}

TEST(SharedMemoryWindowTest, RefusedBufferSizeCreatesNothing)
{
    const uint64_t id = uniqueRandomId();
    SharedMemoryWindow w;
    std::string error;
    EXPECT_TRUE(w.create(12, 4096, id, 1, &error));
    EXPECT_NE(error.find("4096 MiB"), std::string::npos) << error;
    EXPECT_FALSE(w.isCreated());
    EXPECT_EQ(windowObjectsLeft(windowName(id, 1)), std::vector<std::string>{});
}

// Each creation step fails when its object's name is already taken; the failure names the step,
// leaves nothing of its own behind, and never removes the object that was there before.
TEST(SharedMemoryWindowTest, CreationFailsWhenANameIsTaken)
{
    struct Case {
        const char *taken;   // which object exists already
        const char *message;
    };
    const Case cases[] = {
        {"section", "Cannot create Shared Memory Window(1)"},
        {"Global\\S_%_Event", "Cannot create Shared Memory Window(3)"},
        {"Global\\S_%_Mut", "Cannot create Shared Memory Window(3)"},
        {"Global\\D_%_Event", "Cannot create Shared Memory Window(4)"},
        {"Global\\D_%_Mut", "Cannot create Shared Memory Window(4)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.taken);
        const uint64_t id = uniqueRandomId();
        const std::string name = windowName(id, 2);
        platform::SharedMemorySection otherSection;
        platform::NamedEvent otherEvent;
        std::string taken = c.taken;
        if (taken == "section") {
            ASSERT_FALSE(otherSection.create(name, 4096));
            taken = name;
        } else {
            taken.replace(taken.find('%'), 1, name);
            ASSERT_FALSE(otherEvent.create(taken));   // an event takes the name of either kind of object
        }
        SharedMemoryWindow w;
        std::string error;
        EXPECT_TRUE(w.create(12, 1, id, 2, &error));
        // Step 1 names the system's reason too (Windows words it in its own way, Wine in another).
#if defined(_WIN32)
        const std::string reason = std::string(c.taken) == "section" ? error.substr(error.find(':') + 2) : "";
#else
        const std::string reason = "File exists";
#endif
        EXPECT_EQ(error, std::string(c.taken) == "section" ? std::string(c.message) + ": " + reason
                                                           : std::string(c.message));
        EXPECT_FALSE(w.isCreated());
        EXPECT_EQ(windowObjectsLeft(name), std::vector<std::string>{taken});
        w.release();
        EXPECT_EQ(windowObjectsLeft(name), std::vector<std::string>{taken});
        otherSection.closeHandle();
        otherEvent.close();
        EXPECT_EQ(windowObjectsLeft(name), std::vector<std::string>{});
    }
}

TEST(SharedMemoryWindowTest, HandshakeFillsSlotsAndWrapsToTheRingStart)
{
    const uint64_t id = uniqueRandomId();
    SharedMemoryWindow w;
    std::string error;
    ASSERT_FALSE(w.create(200000, 1, id, 4, &error)) << error;
    ASSERT_EQ(w.nSlots(), 11);
    uint8_t *writePos = w.ringStart();
    bool needFreeSlot = true;
    const int slotSize = w.slotSize();

    // A rejected row leaves its slot for the next one: one free-slot unit taken, nothing posted.
    ASSERT_FALSE(w.beginRecord(writePos, needFreeSlot));
    EXPECT_EQ(writePos, w.ringStart() + 1);
    EXPECT_TRUE(needFreeSlot);
    writePos += 17;
    w.abandonRecord(writePos, needFreeSlot);
    EXPECT_EQ(writePos, w.ringStart());
    EXPECT_FALSE(needFreeSlot);
    EXPECT_EQ(w.freeSlots().value() + w.freeSlots().heldUnits(), 5);   // units taken ahead included
    EXPECT_EQ(w.filledSlots().value(), 0);

    // Records into every slot, with the reader's part done by hand so the ring wraps.
    for (int k = 0; k < 11; ++k) {
        SCOPED_TRACE(k);
        ASSERT_FALSE(w.beginRecord(writePos, needFreeSlot));
        ASSERT_EQ(writePos, w.ringStart() + k * slotSize + 1);
        EXPECT_EQ(writePos[-1], kCommandRecord);
        std::memset(writePos, 'a' + k, 200000);
        writePos += 200000;
        w.commitRecord(writePos);
        EXPECT_EQ(writePos, k == 10 ? w.ringStart() : w.ringStart() + (k + 1) * slotSize);
        // The record is posted by the window's poster thread: the writer has gone quiet.
        EXPECT_FALSE(w.filledSlots().wait(1, 5000));
        w.freeSlots().post(1);
    }
    EXPECT_EQ(w.ringStart()[1 + 10 * slotSize], 'a' + 10);
    EXPECT_EQ(w.freeSlots().value() + w.freeSlots().heldUnits(), 6);

    ASSERT_FALSE(w.writeEnd(writePos, needFreeSlot));
    EXPECT_EQ(w.ringStart()[0], kCommandEnd);
    EXPECT_EQ(w.filledSlots().value(), 1);
    EXPECT_EQ(w.freeSlots().value() + w.freeSlots().heldUnits(), 5);
}

// A record shorter than the slot's record length (VARCHAR fields) goes with its length; a full one as
// always; a length above the record length is a damaged slot, never a read past it.
TEST(SharedMemoryWindowReaderTest, ShortRecordsCarryTheirLength)
{
    SharedMemoryWindow w;
    std::string error;
    ASSERT_FALSE(w.create(12, 1, uniqueRandomId(), 8, &error)) << error;
    SharedMemoryWindowReader r;
    ASSERT_FALSE(r.open(w.name(), w.totalSize(), &error)) << error;
    uint8_t *writePos = w.ringStart();
    bool needFreeSlot = true;
    for (int length : {5, 12, 0, 5}) {
        ASSERT_FALSE(w.beginRecord(writePos, needFreeSlot));
        std::memset(writePos, 'a' + length, size_t(length));
        writePos += length;
        ASSERT_FALSE(w.commitRecord(writePos));
    }
    // The last one's length damaged: 13 bytes claimed in a slot of 12.
    const uint32_t damaged = 13;
    std::memcpy(w.ringStart() + 3 * w.slotSize() + 1 + 12, &damaged, sizeof damaged);

    for (int length : {5, 12, 0}) {
        SCOPED_TRACE(length);
        const uint8_t *record = nullptr;
        ASSERT_EQ(r.nextSlot(1000, &record), SharedMemoryWindowReader::Slot::Record);
        EXPECT_EQ(record[-1], length == 12 ? kCommandRecord : kCommandShortRecord);
        ASSERT_EQ(r.heldRecordLength(), length);
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(record), size_t(length)),
                  std::string(size_t(length), char('a' + length)));
        r.releaseSlot();
    }
    const uint8_t *record = nullptr;
    ASSERT_EQ(r.nextSlot(1000, &record), SharedMemoryWindowReader::Slot::Record);
    EXPECT_EQ(r.heldRecordLength(), -1);
    r.releaseSlot();
    EXPECT_EQ(r.heldRecordLength(), -1);   // no record held
}

TEST(SharedMemoryWindowReaderTest, RefusesWindowsThatDoNotMatch)
{
    const uint64_t id = uniqueRandomId();
    SharedMemoryWindow w;
    std::string error;
    ASSERT_FALSE(w.create(12, 1, id, 9, &error)) << error;
    SharedMemoryWindowReader r;
    const std::string noSuchWindow = "Cannot open Shared Memory Window " + w.name() + ": no such window of that size";
    const std::string headerDiffers =
        "Cannot open Shared Memory Window " + w.name() + ": its header does not match its size";
    EXPECT_TRUE(r.open(w.name(), w.totalSize() + 8192, &error));   // larger than the section by pages
    EXPECT_EQ(error, noSuchWindow);
    EXPECT_TRUE(r.open(w.name(), w.totalSize() + 17, &error));     // larger within the last page
#if defined(_WIN32)
    // Windows tells a section's size only in whole pages; the header check refuses the size instead.
    EXPECT_EQ(error, headerDiffers);
#else
    EXPECT_EQ(error, noSuchWindow);
#endif
    EXPECT_TRUE(r.open(w.name(), w.totalSize() - 17, &error));     // header disagrees
    EXPECT_EQ(error, headerDiffers);
    EXPECT_TRUE(r.open(windowName(id, 10), w.totalSize(), &error));
    EXPECT_TRUE(r.open("../" + w.name(), w.totalSize(), &error));
    EXPECT_EQ(error, "Cannot open Shared Memory Window ../" + w.name() + ": not a window name");
    EXPECT_FALSE(r.isOpen());

    ASSERT_FALSE(r.open(w.name(), w.totalSize(), &error)) << error;
    EXPECT_EQ(r.nSlots(), 61681);
    EXPECT_EQ(r.recordLength(), 12);
    const uint8_t *record = nullptr;
    EXPECT_EQ(r.nextSlot(0, &record), SharedMemoryWindowReader::Slot::TimedOut);
    r.writeStatistic(RecordsLoaded, 42);
    EXPECT_EQ(w.readStatistics()[RecordsLoaded], 42);
    // Once the reader holds every object it removes their names, so no end of either side can leave
    // one behind; both mappings survive it, and the writer's release after it removes nothing else.
#if !defined(_WIN32)
    EXPECT_EQ(windowObjectsLeft(w.name()), std::vector<std::string>{});
#endif
    w.release();
#if !defined(_WIN32)
    // On Windows a name lives as long as a handle on its object: the open reader's keep them.
    EXPECT_EQ(windowObjectsLeft(windowName(id, 9)), std::vector<std::string>{});
#endif
    r.writeStatistic(RecordsRead, 1);
    EXPECT_EQ(r.readStatistics()[RecordsRead], 1);
}

// A view that cannot be mapped (no address space left) fails with "Cannot create Shared Memory Window(2)"
// and leaves no name behind. The address-space limit is set in a child process (its own program image:
// sanitizers' shadow memory would not survive the limit).
OMBRIX_CHILD_ROLE(createUnderAddressSpaceLimit)
{
#if defined(_WIN32)
    return 10;
#else
    // Room for what the process already uses, not for a 2000 MiB view.
    rlimit limit{512ull << 20, 512ull << 20};
    if (args.size() != 1 || ::setrlimit(RLIMIT_AS, &limit) != 0)
        return 10;
    SharedMemoryWindow w;
    std::string error;
    const bool failed = w.create(100, 2000, std::stoull(args[0]), 3, &error);
    return !failed ? 11 : error == kWindowCreateFailed2 ? 0 : 12;
#endif
}

TEST(SharedMemoryWindowTest, ViewThatCannotBeMappedFailsWithErrorTwo)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "address-space limits do not mix with AddressSanitizer";
#elif defined(_WIN32)
    GTEST_SKIP() << "Windows has no limit on a process's address space to make a view fail";
#else
    const uint64_t id = uniqueRandomId();
    testsupport::ChildProcess child;
    ASSERT_FALSE(child.startRole("createUnderAddressSpaceLimit", {std::to_string(id)}));
    EXPECT_EQ(child.wait(), 0);
    EXPECT_EQ(windowObjectsLeft(windowName(id, 3)), std::vector<std::string>{});
#endif
}

// A writer that makes its window and then dies at once, before any reader came (argument: the random
// id; with a second argument it stays alive, holding the window, until it is killed).
OMBRIX_CHILD_ROLE(abandonWindow)
{
    if (args.empty())
        return 9;
    SharedMemoryWindow w;
    std::string error;
    if (w.create(12, 1, std::stoull(args[0]), 6, &error))
        return 2;
    if (args.size() > 1) {
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    testsupport::killThisProcess();
}

#if !defined(_WIN32)
namespace {
// Dates the section of `window` back by two minutes, as if it had been made long ago.
void ageSection(const std::string &window)
{
    const std::string path = "/dev/shm/" + window;
    timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= 120;
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}
} // namespace
#endif

// The names a writer killed before its reader came left behind go at the next creation of a window,
// once they are old enough; a window whose writer lives is never touched, however old.
TEST(SharedMemoryWindowTest, CreationRemovesWhatAKilledWriterLeftBehind)
{
#if defined(_WIN32)
    GTEST_SKIP() << "Windows objects vanish with their last handle: nothing is ever left behind";
#else
    const uint64_t deadId = uniqueRandomId();
    const uint64_t liveId = uniqueRandomId();
    testsupport::ChildProcess dead;
    ASSERT_FALSE(dead.startRole("abandonWindow", {std::to_string(deadId)}));
    EXPECT_EQ(dead.wait(), testsupport::kKilledExitStatus);
    testsupport::ChildProcess live;
    ASSERT_FALSE(live.startRole("abandonWindow", {std::to_string(liveId), "stay"}));
    const std::string deadName = windowName(deadId, 6);
    const std::string liveName = windowName(liveId, 6);
    for (int i = 0; i < 2000 && windowObjectsLeft(liveName).size() < 5; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(windowObjectsLeft(deadName).size(), 5u);
    ASSERT_EQ(windowObjectsLeft(liveName).size(), 5u);

    // Too young yet: a window that is being made might look like this.
    SharedMemoryWindow::removeStaleWindows();
    EXPECT_EQ(windowObjectsLeft(deadName).size(), 5u);

    ageSection(deadName);
    ageSection(liveName);
    // Another process's creation looking at the leftover at this very moment (it holds the section for
    // its look) keeps it from nobody.
    const int otherLook = ::shm_open(("/" + deadName).c_str(), O_RDWR | O_CLOEXEC, 0);
    ASSERT_GE(otherLook, 0);
    ASSERT_EQ(::flock(otherLook, LOCK_SH | LOCK_NB), 0);
    SharedMemoryWindow w;
    std::string error;
    ASSERT_FALSE(w.create(12, 1, uniqueRandomId(), 6, &error)) << error;
    ::close(otherLook);
    EXPECT_EQ(windowObjectsLeft(deadName), std::vector<std::string>{});
    EXPECT_EQ(windowObjectsLeft(liveName).size(), 5u) << "a living writer's window is kept";
    w.release();

    live.kill();
    live.wait();
    ageSection(liveName);
    SharedMemoryWindow::removeStaleWindows();
    EXPECT_EQ(windowObjectsLeft(liveName), std::vector<std::string>{});
#endif
}

// The writer reserves the section's memory when it makes it (a full /dev/shm fails the creation, not a
// later write), and the reader removes all five names as soon as it holds the objects, so that nothing
// is left however either side ends; the objects still work for both.
TEST(SharedMemoryWindowTest, SectionIsReservedAndTheReaderRemovesEveryName)
{
    const uint64_t id = uniqueRandomId();
    SharedMemoryWindow w;
    std::string error;
    ASSERT_FALSE(w.create(1000, 2, id, 8, &error)) << error;
#if !defined(_WIN32)
    struct stat st {};
    ASSERT_EQ(::stat(("/dev/shm/" + w.name()).c_str(), &st), 0);
    EXPECT_GE(uint64_t(st.st_blocks) * 512, w.totalSize()) << "the section's pages are not reserved";
#endif
    SharedMemoryWindowReader reader;
    ASSERT_FALSE(reader.open(w.name(), w.totalSize(), &error)) << error;
#if !defined(_WIN32)
    // POSIX names outlive their holders, so the reader removes them as soon as it holds the objects;
    // Windows names go with their last handle and stay while the writer holds them.
    EXPECT_EQ(windowObjectsLeft(w.name()), std::vector<std::string>{});
#endif
    uint8_t *writePos = w.ringStart();
    bool needFreeSlot = true;
    ASSERT_FALSE(w.beginRecord(writePos, needFreeSlot));
    std::memset(writePos, 'x', 1000);
    writePos += 1000;
    w.commitRecord(writePos);
    const uint8_t *record = nullptr;
    ASSERT_EQ(reader.nextSlot(1000, &record), SharedMemoryWindowReader::Slot::Record);
    EXPECT_EQ(record[999], 'x');
}

// Windows made and released while other processes look for leftovers: a window whose writer lives is
// never taken for one, at no moment of its making or its release, whatever the age asked for.
TEST(SharedMemoryWindowTest, ALivingWritersWindowIsNeverTakenForALeftover)
{
#if defined(_WIN32)
    GTEST_SKIP() << "Windows objects vanish with their last handle: nothing is ever left behind";
#else
    constexpr int actionIdx = 917;
    // The names of the writer's windows from just before their making until just before their release.
    std::mutex mutex;
    std::set<std::string> living;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        std::deque<std::unique_ptr<SharedMemoryWindow>> held;
        for (int i = 0; i < 400; ++i) {
            const uint64_t id = uniqueRandomId();
            {
                std::lock_guard<std::mutex> lock(mutex);
                living.insert(windowName(id, actionIdx));
            }
            auto w = std::make_unique<SharedMemoryWindow>();
            std::string error;
            if (w->create(100, 1, id, actionIdx, &error))
                ADD_FAILURE() << error;
            held.push_back(std::move(w));
            if (held.size() > 3) {
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    living.erase(held.front()->name());
                }
                held.pop_front();
            }
        }
        std::lock_guard<std::mutex> lock(mutex);
        living.clear();
        done = true;
    });
    std::vector<std::string> takenForLeftovers;
    while (!done)
        for (const std::string &name : platform::staleSharedMemoryNames(kWindowNamePrefix, 0)) {
            std::lock_guard<std::mutex> lock(mutex);
            if (living.count(name))
                takenForLeftovers.push_back(name);
        }
    writer.join();
    EXPECT_EQ(takenForLeftovers, std::vector<std::string>{});
#endif
}
