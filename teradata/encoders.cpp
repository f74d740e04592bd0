#include "encoders.h"

#include "columntypes.h"
#include "floatparser.h"
#include "standins/ombrixcore/mainui.h"
#include "standins/ombrixcore/onerow.h"
#include "teradatamessages.h"
#include "teradatawriter.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

// Record fields and host values are little-endian; plain copies are only right on such a machine.
static_assert(std::endian::native == std::endian::little, "the record layout assumes a little-endian host");

namespace {

constexpr uint32_t kMissingKey = 0xFFFFFFFFu;
constexpr uint64_t kMissingFloat = 0xFFFFFFFFFFFFFFFFull;
constexpr uint64_t kNanBits = 0xFFF8000000000000ull;

inline uint32_t load32(const uint8_t *p)
{
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline uint64_t load64(const uint8_t *p)
{
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline char16_t load16(const uint8_t *p)
{
    uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return char16_t(v);
}

inline void setIndicator(TeradataRunState &run, int j)
{
    run.indicatorPos[j >> 3] |= uint8_t(0x80u >> (j & 7));
}

// A missing text: the bit set, the first bytes of the field (at most two, never past it) cleared.
inline void markTextMissing(TeradataRunState &run, int j, uint8_t *field, int32_t width)
{
    setIndicator(run, j);
    if (width > 0)
        field[0] = 0;
    if (width > 1)
        field[1] = 0;
    run.writePos = field + width;
}

inline int32_t charWidth(const TeradataRunState &run, int j)
{
    return std::max(run.fieldWidths[size_t(j)], int32_t(0));
}

// Rejections are rare: the messages are built out of line, and only when the throttle will log them.
Q_NEVER_INLINE bool rejectKey(TeradataWriter &w, int j, int32_t status, const char *format, uint32_t v)
{
    TeradataRunState &run = w.run;
    if (warningWanted(run))
        logThrottledWarning(run, status,
                            TeradataText::text(format).arg(QString::number(run.rowNumber), QString::number(v),
                                                           run.columnNames[j]));
    run.rowStatus = status;
    return true;
}

Q_NEVER_INLINE bool rejectCharTooWide(TeradataWriter &w, int j, int32_t width)
{
    TeradataRunState &run = w.run;
    if (warningWanted(run))
        logThrottledWarning(run, RowStatus::CharTooWide,
                            TeradataText::text(TeradataText::charTooWide)
                                .arg(QString::number(run.rowNumber), QString::number(width), run.columnNames[j]));
    run.rowStatus = RowStatus::CharTooWide;
    return true;
}

Q_NEVER_INLINE bool rejectNumberTooWide(TeradataWriter &w, int j, uint32_t units, int32_t width)
{
    TeradataRunState &run = w.run;
    if (warningWanted(run))
        logThrottledWarning(run, RowStatus::NumberTooWide,
                            TeradataText::text(TeradataText::numberTooWide)
                                .arg(QString::number(run.rowNumber), QString::number(units),
                                     QString::number(width), run.columnNames[j]));
    run.rowStatus = RowStatus::NumberTooWide;
    return true;
}

Q_NEVER_INLINE bool rejectWithRowAndName(TeradataWriter &w, int j, int32_t status, const char *format)
{
    TeradataRunState &run = w.run;
    if (warningWanted(run))
        logThrottledWarning(run, status,
                            TeradataText::text(format).arg(QString::number(run.rowNumber), run.columnNames[j]));
    run.rowStatus = status;
    return true;
}

template <typename Field, uint32_t Limit>
inline bool encodeBoundedKey(TeradataWriter &w, int j, const uint8_t *value, int32_t status, const char *format)
{
    TeradataRunState &run = w.run;
    const uint32_t v = load32(value);
    if (v == kMissingKey) {
        setIndicator(run, j);
    } else if (v >= Limit) {
        return rejectKey(w, j, status, format, v);
    } else {
        const Field field = Field(v);
        std::memcpy(run.writePos, &field, sizeof field);
    }
    run.writePos += sizeof(Field);
    return false;
}

inline void writeDouble(TeradataRunState &run, double d)
{
    std::memcpy(run.writePos, &d, sizeof d);
    run.writePos += sizeof d;
}

// Fields are short: overlapping word stores beat a call to memset. Writes exactly [from, end).
inline void fillSpaces(uint8_t *from, uint8_t *end)
{
    constexpr uint64_t spaces = 0x2020202020202020ull;
    const ptrdiff_t n = end - from;
    if (n > 32) {
        std::memset(from, ' ', size_t(n));
    } else if (n > 16) {
        // Up to four overlapping words: no loop, which the compiler would turn into a call to memset.
        std::memcpy(from, &spaces, 8);
        std::memcpy(from + 8, &spaces, 8);
        std::memcpy(end - 16, &spaces, 8);
        std::memcpy(end - 8, &spaces, 8);
    } else if (n >= 8) {
        std::memcpy(from, &spaces, 8);
        std::memcpy(end - 8, &spaces, 8);
    } else if (n >= 4) {
        std::memcpy(from, &spaces, 4);
        std::memcpy(end - 4, &spaces, 4);
    } else if (n >= 2) {
        std::memcpy(from, &spaces, 2);
        std::memcpy(end - 2, &spaces, 2);
    } else if (n == 1) {
        *from = ' ';
    }
}

// Packs four UTF-16LE code units, all below 0x80, into their four ASCII bytes.
inline uint32_t packAscii(uint64_t four)
{
    return uint32_t(four & 0xFFu) | uint32_t((four >> 8) & 0xFF00u) | uint32_t((four >> 16) & 0xFF0000u)
        | uint32_t((four >> 24) & 0xFF000000u);
}

constexpr uint64_t kNonAscii4 = 0xFF80FF80FF80FF80ull;

// Packs eight code units at p into *packed when all are below 0x80; false otherwise.
inline bool packAscii8(const uint8_t *p, uint64_t *packed)
{
#if defined(__SSE2__) || defined(_M_X64)
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    // Every unit must have its bits 7..15 clear. (The pack below saturates as signed 16-bit, so a unit
    // of 0x8000 or more would come out as 0 and cannot be tested after it.)
    const __m128i high = _mm_and_si128(units, _mm_set1_epi16(int16_t(0xFF80)));
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) != 0xFFFF)
        return false;
    const __m128i bytes = _mm_packus_epi16(units, units);
    *packed = uint64_t(_mm_cvtsi128_si64(bytes));
    return true;
#else
    uint64_t eight[2];
    std::memcpy(eight, p, sizeof eight);
    if (((eight[0] | eight[1]) & kNonAscii4) != 0)
        return false;
    *packed = packAscii(eight[0]) | (uint64_t(packAscii(eight[1])) << 32);
    return true;
#endif
}

} // namespace

