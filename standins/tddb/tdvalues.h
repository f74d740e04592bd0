#pragma once

#include "tdschema.h"

#include <cstdint>
#include <string>
#include <string_view>

// The value rules of the local Teradata: how a value that arrives (from a FastLoad record field or from a
// literal or parameter of an SQL request) becomes a value of a table column, or which Teradata error
// refuses it. The FastLoad and the SQL paths both convert through toColumn, so that a value is stored,
// or refused with the same code, whichever way it comes.

namespace tddb {

using Int128 = __int128;

// A value ready for SQLite. DECIMAL, DATE, TIME and TIMESTAMP are Text in their canonical form
// ("-12.50", "2024-02-29", "13:45:00.000000"); a FLOAT that SQLite cannot keep exactly (NaN, -0.0) is
// stored as its 8 bytes (see floatFromStored).
struct CellValue
{
    enum Kind : uint8_t { Null, Integer, Real, Text, Blob } kind = Null;
    int64_t i = 0;
    double d = 0;
    std::string s; // Text (UTF-8) and Blob

    void setNull() { kind = Null; }
};

// A value before it meets its column: an exact decimal n / 10^scale, a double, text (UTF-8 bytes as
// they came) or bytes.
struct SourceValue
{
    enum Kind { Exact, Real, Text, Bytes } kind = Exact;
    Int128 n = 0;
    int scale = 0;
    double d = 0;
    std::string_view text; // Text and Bytes
};

// Converts `source` into a value of `column`. Returns 0, or the Teradata error code that refuses it:
// 2616 numeric overflow, 2665 invalid date, 2679 bad character, 3996 right truncation, 6706
// untranslatable character, 6760 invalid timestamp, 6761 invalid time. `trimTrailing` drops trailing
// blanks of text first (FastLoad's TRIM TRAILING); CHAR columns drop them anyway.
[[nodiscard]] int toColumn(const SourceValue &source, const ColumnDef &column, bool trimTrailing, CellValue *out);

// A text read as a number ("[+-]digits[.digits]" exact, or with an exponent as a double; blanks around
// allowed, blank text is 0). 0, or 2679 / 2616.
[[nodiscard]] int numberFromText(std::string_view text, SourceValue *number);

// The characters of UTF-8 text; -1 when it is not valid UTF-8 (overlong forms, surrogates, code points
// above U+10FFFF, stray or missing continuation bytes). With `latin`, -1 also for a character above U+00FF.
[[nodiscard]] int64_t utf8Characters(std::string_view text, bool latin = false);

// "-12.50" for n = -1250, scale 2.
[[nodiscard]] std::string exactText(Int128 n, int scale);

// Whether a double must be kept as its bits (NaN, negative zero), and reading such a value back.
[[nodiscard]] bool floatNeedsBits(double d);
[[nodiscard]] bool floatFromStored(std::string_view bytes, double *d);

// Appends a value's identity (kind and content) to `key`, for duplicate detection.
void appendKey(const CellValue &v, std::string *key);

} // namespace tddb
