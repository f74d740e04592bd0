#include "sharedmemorywindow.h"
#include <cassert>
#include <chrono>
#include <cstring>
#include <system_error>

using namespace windowlayout;

namespace {

constexpr size_t kCacheLine = 64;
constexpr int kPrefetchSlots = 8;

// Asks for a cache line with write intent (PREFETCHW). The compiler drops a write hint it has no
// instruction for at the baseline x86-64 target, so it is spelt out there; processors without the
// instruction run it as a no-op. Only a hint: no fault, no effect on memory.
inline void prefetchForWrite(const void *p)
{
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetchw %0" : : "m"(*static_cast<const char *>(p)));
#else
    __builtin_prefetch(p, 1);
#endif
}

} // namespace

bool SharedMemoryWindow::create(uint32_t recordLength, int32_t memoryBufferSize, uint64_t randomId,
                                int actionIdx, std::string *errorMessage)
{
    release();
    auto fail = [this, errorMessage](const std::string &message) {
        // Whatever the failed step left (names included) goes at once; nothing waits for close().
        release();
        if (errorMessage)
            *errorMessage = message;
        return true;
    };

    WindowSizes sizes;
    std::string sizeError;
    if (computeWindowSizes(recordLength, memoryBufferSize, &sizes, &sizeError))
        return fail(sizeError);
    name_ = windowName(randomId, actionIdx);
    sizes_ = sizes;
    removeStaleWindows();

    std::string reason;
    if (section_.create(name_, sizes.totalSize, &reason))
        return fail(std::string(kWindowCreateFailed1) + ": " + reason);
    if (section_.map())
        return fail(kWindowCreateFailed2);
    uint8_t *base = section_.base();
    ringStart_ = base + kHeaderSize;
    ringEnd_ = base + sizes.totalSize;
    if (freeSlots_.create(freeSlotsBaseName(name_), base + kFreeSlotsOffset,
                          int32_t(sizes.nSlots) - kReaderDistance))
        return fail(kWindowCreateFailed3);
    if (filledSlots_.create(filledSlotsBaseName(name_), base + kFilledSlotsOffset, 0))
        return fail(kWindowCreateFailed4);

    const int32_t nSlots = int32_t(sizes.nSlots);
    const int32_t slotSize = int32_t(sizes.slotSize);
    std::memcpy(base + kNSlotsOffset, &nSlots, sizeof nSlots);
    std::memcpy(base + kSlotSizeOffset, &slotSize, sizeof slotSize);
    std::memset(base + kStatisticsOffset, 0, kStatisticsCount * sizeof(int64_t));
    slotStart_ = ringStart_;
    startPoster();
    return false;
}

// Posts the committed slots nobody has posted yet. The range is claimed by moving posted_ over it, so
// the worker and the poster thread never post a slot twice; every claimed slot is complete (committed_
// is stored after the slot's bytes, and read here before the post that hands it on).
bool SharedMemoryWindow::postCommitted()
{
    uint64_t posted = posted_.load(std::memory_order_relaxed);
    const uint64_t committed = committed_.load(std::memory_order_acquire);
    while (posted < committed) {
        if (posted_.compare_exchange_weak(posted, committed, std::memory_order_acq_rel)) {
            if (filledSlots_.post(int32_t(committed - posted))) {
                postGaveUp_.store(true);
                return true;
            }
            return false;
        }
    }
    return false;
}

// The poster thread: every kPosterIntervalMs it posts what a writer that committed nothing during the
// whole interval left unposted (a writer still committing posts its batches itself).
void SharedMemoryWindow::startPoster()
{
    posterStop_ = false;
    // Without the thread (the system refused one) nobody would post a quiet writer's records: every
    // commit posts then.
    postBatch_ = kPostBatch;
    try {
        startPosterThread();
    } catch (const std::system_error &) {
        postBatch_ = 1;
    }
}

void SharedMemoryWindow::startPosterThread()
{
    poster_ = std::thread([this] {
        uint64_t seen = committed_.load(std::memory_order_relaxed);
        std::unique_lock<std::mutex> lock(posterMutex_);
        while (!posterWake_.wait_for(lock, std::chrono::milliseconds(kPosterIntervalMs), [this] { return posterStop_; })) {
            const uint64_t committed = committed_.load(std::memory_order_relaxed);
            if (committed == seen && committed != posted_.load(std::memory_order_relaxed)) {
                lock.unlock();   // a post may wait for filledSlots' lock: stopPoster must not wait for it
                (void)postCommitted();
                lock.lock();
            }
            seen = committed;
        }
    });
}

void SharedMemoryWindow::stopPoster()
{
    if (!poster_.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(posterMutex_);
        posterStop_ = true;
    }
    posterWake_.notify_one();
    poster_.join();
}

