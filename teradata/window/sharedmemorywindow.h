// The writer's side of the shared memory window of one TeradataWriter run: a named section holding the
// header and the ring of slots (layout in windowlayout.h), and the two counters freeSlots (slots the
// writer may fill) and filledSlots (slots the reader may consume).
//
// Owned by the action from createWindow on the first accepted row until close(). The run state keeps
// the write position (writePos) and the needFreeSlot flag; the handshake functions take them by
// reference, and the encoders advance writePos between beginRecord and commitRecord by exactly the
// record length.
//
// Every named object is created exclusively for the current user, and the section's memory is
// reserved at creation, so a full /dev/shm fails creation step 1 (with the system's reason) rather than
// a later write. The names live only until both sides hold the objects: the reader removes every name
// as soon as it has opened them all (SharedMemoryWindowReader::open), so that a process killed after
// that leaves nothing behind, as Windows objects vanish with their last handle. release() closes and
// unmaps what exists and, on POSIX, removes whatever name is still there (a reader never came), so no
// run (failed or not) leaves anything behind in /dev/shm. A host killed after it made a window and before
// FastLoad opened it does leave the names; the next creation removes such leftovers (removeStaleWindows).
#pragma once
#include "platform/sharedmemory.h"
#include "sharedcounter.h"
#include "platform/waitresult.h"
#include "windowlayout.h"
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

// The four messages of a failed creation, one per step.
inline constexpr char kWindowCreateFailed1[] = "Cannot create Shared Memory Window(1)";  // mapping not created,
                                                                                      // + ": " and the reason
inline constexpr char kWindowCreateFailed2[] = "Cannot create Shared Memory Window(2)";  // view not mapped
inline constexpr char kWindowCreateFailed3[] = "Cannot create Shared Memory Window(3)";  // freeSlots invalid
inline constexpr char kWindowCreateFailed4[] = "Cannot create Shared Memory Window(4)";  // filledSlots invalid

class SharedMemoryWindow
{
public:
    // The writer is freeSlots' only taker: its waits take every free slot they find and hand them out
    // one per record (SharedCounter::setTakeAhead), so the counter shared with the reader is read once
    // per batch of records, not once per record.
    //
    // Its posts to filledSlots are gathered: commitRecord posts once kPostBatch records are committed
    // and not yet posted, a wait for a free slot posts what is left first, writeEnd posts the rest with
    // the end command, and a poster thread of the window posts what a writer that has gone quiet left
    // unposted, kPosterIntervalMs after its last commit at the latest (two intervals at most). A post
    // of k units is an ordinary post to the reader; every unit stands for a slot already complete. When
    // the system refuses the thread, every commit posts.
    static constexpr uint32_t kPostBatch = 32;
    static constexpr int kPosterIntervalMs = 1;
    SharedMemoryWindow() { freeSlots_.setTakeAhead(SharedCounter::TakeAhead::All); }
    ~SharedMemoryWindow() { release(); }
    SharedMemoryWindow(const SharedMemoryWindow &) = delete;
    SharedMemoryWindow &operator=(const SharedMemoryWindow &) = delete;

    // createWindow: builds the name "OmbrixTeradata_<randomId>_<actionIdx>", computes the sizes,
    // creates and maps the section, creates freeSlots (nSlots - 5) and filledSlots (0), writes nSlots and
    // slotSize, zeroes loadStatistics. True on failure with the message in *errorMessage: a refused
    // memoryBufferSize (windowlayout.h), or one of kWindowCreateFailed1..4. What a failed creation made is
    // already released (the window is as before the call); release() stays safe to call.
    [[nodiscard]] bool create(uint32_t recordLength, int32_t memoryBufferSize, uint64_t randomId,
                              int actionIdx, std::string *errorMessage);
    bool isCreated() const { return section_.base() != nullptr; }

    const std::string &name() const { return name_; }           // W, for the NOTIFY statement
    uint32_t totalSize() const { return sizes_.totalSize; }     // T, for the NOTIFY statement
    int32_t nSlots() const { return int32_t(sizes_.nSlots); }
    int32_t slotSize() const { return int32_t(sizes_.slotSize); }
    uint8_t *base() const { return section_.base(); }
    uint8_t *ringStart() const { return ringStart_; }
    uint8_t *ringEnd() const { return ringEnd_; }
    SharedCounter &freeSlots() { return freeSlots_; }
    SharedCounter &filledSlots() { return filledSlots_; }

