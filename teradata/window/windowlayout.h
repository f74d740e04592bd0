// The byte layout, sizes and names of the shared memory window that carries a TeradataWriter run's
// records to the INMOD module inside FastLoad. Both sides of the window build on these values; they are
// a file format between two processes and must not change.
//
//   offset   size  field
//   0        12    freeSlots block: lock count, value, waiters (signed 32-bit each); value starts at nSlots - 5
//   12       64    reserved (zero)
//   76       12    filledSlots block; value starts at 0
//   88       64    reserved (zero)
//   152      4     nSlots   (signed 32-bit, written by the writer)
//   156      4     slotSize (signed 32-bit, written by the writer)
//   160      64    loadStatistics: eight signed 64-bit counts, zeroed by the writer, written by the module
//   224      ...   ring: slot k at 224 + k * slotSize
//
// A slot holds the command byte (0x00 record follows, 0x63 end of data), the record of recordLength
// bytes, and 4 reserved bytes that neither side touches. A record shorter than recordLength (its
// VARCHAR fields did not take their full width) has the command byte 0x01 instead, and its length in
// bytes (unsigned 32-bit) in those last 4 bytes of the slot. All integers are little-endian (native
// here).
#pragma once
#include <cstdint>
#include <string>

namespace windowlayout {

inline constexpr uint32_t kFreeSlotsOffset = 0;
inline constexpr uint32_t kFilledSlotsOffset = 76;
inline constexpr uint32_t kCounterBlockSize = 12;   // lock count, value, waiters
inline constexpr uint32_t kNSlotsOffset = 152;
inline constexpr uint32_t kSlotSizeOffset = 156;
inline constexpr uint32_t kStatisticsOffset = 160;
inline constexpr int kStatisticsCount = 8;
inline constexpr uint32_t kHeaderSize = 224;        // the ring starts here

inline constexpr uint32_t kRecordOffsetInSlot = 1;  // after the command byte
inline constexpr uint32_t kSlotOverhead = 5;        // command byte + 4 reserved bytes
inline constexpr uint8_t kCommandRecord = 0x00;
inline constexpr uint8_t kCommandShortRecord = 0x01;   // its length in the slot's last 4 bytes
inline constexpr uint8_t kCommandEnd = 0x63;        // 'c'

inline constexpr uint64_t kBytesPerMiB = 1048576;
inline constexpr uint32_t kMinimumBufferSlots = 10; // the buffer holds at least this many slots (+1 below)
inline constexpr int32_t kReaderDistance = 5;       // freeSlots starts at nSlots - 5

// Indices into loadStatistics, in the order the run report prints them.
enum Statistic : int {
    RecordsRead,
    RecordsSkipped,
    RecordsRejected,
    RecordsSent,
    RecordsLoaded,
    RowsInErrorTable1,
    RowsInErrorTable2,
    HighestReturnCode,
};

// Fixed texts of the window's names.
inline constexpr char kWindowNamePrefix[] = "OmbrixTeradata_";   // "OmbrixTeradata_%1_%2"
inline constexpr char kFreeSlotsPrefix[] = "Global\\S_";         // + W: base name of freeSlots
inline constexpr char kFilledSlotsPrefix[] = "Global\\D_";       // + W: base name of filledSlots
inline constexpr char kEventSuffix[] = "_Event";                 // "%s_Event"
inline constexpr char kLockSuffix[] = "_Mut";                    // "%s_Mut"

// "OmbrixTeradata_" + randomId + "_" + actionIdx, both in decimal.
std::string windowName(uint64_t randomId, int actionIdx);
// True when `name` has the form windowName() produces (the prefix, digits, "_", digits). The reader
// refuses any other name, so a notification text cannot steer it to an unrelated object.
bool isWindowName(const std::string &name);
std::string freeSlotsBaseName(const std::string &window);
std::string filledSlotsBaseName(const std::string &window);

struct WindowSizes
{
    uint32_t slotSize = 0;     // recordLength + 5
    uint32_t bufferBytes = 0;  // memoryBufferSize MiB, at least 10 slots
    uint32_t nSlots = 0;       // bufferBytes / slotSize + 1
    uint32_t totalSize = 0;    // slotSize * nSlots + the 224-byte header
};

// Messages of a refused buffer size (in place of a window of a wrapped, wrong size).
inline constexpr char kBufferTooSmallMessage[] =
    "Cannot create Shared Memory Window: the memory buffer size must be at least 1 MiB, not ";
inline constexpr char kBufferTooLargeMessage[] =
    "Cannot create Shared Memory Window: the window for a memory buffer of %1 MiB and records of %2 bytes "
    "would exceed 4 GiB";

// Computes the window's sizes. All of them are unsigned 32-bit quantities; the computation is done in
// 64 bits and refused when memoryBufferSize is below 1 or any result would leave the 32-bit range (which
// would otherwise wrap to a window of a wrong size). Returns true on refusal with the message in *error.
[[nodiscard]] bool computeWindowSizes(uint32_t recordLength, int32_t memoryBufferSize, WindowSizes *sizes,
                                      std::string *error);

} // namespace windowlayout