void SharedMemoryWindow::removeStaleWindows()
{
    for (const std::string &stale : platform::staleSharedMemoryNames(kWindowNamePrefix, kStaleWindowAgeSeconds)) {
        if (!isWindowName(stale))
            continue;
        for (const std::string &base : {freeSlotsBaseName(stale), filledSlotsBaseName(stale)}) {
            platform::removeSemaphoreName(SharedCounter::eventName(base));
            platform::removeSemaphoreName(SharedCounter::lockName(base));
        }
        platform::removeSharedMemoryName(stale);
    }
}

bool SharedMemoryWindow::waitForFreeSlotFromCounter(bool &needFreeSlot, int32_t timeoutMs)
{
    // Out of slots taken ahead: the wait may have to wait for the reader, which must have every
    // committed record to get on (a failed post is reported by the next commit).
    (void)postCommitted();
    if (freeSlots_.wait(1, timeoutMs))
        return true;
    needFreeSlot = false;
    return false;
}

bool SharedMemoryWindow::beginRecord(uint8_t *&writePos, bool &needFreeSlot)
{
    if (waitForFreeSlot(needFreeSlot, platform::kWaitForever))
        return true;
    slotStart_ = writePos;
    // Ask for the lines of a slot a few records ahead with write intent. They were last read by the
    // reader, so each costs a transfer from its cache; fetched now they are there when the encoders
    // write them, instead of holding up the post of a later record (a locked instruction waits for all
    // pending stores). Only a hint: no fault, no effect on the contents.
    const size_t ahead = size_t(kPrefetchSlots) * sizes_.slotSize;
    if (size_t(ringEnd_ - writePos) > ahead + kCacheLine) {
        prefetchForWrite(writePos + ahead);
        prefetchForWrite(writePos + ahead + kCacheLine);
    }
    // The same for filledSlots' block, which the reader's looks take away between two posts, when this
    // record's commit will post: fetched while the record is encoded, it is at hand when the post locks
    // it. (Asked for at every record, it would take the line from a polling reader each time.)
    if (committed_.load(std::memory_order_relaxed) + 1 - posted_.load(std::memory_order_relaxed) >= postBatch_)
        prefetchForWrite(section_.base() + kFilledSlotsOffset);
    *writePos = kCommandRecord;
    needFreeSlot = true;
    writePos += kRecordOffsetInSlot;
    return false;
}

bool SharedMemoryWindow::commitRecord(uint8_t *&writePos)
{
    // The encoders have filled at most recordLength bytes; the reserved 4 bytes close the slot. A
    // shorter record carries its length there.
    uint8_t *const lengthPos = slotStart_ + sizes_.slotSize - (kSlotOverhead - kRecordOffsetInSlot);
    assert(writePos >= slotStart_ + kRecordOffsetInSlot && writePos <= lengthPos);
    if (writePos != lengthPos) {
        const uint32_t length = uint32_t(writePos - (slotStart_ + kRecordOffsetInSlot));
        std::memcpy(lengthPos, &length, sizeof length);
        *slotStart_ = kCommandShortRecord;
    }
    // Only this thread writes committed_: a plain store (release: after the slot's bytes), no locked
    // instruction, which would wait for every pending store of the record.
    const uint64_t committed = committed_.load(std::memory_order_relaxed) + 1;
    committed_.store(committed, std::memory_order_release);
    if (committed - posted_.load(std::memory_order_relaxed) >= postBatch_)
        (void)postCommitted();
    const bool gaveUp = postGaveUp_.load(std::memory_order_relaxed);
    // Derived from the slot start rather than from writePos, so that a field written with a wrong width
    // can never walk the write position out of the ring.
    writePos = slotStart_ + sizes_.slotSize;
    if (writePos == ringEnd_)
        writePos = ringStart_;
    return gaveUp;
}

void SharedMemoryWindow::abandonRecord(uint8_t *&writePos, bool &needFreeSlot)
{
    writePos = slotStart_;
    needFreeSlot = false;
}

bool SharedMemoryWindow::writeEnd(uint8_t *writePos, bool needFreeSlot)
{
    if (waitForFreeSlot(needFreeSlot, platform::kWaitForever))
        return true;
    *writePos = kCommandEnd;
    stopPoster();
    committed_.store(committed_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    return postCommitted() || postGaveUp_.load();
}

std::array<int64_t, kStatisticsCount> SharedMemoryWindow::readStatistics() const
{
    std::array<int64_t, kStatisticsCount> counts{};
    if (const uint8_t *base = section_.base())
        std::memcpy(counts.data(), base + kStatisticsOffset, sizeof counts);
    return counts;
}

void SharedMemoryWindow::release()
{
    // A poster thread waiting for a lock that a dead reader left taken must not hold up the release.
    filledSlots_.abandonLockWaits();
    stopPoster();
    committed_ = posted_ = 0;
    postGaveUp_ = false;
    freeSlots_.closeHandles();
    filledSlots_.closeHandles();
    section_.unmap();
    section_.closeHandle();
    ringStart_ = ringEnd_ = slotStart_ = nullptr;
}
