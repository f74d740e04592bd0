#include "rowstatus.h"

#include <array>
#include <cstddef>

namespace {

constexpr std::array<const char *, RowStatus::kCount> meanings = {
    "sent to FastLoad",
    "skipped by the filter",
    "text longer than its CHAR width",
    "number text longer than its width",
    "number text with a character that is not a digit, blank, comma or full stop",
    "key too large for INTEGER",
    "key too large for BYTEINT",
    "key too large for SMALLINT",
    "text that is not a floating-point number",
};

} // namespace

const char *rowStatusMeaning(int32_t status)
{
    if (status < 0 || status >= RowStatus::kCount)
        return "unknown status";
    return meanings[std::size_t(status)];
}