bool encodeKeyByteInt(TeradataWriter &w, int j, const uint8_t *value)
{
    return encodeBoundedKey<uint8_t, 128u>(w, j, value, RowStatus::ByteIntTooLarge, TeradataText::keyTooLargeByteInt);
}

bool encodeKeySmallInt(TeradataWriter &w, int j, const uint8_t *value)
{
    return encodeBoundedKey<uint16_t, 32768u>(w, j, value, RowStatus::SmallIntTooLarge,
                                              TeradataText::keyTooLargeSmallInt);
}

bool encodeKeyInteger(TeradataWriter &w, int j, const uint8_t *value)
{
    return encodeBoundedKey<uint32_t, 0x80000000u>(w, j, value, RowStatus::IntegerTooLarge,
                                                   TeradataText::keyTooLargeInteger);
}

bool encodeKeyBigInt(TeradataWriter &w, int j, const uint8_t *value)
{
    TeradataRunState &run = w.run;
    const uint32_t v = load32(value);
    if (v == kMissingKey) {
        setIndicator(run, j);
    } else {
        const uint64_t wide = v;
        std::memcpy(run.writePos, &wide, sizeof wide);
    }
    run.writePos += 8;
    return false;
}

bool encodeKeyFloat(TeradataWriter &w, int j, const uint8_t *value)
{
    TeradataRunState &run = w.run;
    const uint32_t v = load32(value);
    if (v == kMissingKey) {
        setIndicator(run, j);
        run.writePos += 8;
    } else {
        writeDouble(run, double(v));
    }
    return false;
}

