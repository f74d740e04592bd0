// A writer and a reader of different versions on one window: SharedCounter's fast paths on one side, the
// counter algorithms exactly as the protocol states them on the other (PlainCounter below, kept here as
// the reference), in every combination. Each side pauses now and then for longer than the fast paths
// poll, so that the ring runs full and empty and both the polling and the sleeping paths meet the other
// side's posts. Both sides are threads of this process, so ThreadSanitizer sees every access (label
// tsan); the counters' kernel objects are the real named ones, opened by name as another process would.
#include "platform/namedevent.h"
#include "platform/namedsemaphore.h"
#include "teradata/window/sharedcounter.h"
#include "teradata/window/sharedmemorywindow.h"
#include "teradata/window/sharedmemorywindowreader.h"
#include "windowtestsupport.h"
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>

using namespace windowlayout;

namespace {

// The protocol's counter algorithms, word for word, on the same block and the same named objects.
class PlainCounter
{
public:
    bool open(const std::string &baseName, uint8_t *block)
    {
        block_ = reinterpret_cast<int32_t *>(block);
        return event_.open(SharedCounter::eventName(baseName)) ||
               lock_.open(SharedCounter::lockName(baseName), SharedCounter::kLockSemaphoreMaximum);
    }

    void post(int32_t n)
    {
        if (n == 0)
            return;
        lock();
        add(Value, n);
        const int32_t waiters = load(Waiters);
        unlock();
        if (waiters != 0)
            (void)event_.set();
    }

    // True when timed out.
    bool wait(int32_t n, int32_t timeoutMs)
    {
        lock();
        if (load(Value) < n) {
            add(Waiters, 1);
            unlock();
            for (;;) {
                if (event_.wait(timeoutMs) != platform::WaitResult::Signalled) {
                    add(Waiters, -1);
                    return true;
                }
                if (load(Value) >= n)
                    break;
            }
            lock();
            add(Waiters, -1);
        }
        add(Value, -n);
        unlock();
        return false;
    }

private:
    enum Field { LockCount = 0, Value = 1, Waiters = 2 };
    int32_t load(Field f) { return std::atomic_ref<int32_t>(block_[f]).load(); }
    int32_t add(Field f, int32_t d) { return std::atomic_ref<int32_t>(block_[f]).fetch_add(d) + d; }
    void lock()
    {
        if (add(LockCount, 1) > 1)
            (void)lock_.wait(platform::kWaitForever);
    }
    void unlock()
    {
        if (add(LockCount, -1) > 0)
            (void)lock_.release();
    }

