// The reader's side of the shared memory window: what the INMOD module inside FastLoad runs. It opens
// the window a writer made (SharedMemoryWindow) from the name and total size of the notification text,
// takes filled slots in the order the writer filled them, gives each slot back (freeSlots) once its
// record has been handed on, and writes FastLoad's counts into loadStatistics.
//
// Uses the same SharedCounter as the writer, so both processes run one implementation of the protocol.
// The reader never creates a name; once it has opened every object of the window it removes all their
// names (both sides hold the objects then), and the writer removes what is left when it releases.
// Not thread-safe: one reader thread per window.
#pragma once
#include "sharedcounter.h"
#include "platform/sharedmemory.h"
#include "windowlayout.h"
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class SharedMemoryWindowReader
{
public:
    enum class Slot {
        Record,    // a record is ready (see nextSlot)
        End,       // the writer's end command: no more records; every later call says End again
        TimedOut,  // nothing arrived within the time-out; nothing taken
    };

    // The reader is filledSlots' only taker: its waits take the filled slots they find in batches and
    // hand them out one per record, always leaving one unit of a batch visible to the writer, which
    // reads "filledSlots > 0" as "records FastLoad has not taken" (SharedCounter::TakeAhead).
    SharedMemoryWindowReader()
    {
        filledSlots_.setTakeAhead(SharedCounter::TakeAhead::KeepOneVisible);
        // An idle reader looks at filledSlots once after about 17 us of PAUSEs instead of every 3 us:
        // every look takes the line from the writer, whose next post then waits for it to come back
        // (a few hundred ns across caches); the writer meanwhile posts each record as ever.
        filledSlots_.setPollSpacing(576);
    }
    ~SharedMemoryWindowReader() { close(); }
    SharedMemoryWindowReader(const SharedMemoryWindowReader &) = delete;
    SharedMemoryWindowReader &operator=(const SharedMemoryWindowReader &) = delete;

    // Splits the notification text "<T> <W>" (total size in decimal, one blank, the window name). True
    // when it is not of that form (T not a positive 32-bit number, W not a window name).
    [[nodiscard]] static bool parseNotifyText(std::string_view text, uint32_t *totalSize, std::string *name);

    // Opens the section `name` of totalSize bytes and the four kernel objects, and reads nSlots and
    // slotSize from the header, which must describe exactly totalSize bytes; then removes the five names
    // (POSIX). True on failure with the cause in *errorMessage; nothing stays open then, and the names
    // stay for the writer.
    [[nodiscard]] bool open(const std::string &name, uint32_t totalSize, std::string *errorMessage);
    bool isOpen() const { return section_.base() != nullptr; }

    int32_t nSlots() const { return nSlots_; }
    int32_t slotSize() const { return slotSize_; }
    int32_t recordLength() const { return slotSize_ - int32_t(windowlayout::kSlotOverhead); }
    // The length of the record last given by nextSlot: recordLength(), or the shorter length a short
    // record carries; -1 when that length is above recordLength() (a damaged slot) or no record is held.
    int32_t heldRecordLength() const;

    // Waits at most timeoutMs (platform::kWaitForever: no limit) for the next filled slot. Record:
    // *record points at recordLength() bytes inside the ring, valid until releaseSlot(), which must follow
    // before the next call. End: the end command was read (its slot is not given back).
    Slot nextSlot(int32_t timeoutMs, const uint8_t **record);
    // Gives the slot of the last Record back to the writer (freeSlots.post(1)) and moves to the next slot,
    // after slot nSlots - 1 back to slot 0. Does nothing when no record is held.
    void releaseSlot();

    // loadStatistics, in windowlayout::Statistic order.
    void writeStatistics(const std::array<int64_t, windowlayout::kStatisticsCount> &counts);
    void writeStatistic(windowlayout::Statistic which, int64_t count);
    std::array<int64_t, windowlayout::kStatisticsCount> readStatistics() const;

    SharedCounter &freeSlots() { return freeSlots_; }
    SharedCounter &filledSlots() { return filledSlots_; }

    void close();   // closes the counters and unmaps the window; a second call does nothing

private:
    platform::SharedMemorySection section_;
    SharedCounter freeSlots_;
    SharedCounter filledSlots_;
    int32_t nSlots_ = 0;
    int32_t slotSize_ = 0;
    int32_t readSlot_ = 0;     // index of the next slot to read
    const uint8_t *heldSlot_ = nullptr;   // the slot of the record held
    bool holdingRecord_ = false;
    bool ended_ = false;
};