bool encodeFloat(TeradataWriter &w, int j, const uint8_t *value)
{
    TeradataRunState &run = w.run;
    const uint64_t bits = load64(value);
    if (bits == kMissingFloat)
        setIndicator(run, j);
    else
        std::memcpy(run.writePos, &bits, sizeof bits);
    run.writePos += 8;
    return false;
}

namespace {

#if defined(__SSE2__) || defined(_M_X64)
inline __m128i load8Units(const uint8_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
inline __m128i load4Units(const uint8_t *p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)); }

// The tests of a block: `units` the OR of its code units, `bytes` the units packed to bytes
// (_mm_packus_epi16 saturates as signed 16-bit: a unit of 0x100 to 0x7FFF becomes 0xFF, one of 0x8000
// or more 0, which `units` tells apart). True when every unit passes.
inline bool asciiBlock(__m128i units, __m128i)
{
    return _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(units, _mm_set1_epi16(int16_t(0xFF80))),
                                             _mm_setzero_si128())) == 0xFFFF;
}

// Number characters: 0 to 12, space, comma, full stop, 0 to 9.
inline bool numberBlock(__m128i units, __m128i b)
{
    if ((_mm_movemask_epi8(units) & 0xAAAA) != 0)   // a unit of 0x8000 or more
        return false;
    const __m128i zero = _mm_setzero_si128();
    const __m128i upTo12 = _mm_cmpeq_epi8(_mm_subs_epu8(b, _mm_set1_epi8(12)), zero);
    const __m128i digit = _mm_cmpeq_epi8(_mm_subs_epu8(_mm_sub_epi8(b, _mm_set1_epi8('0')), _mm_set1_epi8(9)), zero);
    const __m128i marks = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8(' ')),
                                                    _mm_cmpeq_epi8(b, _mm_set1_epi8(','))),
                                       _mm_cmpeq_epi8(b, _mm_set1_epi8('.')));
    return _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(upTo12, digit), marks)) == 0xFFFF;
}

// The ranges above are the number characters of teradatanames/numbercharacters.h.
constexpr bool numberBlockRule(int c)
{
    return c <= 12 || c == ' ' || c == ',' || c == '.' || (c >= '0' && c <= '9');
}
constexpr bool numberBlockFollowsTheTable()
{
    for (int c = 0; c < 128; ++c)
        if (numberBlockRule(c) != numberCharacters[size_t(c)])
            return false;
    return true;
}
static_assert(numberBlockFollowsTheTable(), "numberBlock tests the number characters");

// Copies the code units [0, count) at `units` as bytes to `out` while every unit of a block passes
// `test` (all of them below 0x100, so each becomes its low byte): 16 at a time, the last block (and the
// blocks of a short text) overlapping the one before, so nothing is read or written outside
// [0, count). Returns how many units from the start were copied: count when all passed; the caller
// goes on from there otherwise. Texts of fewer than 4 units are left to the caller.
template <bool (*test)(__m128i, __m128i)>
Q_ALWAYS_INLINE uint32_t copyUnitBlocks(const uint8_t *units, uint32_t count, uint8_t *out)
{
    if (count < 4)
        return 0;
    if (count < 8) {
        const __m128i both = _mm_unpacklo_epi64(load4Units(units), load4Units(units + 2 * (count - 4)));
        const __m128i bytes = _mm_packus_epi16(both, both);
        if (!test(both, bytes))
            return 0;
        const uint64_t eight = uint64_t(_mm_cvtsi128_si64(bytes));
        const uint32_t first = uint32_t(eight), last = uint32_t(eight >> 32);
        std::memcpy(out + (count - 4), &last, 4);
        std::memcpy(out, &first, 4);
        return count;
    }
    if (count <= 16) {
        const __m128i a = load8Units(units), b = load8Units(units + 2 * (count - 8));
        const __m128i bytes = _mm_packus_epi16(a, b);
        if (!test(_mm_or_si128(a, b), bytes))
            return 0;
        _mm_storeh_pi(reinterpret_cast<__m64 *>(out + (count - 8)), _mm_castsi128_ps(bytes));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out), bytes);
        return count;
    }
    uint32_t i = 0;
    for (; count - i > 16; i += 16) {
        const __m128i a = load8Units(units + 2 * i), b = load8Units(units + 2 * i + 16);
        const __m128i bytes = _mm_packus_epi16(a, b);
        if (!test(_mm_or_si128(a, b), bytes))
            return i;
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), bytes);
    }
    const uint32_t k = count - 16;
    const __m128i a = load8Units(units + 2 * k), b = load8Units(units + 2 * k + 16);
    const __m128i bytes = _mm_packus_epi16(a, b);
    if (!test(_mm_or_si128(a, b), bytes))
        return i;
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + k), bytes);
    return count;
}