    int32_t *block_ = nullptr;
    platform::NamedEvent event_;
    platform::NamedSemaphore lock_;
};

// Long records, of which only the first bytes are written, make a ring of 53 slots.
constexpr uint32_t kRecordLength = 20000;
constexpr uint64_t kRecords = 20000;
// A pause (1 ms) is far longer than any polling of the fast paths: the other side must sleep and be woken.
constexpr uint64_t kWriterPauseEvery = 2999;
constexpr uint64_t kReaderPauseEvery = 1777;
// A hang guard, not a speed limit: a lost wake-up shows as a wait that never ends.
constexpr int32_t kHangMs = 20000;

void pause(uint64_t i, uint64_t every)
{
    if (i % every == every - 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The record's first 16 bytes: its number and a check of it.
void writeRecordHead(uint8_t *head, uint64_t i)
{
    std::memcpy(head, &i, sizeof i);
    const uint64_t check = ~i * 0x9E3779B97F4A7C15ull;
    std::memcpy(head + sizeof i, &check, sizeof check);
}

void writeRecord(uint8_t *record, uint64_t i)
{
    writeRecordHead(record, i);
    record[kRecordLength - 1] = uint8_t(i);
}

bool recordIs(const uint8_t *record, uint64_t i)
{
    uint8_t expected[16];
    writeRecordHead(expected, i);
    return std::memcmp(record, expected, sizeof expected) == 0;
}

struct Result
{
    uint64_t read = 0;
    uint64_t wrong = 0;
    bool timedOut = false;
    bool sawEnd = false;
};

// The writer with the window's own handshake (fast paths).
bool fastWriter(SharedMemoryWindow &w)
{
    uint8_t *writePos = w.ringStart();
    bool needFreeSlot = true;
    for (uint64_t i = 0; i < kRecords; ++i) {
        if (w.waitForFreeSlot(needFreeSlot, kHangMs) || w.beginRecord(writePos, needFreeSlot))
            return false;
        writeRecord(writePos, i);
        writePos += kRecordLength;
        w.commitRecord(writePos);
        pause(i, kWriterPauseEvery);
    }
    return !w.waitForFreeSlot(needFreeSlot, kHangMs) && !w.writeEnd(writePos, needFreeSlot);
}

// The plain writer's counters, opened by name on the window's block. They must be open before the reader
// starts: a reader removes the window's names as soon as it holds them, after which nobody can open them.
bool openPlainWriterCounters(SharedMemoryWindow &w, PlainCounter &freeSlots, PlainCounter &filledSlots)
{
    return freeSlots.open(freeSlotsBaseName(w.name()), w.base() + kFreeSlotsOffset) ||
           filledSlots.open(filledSlotsBaseName(w.name()), w.base() + kFilledSlotsOffset);
}

// The writer's handshake over the plain counters, as a writer of another version would run it.
bool plainWriter(SharedMemoryWindow &w, PlainCounter &freeSlots, PlainCounter &filledSlots)
{
    uint8_t *slot = w.ringStart();
    for (uint64_t i = 0; i < kRecords; ++i) {
        if (freeSlots.wait(1, kHangMs))
            return false;
        slot[0] = kCommandRecord;
        writeRecord(slot + kRecordOffsetInSlot, i);
        filledSlots.post(1);
        slot += w.slotSize();
        if (slot == w.ringEnd())
            slot = w.ringStart();
        pause(i, kWriterPauseEvery);
    }
    if (freeSlots.wait(1, kHangMs))
        return false;
    slot[0] = kCommandEnd;
    filledSlots.post(1);
    return true;
}

Result fastReader(const SharedMemoryWindow &w)
{
    Result r;
    SharedMemoryWindowReader reader;
    std::string error;
    if (reader.open(w.name(), w.totalSize(), &error)) {
        r.timedOut = true;
        return r;
    }
    for (;;) {
        const uint8_t *record = nullptr;
        const auto slot = reader.nextSlot(kHangMs, &record);
        if (slot == SharedMemoryWindowReader::Slot::TimedOut) {
            r.timedOut = true;
            return r;
        }
        if (slot == SharedMemoryWindowReader::Slot::End) {
            r.sawEnd = true;
            return r;
        }
        r.wrong += !recordIs(record, r.read);
        pause(r.read++, kReaderPauseEvery);
        reader.releaseSlot();
    }
}

Result plainReader(SharedMemoryWindow &w)
{
    Result r;
    PlainCounter freeSlots, filledSlots;
    if (freeSlots.open(freeSlotsBaseName(w.name()), w.base() + kFreeSlotsOffset) ||
        filledSlots.open(filledSlotsBaseName(w.name()), w.base() + kFilledSlotsOffset)) {
        r.timedOut = true;
        return r;
    }
    const uint8_t *slot = w.ringStart();
    for (;;) {
        if (filledSlots.wait(1, kHangMs)) {
            r.timedOut = true;
            return r;
        }
        if (slot[0] == kCommandEnd) {
            r.sawEnd = true;
            return r;
        }
        r.wrong += slot[0] != kCommandRecord || !recordIs(slot + kRecordOffsetInSlot, r.read);
        pause(r.read++, kReaderPauseEvery);
        freeSlots.post(1);
        slot += w.slotSize();
        if (slot == w.ringEnd())
            slot = w.ringStart();
    }
}

struct Mixture
{
    const char *name;
    bool fastWriter;
    bool fastReader;
};

void PrintTo(const Mixture &m, std::ostream *os)
{
    *os << m.name;
}

class FastPathMixture : public ::testing::TestWithParam<Mixture>
{
};

} // namespace

TEST_P(FastPathMixture, EveryRecordArrivesOnceInOrderAndTheBlocksEndBalanced)
{
    const Mixture m = GetParam();
    SharedMemoryWindow w;
    std::string error;
    ASSERT_FALSE(w.create(kRecordLength, 1, uniqueRandomId(), 7, &error)) << error;
    ASSERT_EQ(w.nSlots(), 53);

    PlainCounter plainFreeSlots, plainFilledSlots;
    if (!m.fastWriter) {
        ASSERT_FALSE(openPlainWriterCounters(w, plainFreeSlots, plainFilledSlots));
    }

    Result result;
    std::thread reader([&] { result = m.fastReader ? fastReader(w) : plainReader(w); });
    const bool written = m.fastWriter ? fastWriter(w) : plainWriter(w, plainFreeSlots, plainFilledSlots);
    reader.join();

    EXPECT_TRUE(written) << "the writer waited " << kHangMs << " ms for a free slot";
    EXPECT_FALSE(result.timedOut) << "the reader waited " << kHangMs << " ms for a record";
    EXPECT_TRUE(result.sawEnd);
    EXPECT_EQ(result.read, kRecords);
    EXPECT_EQ(result.wrong, 0u);
    // Both locks free, nobody registered as waiting; every record's slot came back, the end command's
    // unit stays with the reader. Units the fast writer took ahead still count as the writer's.
    for (SharedCounter *c : {&w.freeSlots(), &w.filledSlots()}) {
        EXPECT_EQ(c->lockCount(), 0);
        EXPECT_EQ(c->waiters(), 0);
    }
    EXPECT_EQ(w.freeSlots().value() + w.freeSlots().heldUnits(), w.nSlots() - kReaderDistance - 1);
    EXPECT_EQ(w.filledSlots().value(), 0);
    if (m.fastWriter) {
        EXPECT_EQ(w.postedSlots(), kRecords + 1);
        EXPECT_EQ(w.committedSlots(), kRecords + 1);
    }
}

INSTANTIATE_TEST_SUITE_P(, FastPathMixture,
                         ::testing::Values(Mixture{"FastWriterPlainReader", true, false},
                                           Mixture{"PlainWriterFastReader", false, true},
                                           Mixture{"FastWriterFastReader", true, true},
                                           Mixture{"PlainWriterPlainReader", false, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// The fast writer gathers its posts. Records committed by a writer that then goes quiet (its source has
// no row for a while; no batch fills, no wait for a free slot, no end yet) must still reach a plain
// reader, and soon: the window's poster thread posts them.
TEST(FastPathBatchedPosts, RecordsOfAWriterThatGoesQuietReachAPlainReader)
{
    SharedMemoryWindow w;
    std::string error;
    ASSERT_FALSE(w.create(kRecordLength, 1, uniqueRandomId(), 11, &error)) << error;
    PlainCounter freeSlots, filledSlots;
    ASSERT_FALSE(freeSlots.open(freeSlotsBaseName(w.name()), w.base() + kFreeSlotsOffset) ||
                 filledSlots.open(filledSlotsBaseName(w.name()), w.base() + kFilledSlotsOffset));
    constexpr uint64_t kQuietAfter = 3;   // fewer than a batch
    static_assert(kQuietAfter < SharedMemoryWindow::kPostBatch);
    constexpr int32_t kSoonMs = 5000;     // a hang guard: the poster posts within a few milliseconds

    std::atomic<uint64_t> got{0};
    bool timedOut = false, wrong = false;
    std::thread reader([&] {
        const uint8_t *slot = w.ringStart();
        for (uint64_t i = 0; i < kQuietAfter; ++i) {
            if (filledSlots.wait(1, kSoonMs)) {
                timedOut = true;
                return;
            }
            wrong = wrong || slot[0] != kCommandRecord || !recordIs(slot + kRecordOffsetInSlot, i);
            freeSlots.post(1);
            slot += w.slotSize();
            got = i + 1;
        }
    });
    uint8_t *writePos = w.ringStart();
    bool needFreeSlot = true;
    for (uint64_t i = 0; i < kQuietAfter; ++i) {
        ASSERT_FALSE(w.waitForFreeSlot(needFreeSlot, kHangMs) || w.beginRecord(writePos, needFreeSlot));
        writeRecord(writePos, i);
        writePos += kRecordLength;
        ASSERT_FALSE(w.commitRecord(writePos));
    }
    reader.join();   // the writer stays quiet meanwhile
    EXPECT_FALSE(timedOut) << "the reader waited " << kSoonMs << " ms for records the writer had committed";
    EXPECT_EQ(got.load(), kQuietAfter);
    EXPECT_FALSE(wrong);
    EXPECT_EQ(w.postedSlots(), kQuietAfter);
    ASSERT_FALSE(w.writeEnd(writePos, needFreeSlot));
    EXPECT_EQ(w.filledSlots().value(), 1);   // the end command
    EXPECT_EQ(w.filledSlots().lockCount(), 0);
}

// The lock under contention from both algorithms at once: a fast and a plain poster hammer one counter
// while its only taker takes with the fast path. Were the two locks not one lock, a post could read the
// waiters field while the taker is between its check and its registration and never set the event: the
// taker would then sleep with units there (caught by the hang guard), or the counts would not add up.
TEST(FastPathLock, FastAndPlainPostersShareTheLockWithATaker)
{
    const std::string base = "Global\\D_" + windowName(uniqueRandomId(), 8);
    alignas(64) std::array<int32_t, 3> block{};
    SharedCounter taker;
    ASSERT_FALSE(taker.create(base, reinterpret_cast<uint8_t *>(block.data()), 0));
    SharedCounter fastPoster;
    ASSERT_FALSE(fastPoster.open(base, reinterpret_cast<uint8_t *>(block.data())));
    PlainCounter plainPoster;
    ASSERT_FALSE(plainPoster.open(base, reinterpret_cast<uint8_t *>(block.data())));

    constexpr int kPosts = 20000;
    std::thread fast([&] {
        for (int i = 0; i < kPosts; ++i) {
            fastPoster.post(1);
            if (i % 4001 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    std::thread plain([&] {
        for (int i = 0; i < kPosts; ++i) {
            plainPoster.post(1);
            if (i % 3001 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    int taken = 0;
    bool hung = false;
    while (taken < 2 * kPosts && !hung) {
        const int32_t n = taken % 3 + 1 <= 2 * kPosts - taken ? taken % 3 + 1 : 1;
        hung = taker.wait(n, kHangMs);
        taken += hung ? 0 : n;
    }
    fast.join();
    plain.join();
    EXPECT_FALSE(hung);
    EXPECT_EQ(taken, 2 * kPosts);
    EXPECT_EQ(block, (std::array<int32_t, 3>{0, 0, 0}));
}

// Take-ahead on one counter, step by step. The reader's mode must leave the value above 0 while any
// unit it has not used is left: the writer reads "filledSlots > 0" as "records FastLoad has not taken".
TEST(FastPathTakeAhead, TakesInBatchesAndTheReadersModeKeepsOneUnitVisible)
{
    struct Case
    {
        const char *name;
        SharedCounter::TakeAhead mode;
        int32_t initial;
        int32_t valueAfterFirstWait;   // what the other side sees
        int32_t heldAfterFirstWait;
    };
    const Case cases[] = {
        {"none", SharedCounter::TakeAhead::None, 10, 9, 0},
        {"all", SharedCounter::TakeAhead::All, 10, 0, 9},
        {"keep one visible", SharedCounter::TakeAhead::KeepOneVisible, 10, 1, 8},
        {"keep one visible, one there", SharedCounter::TakeAhead::KeepOneVisible, 1, 0, 0},
        {"keep one visible, capped", SharedCounter::TakeAhead::KeepOneVisible, 100,
         100 - 1 - SharedCounter::kMaxTakeAhead, SharedCounter::kMaxTakeAhead},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string base = "Global\\D_" + windowName(uniqueRandomId(), 9);
        alignas(64) std::array<int32_t, 3> block{};
        SharedCounter counter;
        ASSERT_FALSE(counter.create(base, reinterpret_cast<uint8_t *>(block.data()), c.initial));
        counter.setTakeAhead(c.mode);
        ASSERT_FALSE(counter.wait(1, 0));
        EXPECT_EQ(counter.value(), c.valueAfterFirstWait);
        EXPECT_EQ(counter.heldUnits(), c.heldAfterFirstWait);
        // Use up every unit one by one; the visible value never reaches 0 before the last one is taken.
        for (int32_t left = c.initial - 1; left > 0; --left) {
            if (c.mode == SharedCounter::TakeAhead::KeepOneVisible) {
                EXPECT_GT(counter.value(), 0) << left << " units left";
            }
            ASSERT_FALSE(counter.wait(1, 0));
        }
        EXPECT_EQ(counter.value(), 0);
        EXPECT_EQ(counter.heldUnits(), 0);
        EXPECT_TRUE(counter.wait(1, 0));
        EXPECT_EQ(block, (std::array<int32_t, 3>{0, 0, 0}));
    }
}

// A peer killed inside the lock leaves the lock count at 1 for ever. A timed wait then ends as a
// time-out and a post, once the run is abandoned, gives up, both leaving the block as they found it;
// without abandonLockWaits() a post keeps waiting (the holder might only be descheduled).
TEST(FastPathLock, ALockLeftHeldByADeadPeerEndsTimedWaitsAndAbandonedPosts)
{
    const std::string base = "Global\\S_" + windowName(uniqueRandomId(), 10);
    alignas(64) std::array<int32_t, 3> block{};
    SharedCounter counter;
    ASSERT_FALSE(counter.create(base, reinterpret_cast<uint8_t *>(block.data()), 0));
    block[0] = 1;   // the dead holder's lock

    EXPECT_TRUE(counter.wait(1, 20));
    EXPECT_EQ(block, (std::array<int32_t, 3>{1, 0, 0}));

    std::atomic<bool> posted{false};
    std::thread poster([&] {
        counter.post(1000);
        posted = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_FALSE(posted.load()) << "a post must not give up on a lock that may still be released";
    counter.abandonLockWaits();
    poster.join();
    EXPECT_EQ(block, (std::array<int32_t, 3>{1, 0, 0}));
}
