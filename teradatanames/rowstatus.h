// The writer's row statuses: the value of its output status column, the code a rejecting encoder gives
// a row, and what each code means. One list for the writer (its encoders and the status lines after its
// report) and the host (the load summary, the status file), so the two cannot disagree.
#pragma once
#include <cstdint>

namespace RowStatus {
enum : int32_t {
    Sent = 0,                // accepted and sent
    Skipped = 1,             // skipped by the test-column filter
    CharTooWide = 2,         // a text longer than its CHAR or VARCHAR width
    NumberTooWide = 3,       // a number text with more code units than its width
    NumberBadCharacter = 4,  // a number text with a character outside the number characters
    IntegerTooLarge = 5,     // a key too large for INTEGER
    ByteIntTooLarge = 6,     // a key too large for BYTEINT
    SmallIntTooLarge = 7,    // a key too large for SMALLINT
    NotAFloat = 8,           // a text that is not a floating-point number
};
// The number of codes: every status is below it.
inline constexpr int32_t kCount = 9;
// The first code an encoder gives; the codes below it are set by the load run.
inline constexpr int32_t kFirstRejection = CharTooWide;
} // namespace RowStatus

// What a status means, as the host's summary and the writer's status lines say it ("text longer than
// its CHAR width"); "unknown status" for a code outside the list. Plain ASCII.
const char *rowStatusMeaning(int32_t status);