Q_ALWAYS_INLINE uint32_t copyAscii(const uint8_t *units, uint32_t count, uint8_t *out)
{
    if (count >= 4)
        return copyUnitBlocks<asciiBlock>(units, count, out);
    uint32_t i = 0;
    for (; i < count; ++i) {
        const char16_t c = load16(units + 2 * i);
        if (c >= 0x80)
            break;
        out[i] = uint8_t(c);
    }
    return i;
}

// True when every unit was a number character and has been copied; false leaves `out` to the caller.
Q_ALWAYS_INLINE bool copyNumberCharacters(const uint8_t *units, uint32_t count, uint8_t *out)
{
    return count >= 4 && copyUnitBlocks<numberBlock>(units, count, out) == count;
}
#else
inline uint32_t copyAscii(const uint8_t *, uint32_t, uint8_t *) { return 0; }
inline bool copyNumberCharacters(const uint8_t *, uint32_t, uint8_t *) { return false; }
#endif

// Converts `count` UTF-16LE code units at `units` to UTF-8 into [out, end). Returns the end of what it
// wrote; *fits is false when the text needs more room, and what was written is then the longest run of
// whole leading characters that fits (a character is never cut).
Q_NEVER_INLINE uint8_t *writeUtf8(const uint8_t *units, uint32_t count, uint8_t *out, uint8_t *const end, bool *fits)
{
    uint32_t i = 0;
    while (i < count) {
        // Eight, then four ASCII code units at a time, while they and the room for them last.
        if (count - i >= 8 && end - out >= 8) {
            uint64_t packed;
            if (packAscii8(units + 2 * i, &packed)) {
                std::memcpy(out, &packed, sizeof packed);
                out += 8;
                i += 8;
                continue;
            }
        }
        if (count - i >= 4 && end - out >= 4) {
            uint64_t four;
            std::memcpy(&four, units + 2 * i, sizeof four);
            if ((four & kNonAscii4) == 0) {
                const uint32_t packed = packAscii(four);
                std::memcpy(out, &packed, sizeof packed);
                out += 4;
                i += 4;
                continue;
            }
        }
        uint32_t c = load16(units + 2 * i);
        ++i;
        if (c < 0x80) {
            if (out == end)
                goto tooWide;
            *out++ = uint8_t(c);
        } else if (c < 0x800) {
            if (end - out < 2)
                goto tooWide;
            out[0] = uint8_t(0xC0 | (c >> 6));
            out[1] = uint8_t(0x80 | (c & 0x3F));
            out += 2;
        } else {
            if (c >= 0xD800 && c <= 0xDBFF && i < count) {
                const uint32_t low = load16(units + 2 * i);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    if (end - out < 4)
                        goto tooWide;
                    c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                    out[0] = uint8_t(0xF0 | (c >> 18));
                    out[1] = uint8_t(0x80 | ((c >> 12) & 0x3F));
                    out[2] = uint8_t(0x80 | ((c >> 6) & 0x3F));
                    out[3] = uint8_t(0x80 | (c & 0x3F));
                    out += 4;
                    ++i;
                    continue;
                }
            }
            // Any other code unit, an unpaired surrogate included, is a code point of its own.
            if (end - out < 3)
                goto tooWide;
            out[0] = uint8_t(0xE0 | (c >> 12));
            out[1] = uint8_t(0x80 | ((c >> 6) & 0x3F));
            out[2] = uint8_t(0x80 | (c & 0x3F));
            out += 3;
        }
    }
    *fits = true;
    return out;

tooWide:
    *fits = false;
    return out;
}

} // namespace