    // When needFreeSlot is set, waits up to timeoutMs for a free slot and clears needFreeSlot once it
    // has one. True when no slot was obtained (timed out; needFreeSlot stays set); the counters' shared
    // state changes exactly as one wait(1, timeoutMs). Lets the load run wait in slices (to notice a dead
    // FastLoad) and leaves nothing for beginRecord/writeEnd to wait for.
    [[nodiscard]] bool waitForFreeSlot(bool &needFreeSlot, int32_t timeoutMs)
    {
        // Nearly every record: a slot taken ahead is at hand, no call.
        if (!needFreeSlot || freeSlots_.takeHeldUnit()) {
            needFreeSlot = false;
            return false;
        }
        return waitForFreeSlotFromCounter(needFreeSlot, timeoutMs);
    }

    // Handshake of the writer (the action's worker thread only).
    // beginRecord: when needFreeSlot, waits for a free slot without a time limit; then writes the command
    // byte 0x00 at writePos, sets needFreeSlot and moves writePos to the record start. True when no slot
    // could be had (only a failure of the kernel objects): nothing was written and the run must fail.
    [[nodiscard]] bool beginRecord(uint8_t *&writePos, bool &needFreeSlot);
    // commitRecord: counts the slot as filled (posted to the reader as kPostBatch says) and moves writePos
    // to the next slot (wrapping to slot 0 after the last one). Expects writePos at the end of the record:
    // at most recordLength bytes after its start, a shorter record is marked as such
    // (kCommandShortRecord). True when a post gave up (the reader died inside filledSlots' lock and the
    // lock waits were abandoned): records never reached it and the run must fail.
    bool commitRecord(uint8_t *&writePos);
    // abandonRecord: the row was rejected; writePos goes back to the slot start and the slot stays the
    // writer's (needFreeSlot false), nothing is posted.
    void abandonRecord(uint8_t *&writePos, bool &needFreeSlot);
    // writeEnd: when needFreeSlot, waits for a free slot (no time limit); writes the end command 0x63 at
    // writePos and posts its slot with every committed one not yet posted (the poster thread has stopped
    // then). True when no slot could be had (nothing written) or a post gave up as in commitRecord.
    [[nodiscard]] bool writeEnd(uint8_t *writePos, bool needFreeSlot);

    // The eight loadStatistics counts (windowlayout::Statistic order), as the module left them.
    std::array<int64_t, windowlayout::kStatisticsCount> readStatistics() const;

    // Removes the five names of every window that a killed process left behind (its creator gone, made
    // at least kStaleWindowAgeSeconds ago); create() calls it first. POSIX only: nothing to do on Windows.
    static void removeStaleWindows();
    static constexpr int kStaleWindowAgeSeconds = 60;

    // releaseWindow: closes both counters, unmaps the view, closes the section, forgetting each; a
    // second call does nothing.
    void release();

    // Committed slots (the end command included) and those of them posted to filledSlots so far.
    uint64_t committedSlots() const { return committed_.load(std::memory_order_relaxed); }
    uint64_t postedSlots() const { return posted_.load(std::memory_order_relaxed); }

private:
    bool waitForFreeSlotFromCounter(bool &needFreeSlot, int32_t timeoutMs);
    bool postCommitted();
    void startPoster();
    void startPosterThread();
    void stopPoster();

    std::string name_;
    windowlayout::WindowSizes sizes_;
    platform::SharedMemorySection section_;
    uint8_t *ringStart_ = nullptr;
    uint8_t *ringEnd_ = nullptr;
    uint8_t *slotStart_ = nullptr;   // the slot of the record being written
    SharedCounter freeSlots_;
    SharedCounter filledSlots_;
    // Written by the worker thread (committed_ alone by it), read and claimed by the poster thread: a
    // range of committed slots is posted by whoever moves posted_ over it.
    std::atomic<uint64_t> committed_{0};
    std::atomic<uint64_t> posted_{0};
    std::atomic<bool> postGaveUp_{false};
    std::thread poster_;
    std::mutex posterMutex_;
    std::condition_variable posterWake_;
    bool posterStop_ = false;   // under posterMutex_
    uint32_t postBatch_ = kPostBatch;
};
