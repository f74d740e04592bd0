#include "windowlayout.h"
#include <cstdint>
#include <limits>

namespace windowlayout {

static_assert(kFreeSlotsOffset + kCounterBlockSize <= kFilledSlotsOffset);
static_assert(kFilledSlotsOffset + kCounterBlockSize <= kNSlotsOffset);
static_assert(kStatisticsOffset + kStatisticsCount * 8 == kHeaderSize);
static_assert(kStatisticsOffset % 8 == 0, "the 64-bit counts are naturally aligned");

std::string windowName(uint64_t randomId, int actionIdx)
{
    return kWindowNamePrefix + std::to_string(randomId) + "_" + std::to_string(actionIdx);
}

bool isWindowName(const std::string &name)
{
    const std::string prefix = kWindowNamePrefix;
    if (name.compare(0, prefix.size(), prefix) != 0)
        return false;
    // Two decimal numbers separated by one underscore; the action index may be negative in principle.
    size_t i = prefix.size();
    auto digits = [&name, &i] {
        const size_t start = i;
        while (i < name.size() && name[i] >= '0' && name[i] <= '9')
            ++i;
        return i > start;
    };
    if (!digits() || i >= name.size() || name[i] != '_')
        return false;
    ++i;
    if (i < name.size() && name[i] == '-')
        ++i;
    return digits() && i == name.size();
}

std::string freeSlotsBaseName(const std::string &window)
{
    return kFreeSlotsPrefix + window;
}

std::string filledSlotsBaseName(const std::string &window)
{
    return kFilledSlotsPrefix + window;
}

bool computeWindowSizes(uint32_t recordLength, int32_t memoryBufferSize, WindowSizes *sizes,
                        std::string *error)
{
    if (memoryBufferSize < 1) {
        if (error)
            *error = kBufferTooSmallMessage + std::to_string(memoryBufferSize);
        return true;
    }
    constexpr uint64_t limit = std::numeric_limits<uint32_t>::max();
    const uint64_t slotSize = uint64_t(recordLength) + kSlotOverhead;
    uint64_t buffer = uint64_t(memoryBufferSize) * kBytesPerMiB;
    if (buffer < kMinimumBufferSlots * slotSize)
        buffer = kMinimumBufferSlots * slotSize;
    const uint64_t nSlots = buffer / slotSize + 1;
    const uint64_t total = slotSize * nSlots + kHeaderSize;
    // nSlots and slotSize are also stored as signed 32-bit fields; total bounds both well below that.
    if (total > limit || buffer > limit) {
        if (error) {
            std::string text = kBufferTooLargeMessage;
            text.replace(text.find("%1"), 2, std::to_string(memoryBufferSize));
            text.replace(text.find("%2"), 2, std::to_string(recordLength));
            *error = text;
        }
        return true;
    }
    sizes->slotSize = uint32_t(slotSize);
    sizes->bufferBytes = uint32_t(buffer);
    sizes->nSlots = uint32_t(nSlots);
    sizes->totalSize = uint32_t(total);
    return false;
}

} // namespace windowlayout
