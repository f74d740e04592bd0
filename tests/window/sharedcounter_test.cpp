// The counter's operations within one process: the block lives in ordinary memory here, the kernel
// objects are the real named ones.
#include "teradata/window/sharedcounter.h"
#include "teradata/window/sharedmemorywindow.h"
#include "windowtestsupport.h"
#include <array>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Checks the counter's arithmetic on a three-integer block: units sit in the second value, waiting
// threads or processes in the third, and the first reads 0 between operations. A post adds units
// and sets the event if someone waits; a wait takes its whole amount or nothing. The fixture
// starts with 3 units and watches the event through a second handle. The later tests cover the
// named event and semaphore underneath, then a window's free-slot counter as a writer uses it.
// Calls report failure or timeout as true, hence the many ASSERT_FALSE checks.
class SharedCounterTest : public ::testing::Test
{
protected:
    // The random id keeps names from colliding between runs. The counter must be created before
    // the observer can open its event.
    void SetUp() override
    {
        base = "Global\\S_" + windowlayout::windowName(uniqueRandomId(), 0);
        ASSERT_FALSE(counter.create(base, reinterpret_cast<uint8_t *>(block.data()), 3));
        // A second handle on the same event lets the test see whether it was set.
        ASSERT_FALSE(observer.open(SharedCounter::eventName(base)));
    }
    void TearDown() override
    {
        // The observer closes too before the names are checked, since on Windows an open handle
        // keeps a name alive.
        observer.close();
        counter.closeHandles();
        EXPECT_FALSE(testsupport::kernelObjectExists(SharedCounter::eventName(base)));
        EXPECT_FALSE(testsupport::kernelObjectExists(SharedCounter::lockName(base)));
    }
    // Polls without blocking, and a true result consumes the signal because the event is
    // auto-reset.
    bool eventWasSet() { return observer.wait(0) == platform::WaitResult::Signalled; }

    std::string base;
    // Starts at -7 so that the first test can tell that create wrote all three values.
    alignas(4) std::array<int32_t, 3> block{-7, -7, -7};
    SharedCounter counter;
    platform::NamedEvent observer;
};

} // namespace

TEST_F(SharedCounterTest, CreateInitialisesTheBlock)
{
    EXPECT_TRUE(counter.isValid());
    EXPECT_EQ(block, (std::array<int32_t, 3>{0, 3, 0}));
}

TEST_F(SharedCounterTest, PostOfZeroChangesNothingEvenWithAWaiter)
{
    block[2] = 1;   // as if the other side were waiting
    counter.post(0);
    EXPECT_EQ(block, (std::array<int32_t, 3>{0, 3, 1}));
    EXPECT_FALSE(eventWasSet());

    // 3 + 2 = 5 units. The waiter count stays 1: a post leaves it for the waiter to take back.
    counter.post(2);
    EXPECT_EQ(block, (std::array<int32_t, 3>{0, 5, 1}));
    EXPECT_TRUE(eventWasSet());
}

TEST_F(SharedCounterTest, PostWithoutWaiterSetsNoEvent)
{
    counter.post(4);
    EXPECT_EQ(block, (std::array<int32_t, 3>{0, 7, 0}));
    EXPECT_FALSE(eventWasSet());
}

TEST_F(SharedCounterTest, WaitWithEnoughUnitsTakesThemWithoutTouchingTheEvent)
{
    ASSERT_FALSE(observer.set());   // a pending signal must survive the wait
    // All 3 units are there, so even an endless wait returns at once.
    EXPECT_FALSE(counter.wait(3, platform::kWaitForever));
    EXPECT_EQ(block, (std::array<int32_t, 3>{0, 0, 0}));
    EXPECT_TRUE(eventWasSet());
}

TEST_F(SharedCounterTest, WaitThatTimesOutTakesNothingAndRestoresWaiters)
{
    const auto start = std::chrono::steady_clock::now();
    // 4 units are asked of 3, and the 3 present are not taken in part.
    EXPECT_TRUE(counter.wait(4, 30));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
    EXPECT_EQ(block, (std::array<int32_t, 3>{0, 3, 0}));
    EXPECT_TRUE(counter.wait(4, 0));
    EXPECT_EQ(block, (std::array<int32_t, 3>{0, 3, 0}));
}

