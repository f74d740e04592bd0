// Text to double conversion of the column encoders: a hand-written parser with a power table, used on
// the per-value path instead of a library conversion. Its results are defined by the order of its
// operations (accumulate the digits, apply the sign, then one multiplication or division by a power of
// ten, or two divisions), so they are not always the correctly rounded nearest double.
#pragma once
#include <QtGlobal>
#include <cstdint>

// Parses count UTF-16 code units. Returns the value; *ok is set to false when the text is not a number,
// and the value has no meaning then. Accepted: leading spaces, tabs, CR and LF; a sign "+", "-" or the
// soft hyphen U+00AD; digits with an optional "." fraction (at most 17 fraction digits count); an
// exponent "e"/"E" with an optional sign; the words nan, inf (signed) and null in any letter case, not
// followed by an ASCII letter. Whatever follows a number is ignored. Saturates at the largest finite
// double and at 0x0010000000000001 (the text 1e-400) instead of giving infinity or zero.
double parseFloatText(const char16_t *units, qsizetype count, bool *ok);

// The same on the host's stored form: count code units as UTF-16LE bytes at any alignment.
double parseFloatTextLE(const uint8_t *bytes, qsizetype count, bool *ok);

// The doubles 10^0 ... 10^308, correctly rounded, as the parser scales with them.
const double *floatPowerTable();
inline constexpr int floatPowerTableMax = 308;