namespace {

// The rest of a CHAR field after the first `copied` units went in as ASCII: unit by unit, truncated or
// rejected when too wide, filled with spaces. Out of line: the encoder's own path stays short.
Q_NEVER_INLINE bool finishTextChar(TeradataWriter &w, int j, const uint8_t *units, uint32_t count, uint32_t copied,
                                   uint8_t *field, int32_t width)
{
    uint8_t *const end = field + width;
    bool fits;
    uint8_t *const out = writeUtf8(units + 2 * copied, count - copied, field + copied, end, &fits);
    if (!fits && w.settings.castChar == 0)
        return rejectCharTooWide(w, j, width);
    fillSpaces(out, end);
    w.run.writePos = end;
    return false;
}

} // namespace

bool encodeTextChar(TeradataWriter &w, int j, const uint8_t *value)
{
    TeradataRunState &run = w.run;
    const int32_t width = charWidth(run, j);
    uint8_t *const field = run.writePos;
    uint32_t v;
    const uint8_t *units = readTextPrefix(value, &v);
    if (v == 0) {
        markTextMissing(run, j, field, width);
        return false;
    }
    const uint32_t count = v - 1;
    // ASCII text that fits (nearly every value) in blocks; the rest, or all of another, unit by unit.
    const uint32_t copied = count <= uint32_t(width) ? copyAscii(units, count, field) : 0;
    if (copied != count)
        return finishTextChar(w, j, units, count, copied, field, width);
    fillSpaces(field + count, field + width);
    run.writePos = field + width;
    return false;
}

namespace {

// The rest of a VARCHAR field after the first `copied` units went in as ASCII, as finishTextChar.
Q_NEVER_INLINE bool finishTextVarChar(TeradataWriter &w, int j, const uint8_t *units, uint32_t count,
                                      uint32_t copied, uint8_t *field, int32_t width)
{
    uint8_t *const text = field + 2;
    bool fits;
    uint8_t *const out = writeUtf8(units + 2 * copied, count - copied, text + copied, text + width, &fits);
    if (!fits && w.settings.castChar == 0)
        return rejectCharTooWide(w, j, width);
    const uint16_t length = uint16_t(out - text);
    std::memcpy(field, &length, sizeof length);
    w.run.writePos = out;
    return false;
}

} // namespace

bool encodeTextVarChar(TeradataWriter &w, int j, const uint8_t *value)
{
    TeradataRunState &run = w.run;
    // The selection refuses widths above 64000, so the length always fits its two bytes.
    const int32_t width = std::min(charWidth(run, j), int32_t(0xFFFF));
    uint8_t *const field = run.writePos;
    uint8_t *const text = field + 2;
    uint32_t v;
    const uint8_t *units = readTextPrefix(value, &v);
    if (v == 0) {
        setIndicator(run, j);
        field[0] = field[1] = 0;
        run.writePos = text;
        return false;
    }
    const uint32_t count = v - 1;
    const uint32_t copied = count <= uint32_t(width) ? copyAscii(units, count, text) : 0;
    if (copied != count)
        return finishTextVarChar(w, j, units, count, copied, field, width);
    const uint16_t length = uint16_t(count);
    std::memcpy(field, &length, sizeof length);
    run.writePos = text + count;
    return false;
}

// A sign at position i (after nothing but blanks) that starts a number: "+" or "-" directly followed by a
// digit, or by "." and a digit. A sign alone, or before a blank or another sign, is not a number.
static bool isSignedNumberStart(const uint8_t *units, uint32_t i, uint32_t count)
{
    const char16_t c = load16(units + 2 * i);
    if (c != u'-' && c != u'+')
        return false;
    const auto isDigit = [&](uint32_t k) {
        if (k >= count)
            return false;
        const char16_t d = load16(units + 2 * k);
        return d >= u'0' && d <= u'9';
    };
    if (isDigit(i + 1))
        return true;
    return i + 1 < count && load16(units + 2 * (i + 1)) == u'.' && isDigit(i + 2);
}

