// The one rule per kind of CSV value: when a field is missing, which texts a key or a float column takes
// and what it stores, how a text is decoded, and which texts `new-load` counts as numbers. The host's
// CSV reader applies these rules when it stores a value; `new-load`'s survey reads through that reader
// and asks the same rules when it chooses a column's type, so a value is judged the same by both.
//
//   missing   an unquoted empty field; a quoted empty field ("") in a key or a float column, or in a
//             text column whose graph says so (numbers and dates sent as text); an unquoted field that
//             equals one of the declared null markers (a quoted one stays a value: "NA" is a text)
//   key       digits only (leading zeros allowed), 0 to 4294967294; stored as a 32-bit unsigned integer
//   float     an optional sign, then a decimal number with an optional exponent, or inf, infinity, nan
//             (any letter case); a number whose magnitude is beyond a double's range (1e400, 1e-400) is
//             refused, not turned into infinity or zero; stored as an IEEE-754 double
//   text      valid UTF-8 (no overlong forms, no surrogates, nothing beyond U+10FFFF); stored as UTF-16
//
// No rule trims blanks: " 12" is neither a key nor a float, and a text keeps its blanks.
#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

#include "csvtokenizer.h"

inline constexpr uint32_t kCsvMissingKey = 0xFFFFFFFFu;
inline constexpr uint64_t kCsvMissingFloatBits = ~uint64_t(0);
inline constexpr uint32_t kCsvMaxKey = 4294967294u;

// Reads a key; false when the text is not one.
bool csvKeyValue(const char *begin, const char *end, uint32_t *value);

enum class CsvFloatVerdict { Number, NotANumber, OutOfRange };
CsvFloatVerdict csvFloatValue(const char *begin, const char *end, double *value);

// The offset of the first byte that is not part of valid UTF-8, or -1 when all of it is valid.
qsizetype csvInvalidUtf8At(const char *begin, const char *end);
// Decodes valid UTF-8 into UTF-16LE bytes at `out`, turning each doubled quote into one when `unescape`
// is set. False when the bytes are not valid UTF-8. It works 16 bytes at a time: it reads up to 15
// bytes past `end` (a field of CsvTokenizer has them, CsvTokenizer::kReadablePastField) and writes up
// to kCsvWidenSlack bytes past the text it stores (room for 2 bytes per input byte and that much more).
inline constexpr size_t kCsvWidenSlack = 32;
bool csvUtf8ToUtf16(const char *begin, const char *end, bool unescape, uint8_t *out, size_t *units);

// Which fields of a column count as missing.
struct CsvMissingRule
{
    bool quotedEmpty = false;             // "" is missing too
    std::vector<QByteArray> markers;      // UTF-8; an unquoted field with exactly these bytes is missing

    void setMarkers(const QStringList &list);
    // Most fields are neither empty nor a marker candidate: they are told without a call.
    bool missing(const CsvField &field) const
    {
        if (markers.empty() && field.begin != field.end)
            return false;
        return missingByMarkers(field);
    }

private:
    bool missingByMarkers(const CsvField &field) const;
};

// What new-load sees in a text that may be a number: [+-]?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
// A whole part with a leading zero (007, -01.5) is not a number: it is a code.
struct CsvNumberText
{
    bool number = false;
    bool sign = false;           // a leading + or -
    bool negative = false;
    bool fraction = false;       // a point and digits
    bool exponent = false;
    int integerDigits = 0;       // digits before the point, a lone 0 not counted
    int fractionDigits = 0;
};
CsvNumberText csvNumberText(const char *begin, const char *end);

// True when the double nearest to the number text prints back as the same number (every significant
// digit kept, nothing rounded to zero or infinity): a FLOAT column keeps the value.
bool csvFloatKeepsValue(const char *begin, const char *end);

// True for a calendar date written YYYY-MM-DD.
bool csvIsoDate(const char *begin, const char *end);

// A value as messages show it: its first 40 characters, "..." when there are more.
QString csvShownValue(const char *begin, const char *end);
// Why a field is refused (the part after "CSV file 'x', line N: "), from the messages of loadmessages.h.
QString csvNotKey(const CsvField &field, const QString &column);
QString csvNotFloat(const CsvField &field, const QString &column, CsvFloatVerdict verdict);
QString csvNotUtf8(const CsvField &field, const QString &columnLabel, const QString &path);