TEST_F(SharedCounterTest, PostWakesAWaitingThread)
{
    std::thread waiter([this] { EXPECT_FALSE(counter.wait(5, platform::kWaitForever)); });
    // Posting before the waiter has registered would set no event and leave the wake-up untested.
    while (counter.waiters() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    counter.post(1);   // not enough yet: the waiter goes back to sleep
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(counter.waiters(), 1);
    // 3 + 1 + 1 makes the 5 units asked for, and the waiter takes them all.
    counter.post(1);
    waiter.join();
    EXPECT_EQ(block, (std::array<int32_t, 3>{0, 0, 0}));
}

TEST(NamedEventTest, IsAutoResetAndIgnoresASecondSet)
{
    const std::string name = "Global\\T_" + windowlayout::windowName(uniqueRandomId(), 0) + "_Event";
    platform::NamedEvent event;
    ASSERT_FALSE(event.create(name));
    platform::NamedEvent again;
    EXPECT_TRUE(again.create(name));   // exclusive
    EXPECT_EQ(event.wait(0), platform::WaitResult::TimedOut);
    ASSERT_FALSE(event.set());
    // Two sets before a wait merge into one signal, so the second wait below times out.
    ASSERT_FALSE(event.set());
    EXPECT_EQ(event.wait(0), platform::WaitResult::Signalled);
    EXPECT_EQ(event.wait(10), platform::WaitResult::TimedOut);
    event.close();
    EXPECT_TRUE(again.open(name));   // removed with its creator
}

TEST(NamedSemaphoreTest, RefusesAReleaseBeyondItsMaximum)
{
    const std::string name = "Global\\T_" + windowlayout::windowName(uniqueRandomId(), 0) + "_Mut";
    platform::NamedSemaphore sem;
    ASSERT_FALSE(sem.create(name, 0, 2));
    EXPECT_FALSE(sem.release());
    EXPECT_FALSE(sem.release());
    // The count is already at its maximum of 2; the refused release adds nothing, so just two
    // waits succeed.
    EXPECT_TRUE(sem.release());
    EXPECT_EQ(sem.wait(0), platform::WaitResult::Signalled);
    EXPECT_EQ(sem.wait(platform::kWaitForever), platform::WaitResult::Signalled);
    EXPECT_EQ(sem.wait(5), platform::WaitResult::TimedOut);
}

// wakeAll's abort: a writer blocked on a full ring gets its unit from post(1000) at once.
TEST(SharedMemoryWindowTest, AbortPostReleasesABlockedWriter)
{
    const uint64_t id = uniqueRandomId();
    SharedMemoryWindow w;
    std::string error;
    ASSERT_FALSE(w.create(200000, 1, id, 5, &error)) << error;
    uint8_t *writePos = w.ringStart();
    bool needFreeSlot = true;
    std::atomic<int> committed{0};
    std::thread writer([&] {
        for (int k = 0; k < 7; ++k) {
            if (w.beginRecord(writePos, needFreeSlot))
                return;
            writePos += 200000;
            w.commitRecord(writePos);
            ++committed;
        }
    });
    // nSlots 11, so 6 records fit before the writer must wait.
    while (w.freeSlots().waiters() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(committed.load(), 6);
    w.freeSlots().post(1000);
    writer.join();
    EXPECT_EQ(committed.load(), 7);
    EXPECT_EQ(w.freeSlots().value(), 999);
    EXPECT_EQ(w.freeSlots().waiters(), 0);
    // Six records were posted before the writer waited; the seventh by the poster thread, once the
    // writer had gone quiet.
    for (int i = 0; i < 5000 && w.filledSlots().value() < 7; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(w.filledSlots().value(), 7);
}

TEST(SharedMemoryWindowTest, SlicedFreeSlotWaitTimesOutAndKeepsItsClaim)
{
    const uint64_t id = uniqueRandomId();
    SharedMemoryWindow w;
    std::string error;
    ASSERT_FALSE(w.create(200000, 1, id, 6, &error)) << error;
    bool needFreeSlot = true;
    ASSERT_TRUE(w.freeSlots().wait(6, 0) == false);   // the ring is now full
    EXPECT_TRUE(w.waitForFreeSlot(needFreeSlot, 20));
    // Still true after the timeout: no unit was taken, so the caller can simply wait again.
    EXPECT_TRUE(needFreeSlot);
    EXPECT_EQ(w.freeSlots().waiters(), 0);
    w.freeSlots().post(1);
    EXPECT_FALSE(w.waitForFreeSlot(needFreeSlot, 20));
    EXPECT_FALSE(needFreeSlot);
    EXPECT_EQ(w.freeSlots().value(), 0);
    uint8_t *writePos = w.ringStart();
    // The unit taken above pays for this record. With the counter at 0, another wait would block.
    // The flag then returns to true for the next record.
    ASSERT_FALSE(w.beginRecord(writePos, needFreeSlot));   // no second wait
    EXPECT_TRUE(needFreeSlot);
}