// A number text that is short, or holds a sign or another character: unit by unit. Out of line.
static Q_NEVER_INLINE bool copyNumberTextUnitByUnit(TeradataWriter &w, int j, const uint8_t *units, uint32_t count,
                                                    uint8_t *field, int32_t width)
{
    bool leadingBlanks = true;   // only blanks seen so far: the place where one sign may stand
    for (uint32_t i = 0; i < count; ++i) {
        const char16_t c = load16(units + 2 * i);
        if (!isNumberCharacter(c)) {
            if (!leadingBlanks || !isSignedNumberStart(units, i, count))
                return rejectWithRowAndName(w, j, RowStatus::NumberBadCharacter, TeradataText::numberBadCharacter);
        }
        leadingBlanks = leadingBlanks && (c == u' ' || c == u'\t');
        field[i] = uint8_t(c);
    }
    fillSpaces(field + count, field + width);
    w.run.writePos = field + width;
    return false;
}

bool encodeTextNumber(TeradataWriter &w, int j, const uint8_t *value)
{
    TeradataRunState &run = w.run;
    const int32_t width = charWidth(run, j);
    uint8_t *const field = run.writePos;
    uint32_t v;
    const uint8_t *units = readTextPrefix(value, &v);
    if (v == 0) {
        markTextMissing(run, j, field, width);
        return false;
    }
    const uint32_t count = v - 1;
    if (count > uint32_t(width))
        return rejectNumberTooWide(w, j, count, width);
    if (!copyNumberCharacters(units, count, field))
        return copyNumberTextUnitByUnit(w, j, units, count, field, width);
    fillSpaces(field + count, field + width);
    run.writePos = field + width;
    return false;
}

bool encodeTextFloat(TeradataWriter &w, int j, const uint8_t *value)
{
    TeradataRunState &run = w.run;
    uint32_t v;
    const uint8_t *units = readTextPrefix(value, &v);
    if (v != 0) {
        bool ok;
        const double d = parseFloatTextLE(units, qsizetype(v - 1), &ok);
        if (ok) {
            writeDouble(run, d);
            return false;
        }
        switch (w.settings.castFloat) {
        case 0:
            return rejectWithRowAndName(w, j, RowStatus::NotAFloat, TeradataText::notAFloat);
        case 2:
            writeDouble(run, std::bit_cast<double>(kNanBits));
            return false;
        case 3:
            writeDouble(run, 0.0);
            return false;
        default:
            break;   // null
        }
    }
    markTextMissing(run, j, run.writePos, 8);
    return false;
}

void logThrottledWarning(TeradataRunState &run, int32_t status, const QString &message)
{
    if (run.warningCount > 100)
        return;
    ++run.warningCount;
    MainUI::addLog(MainUI::Detail, message);
    if (run.warningCount == 100) {
        run.warningCount = 101;
        MainUI::addLog(MainUI::Detail, TeradataText::text(status == RowStatus::NumberTooWide ? TeradataText::moreErrors
                                                                                            : TeradataText::moreWarnings));
    }
}

QString selectEncoder(TeradataWriter &w, int j, const QString &name, int metaType)
{
    const TeradataWriterSettings &settings = w.settings;
    TeradataRunState &run = w.run;

    int32_t t = columntypes::kNoDefinition;
    int32_t len = -1;
    for (auto it = settings.Definitions.crbegin(); it != settings.Definitions.crend(); ++it) {
        if (it->name.compare(name, Qt::CaseInsensitive) == 0) {
            t = it->t;
            len = it->len;
            break;
        }
    }
    const columntypes::FieldChoice choice =
        columntypes::chooseField(metaType, t, len, settings.castNumber, settings.maxStringLength);
    const columntypes::FieldRule &rule = *choice.rule;

    const size_t index = size_t(j);
    if (run.encoders.size() <= index)
        run.encoders.resize(index + 1);
    if (run.fieldWidths.size() <= index)
        run.fieldWidths.resize(index + 1);
    run.encoders[index] = rule.encoder;
    run.fieldWidths[index] = choice.width;
    run.recordLength = int32_t(std::clamp<int64_t>(int64_t(run.recordLength) + columntypes::recordBytes(rule, choice.width),
                                                   INT32_MIN, INT32_MAX));

    const QString column = QString::number(j + 1);
    if (rule.fixedWidth == 0)
        return TeradataText::text(rule.defineFragment).arg(column, QString::number(choice.width));
    return TeradataText::text(rule.defineFragment).arg(column);
}
