#include "sharedmemorywindowreader.h"
#include <charconv>
#include <cstring>

using namespace windowlayout;

namespace {

constexpr char kReaderOpenFailed[] = "Cannot open Shared Memory Window ";
constexpr char kReasonName[] = ": not a window name";
constexpr char kReasonSection[] = ": no such window of that size";
constexpr char kReasonMap[] = ": cannot map it";
constexpr char kReasonHeader[] = ": its header does not match its size";
constexpr char kReasonCounter[] = ": cannot open its counters";

} // namespace

bool SharedMemoryWindowReader::parseNotifyText(std::string_view text, uint32_t *totalSize, std::string *name)
{
    const size_t blank = text.find(' ');
    if (blank == std::string_view::npos || blank == 0)
        return true;
    uint32_t size = 0;
    const char *first = text.data();
    const char *last = text.data() + blank;
    const auto [end, error] = std::from_chars(first, last, size);
    if (error != std::errc() || end != last || size <= kHeaderSize)
        return true;
    std::string window(text.substr(blank + 1));
    if (!isWindowName(window))
        return true;
    *totalSize = size;
    *name = std::move(window);
    return false;
}

bool SharedMemoryWindowReader::open(const std::string &name, uint32_t totalSize, std::string *errorMessage)
{
    close();
    auto fail = [this, &name, errorMessage](const char *reason) {
        close();
        if (errorMessage)
            *errorMessage = kReaderOpenFailed + name + reason;
        return true;
    };
    if (!isWindowName(name))
        return fail(kReasonName);
    if (totalSize <= kHeaderSize || section_.open(name, totalSize))
        return fail(kReasonSection);
    if (section_.map())
        return fail(kReasonMap);

    uint8_t *base = section_.base();
    int32_t nSlots = 0;
    int32_t slotSize = 0;
    std::memcpy(&nSlots, base + kNSlotsOffset, sizeof nSlots);
    std::memcpy(&slotSize, base + kSlotSizeOffset, sizeof slotSize);
    // The ring must lie wholly inside the mapping: never trust the header beyond the size we mapped.
    if (nSlots < 1 || slotSize < int32_t(kSlotOverhead) ||
        uint64_t(nSlots) * uint64_t(slotSize) + kHeaderSize != totalSize)
        return fail(kReasonHeader);
    if (freeSlots_.open(freeSlotsBaseName(name), base + kFreeSlotsOffset) ||
        filledSlots_.open(filledSlotsBaseName(name), base + kFilledSlotsOffset))
        return fail(kReasonCounter);
    // Both sides hold every object now: their names can go, so that nothing is left behind however either
    // process ends (Windows objects vanish with their last handle; nothing to do there). A name already
    // gone changes nothing; the writer removes again whatever is left when it releases.
    for (const std::string &base : {freeSlotsBaseName(name), filledSlotsBaseName(name)}) {
        platform::removeSemaphoreName(SharedCounter::eventName(base));
        platform::removeSemaphoreName(SharedCounter::lockName(base));
    }
    platform::removeSharedMemoryName(name);
    nSlots_ = nSlots;
    slotSize_ = slotSize;
    readSlot_ = 0;
    holdingRecord_ = false;
    ended_ = false;
    return false;
}

SharedMemoryWindowReader::Slot SharedMemoryWindowReader::nextSlot(int32_t timeoutMs, const uint8_t **record)
{
    if (ended_)
        return Slot::End;
    if (!isOpen() || holdingRecord_ || filledSlots_.wait(1, timeoutMs))
        return Slot::TimedOut;
    const uint8_t *slot = section_.base() + kHeaderSize + size_t(readSlot_) * size_t(slotSize_);
    if (slot[0] == kCommandEnd) {
        ended_ = true;
        return Slot::End;
    }
    holdingRecord_ = true;
    heldSlot_ = slot;
    if (record)
        *record = slot + kRecordOffsetInSlot;
    return Slot::Record;
}

int32_t SharedMemoryWindowReader::heldRecordLength() const
{
    if (!holdingRecord_)
        return -1;
    if (heldSlot_[0] != kCommandShortRecord)
        return recordLength();
    uint32_t length;
    std::memcpy(&length, heldSlot_ + slotSize_ - (kSlotOverhead - kRecordOffsetInSlot), sizeof length);
    return length <= uint32_t(recordLength()) ? int32_t(length) : -1;
}

void SharedMemoryWindowReader::releaseSlot()
{
    if (!holdingRecord_)
        return;
    holdingRecord_ = false;
    freeSlots_.post(1);
    if (++readSlot_ == nSlots_)
        readSlot_ = 0;
}

void SharedMemoryWindowReader::writeStatistics(const std::array<int64_t, kStatisticsCount> &counts)
{
    if (isOpen())
        std::memcpy(section_.base() + kStatisticsOffset, counts.data(), sizeof counts);
}

void SharedMemoryWindowReader::writeStatistic(Statistic which, int64_t count)
{
    if (isOpen() && which >= 0 && which < kStatisticsCount)
        std::memcpy(section_.base() + kStatisticsOffset + size_t(which) * sizeof count, &count, sizeof count);
}

std::array<int64_t, kStatisticsCount> SharedMemoryWindowReader::readStatistics() const
{
    std::array<int64_t, kStatisticsCount> counts{};
    if (isOpen())
        std::memcpy(counts.data(), section_.base() + kStatisticsOffset, sizeof counts);
    return counts;
}

void SharedMemoryWindowReader::close()
{
    freeSlots_.closeHandles();
    filledSlots_.closeHandles();
    section_.unmap();
    section_.closeHandle();
    nSlots_ = slotSize_ = readSlot_ = 0;
    holdingRecord_ = ended_ = false;
}
