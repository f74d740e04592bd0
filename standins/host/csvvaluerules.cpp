/*
 * Judges the raw bytes of a CSV field and converts them: key numbers, doubles, dates, missing
 * values, and UTF-8 to UTF-16. The checks work on a half-open byte range from s up to but not
 * including e and expect no terminating zero. They keep no state between calls; only
 * CsvMissingRule holds something, the null markers, which have to be set before fields are tested
 * against them. Results come back through the pointer arguments, to be read only when the call
 * reports success. The last functions turn a rejected field into message text, with the value
 * shortened for display.
 */
#include "csvvaluerules.h"

#include "csvtokenizer.h"
#include "loadmessages.h"

#include <QDate>

#include <charconv>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstring>
#include <string>

namespace {

// Counted in bytes of UTF-8, not in characters.
constexpr int kShownValueLength = 40;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A number text as sign, significant digits and exponent: value = 0.digits x 10^exponent. Zero has no
// digits. False when the exponent does not fit 64 bits.
struct DecimalDigits
{
    bool negative = false;
    std::string digits;
    long long exponent = 0;
};

// Expects text that already passed as a number: the first byte that is neither a digit nor a point
// is taken for the exponent mark, whatever it is. Example: -012.50e1 collects 01250 with the point
// after 3 digits; dropping the leading zero gives 1250 and point 2, dropping the trailing one
// gives 125, and the exponent becomes 2 + 1 = 3, so the value is -0.125 x 10^3.
bool decimalDigits(const char *s, const char *e, DecimalDigits *d)
{
    if (s < e && (*s == '+' || *s == '-'))
        d->negative = *s++ == '-';
    long long point = -1;
    long long exponent = 0;
    for (const char *p = s; p < e; ++p) {
        if (isDigit(*p)) {
            d->digits += *p;
        } else if (*p == '.') {
            point = qsizetype(d->digits.size());
        } else {
            const char *x = p + 1;
            // from_chars takes a minus but no plus, and to_chars writes exponents such as e+05.
            if (x < e && *x == '+')
                ++x;
            const std::from_chars_result r = std::from_chars(x, e, exponent);
            // The bound of 2^40 either way leaves room to add the point's position below without
            // overflow.
            if (r.ec != std::errc() || r.ptr != e || exponent > (1LL << 40) || exponent < -(1LL << 40))
                return false;
            break;
        }
    }
    if (point < 0)
        point = qsizetype(d->digits.size());
    // Each leading zero dropped moves the point one place left: 0.05 has digits 005 and point 1,
    // which become 5 and -1. Trailing zeros can go without a correction, since the digits stand
    // after the point.
    size_t lead = 0;
    while (lead < d->digits.size() && d->digits[lead] == '0')
        ++lead;
    d->digits.erase(0, lead);
    point -= qsizetype(lead);
    while (!d->digits.empty() && d->digits.back() == '0')
        d->digits.pop_back();
    // All spellings of zero get exponent 0, so 0.00 and 0e7 come out alike.
    d->exponent = d->digits.empty() ? 0 : point + exponent;
    return true;
}

} // namespace

bool csvKeyValue(const char *s, const char *e, uint32_t *value)
{
    if (s == e)
        return false;
    // The last digit stays, so 000 is the key 0. Leading zeros do not count towards the length
    // limit below.
    while (e - s > 1 && *s == '0')
        ++s;
    // Ten digits are at most 9999999999, so the 64-bit sum cannot overflow before it is compared
    // with the largest key.
    if (e - s > 10)
        return false;
    uint64_t v = 0;
    for (const char *p = s; p < e; ++p) {
        // Bytes below '0' wrap round to huge unsigned values, so the one comparison with 9 rejects
        // them too.
        const unsigned digit = unsigned(static_cast<unsigned char>(*p)) - '0';
        if (digit > 9)
            return false;
        v = v * 10 + digit;
    }
    // The all-ones pattern is the missing key: a stored 4294967295 would read back as missing.
    if (v > kCsvMaxKey)
        return false;
    *value = uint32_t(v);
    return true;
}

namespace {

// Most float texts are short decimals: [-]digits[.digits] with at most 15 significant digits and at most
// 22 after the point. Their digits as an integer m and 10^k are both exact doubles, so m / 10^k, one
// correctly rounded division, is the double nearest to the text, as from_chars gives it. False when the
// text is not of that form (from_chars then decides).
bool shortDecimal(const char *s, const char *e, double *value)
{
    static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                              1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const bool negative = s < e && *s == '-';
    const char *p = s + (negative ? 1 : 0);
    uint64_t m = 0;
    int digits = 0;
    const char *const wholeStart = p;
    for (; p < e; ++p) {
        const unsigned d = unsigned(static_cast<unsigned char>(*p)) - '0';
        if (d > 9)
            break;
        // A long run of digits may wrap m around; that does no harm, because the digit count then
        // exceeds 15 and the result is dropped.
        m = m * 10 + d;
        ++digits;
    }
    if (p == wholeStart || digits > 15)
        return false;
    int k = 0;
    if (p < e) {
        if (*p != '.')
            return false;
        const char *const fractionStart = ++p;
        for (; p < e; ++p) {
            const unsigned d = unsigned(static_cast<unsigned char>(*p)) - '0';
            if (d > 9)
                return false;
            m = m * 10 + d;
            ++digits;
        }
        k = int(p - fractionStart);
        if (k == 0 || digits > 15 || k > 22)
            return false;
    }
    // For -12.75, m is 1275 and k is 2: 1275 / 100 = 12.75, negated afterwards, which also keeps
    // the sign of -0.
    const double v = double(m) / kPowersOfTen[k];
    *value = negative ? -v : v;
    return true;
}

} // namespace

CsvFloatVerdict csvFloatValue(const char *s, const char *e, double *value)
{
    // from_chars refuses a leading plus, so it is skipped here. A second sign must be refused at
    // once, else +-5 would be read as -5.
    if (s < e && *s == '+') {
        ++s;
        if (s < e && (*s == '+' || *s == '-'))
            return CsvFloatVerdict::NotANumber;
    }
    if (s == e)
        return CsvFloatVerdict::NotANumber;
    double v;
    if (shortDecimal(s, e, &v)) {
        *value = v;
        return CsvFloatVerdict::Number;
    }
    const std::from_chars_result r = std::from_chars(s, e, v);
    // The end of the match is tested before the range: 1e999 is out of range, but 1e999x is not a
    // number at all.
    if (r.ptr != e)
        return CsvFloatVerdict::NotANumber;
    if (r.ec == std::errc::result_out_of_range)
        return CsvFloatVerdict::OutOfRange;
    if (r.ec != std::errc())
        return CsvFloatVerdict::NotANumber;
    *value = v;
    return CsvFloatVerdict::Number;
}

// Returns the offset of the first byte of the first malformed sequence, not of the byte within it
// that broke the pattern, or -1 when the text is valid.
qsizetype csvInvalidUtf8At(const char *s, const char *e)
{
    const auto *start = reinterpret_cast<const unsigned char *>(s);
    const auto *p = start;
    const auto *end = reinterpret_cast<const unsigned char *>(e);
    while (p < end) {
        const unsigned c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int extra;
        uint32_t cp;
        uint32_t min;
        if (c >= 0xC2 && c <= 0xDF)
            extra = 1, cp = c & 0x1F, min = 0x80;
        else if (c >= 0xE0 && c <= 0xEF)
            extra = 2, cp = c & 0x0F, min = 0x800;
        else if (c >= 0xF0 && c <= 0xF4)
            extra = 3, cp = c & 0x07, min = 0x10000;
        else
            return p - start;
        for (int k = 1; k <= extra; ++k) {
            if (p + k >= end || (p[k] & 0xC0) != 0x80)
                return p - start;
            cp = (cp << 6) | (p[k] & 0x3F);
        }
        // Rejects characters written longer than needed (E0 80 80 decodes to 0, below 0x800),
        // values past the Unicode range (F4 90 80 80 is 0x110000) and surrogates, which UTF-8 may
        // not carry.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return p - start;
        p += extra + 1;
    }
    return -1;
}

bool csvUtf8ToUtf16(const char *s, const char *e, bool unescape, uint8_t *out, size_t *units)
{
    uint8_t *o = out;
    // UTF-16 is written low byte first, whatever the alignment of the output.
    const auto put = [&o](uint32_t u) {
        o[0] = uint8_t(u);
        o[1] = uint8_t(u >> 8);
        o += 2;
    };
    const auto *p = reinterpret_cast<const unsigned char *>(s);
    const auto *end = reinterpret_cast<const unsigned char *>(e);
    while (p < end) {
#if defined(__SSE2__)
        // A run of ASCII bytes (other than a quote, when quotes are undone) is widened 16 bytes at a
        // time: all 16 are read and stored (see the header for the room on both sides), the output
        // then moves on by the run's length only; a byte past the end ends the run. (Not for a character
        // that follows another one of several bytes: no run starts there.)
        if (*p < 0x80) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            // One bit per byte: set where the high bit is set, so the lowest set bit marks the end
            // of the ASCII run.
            unsigned stop = unsigned(_mm_movemask_epi8(bytes));
            if (unescape)
                stop |= unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"'))));
            // With 3 bytes left, bits 3 and up are set, so the run is at most 3. The shift stays
            // below 16.
            if (end - p < 16)
                stop |= ~0u << (end - p);
            const __m128i zero = _mm_setzero_si128();
            _mm_storeu_si128(reinterpret_cast<__m128i *>(o), _mm_unpacklo_epi8(bytes, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(o + 16), _mm_unpackhi_epi8(bytes, zero));
            // __builtin_ctz is undefined for 0, hence the separate case of a full run.
            const int run = stop ? __builtin_ctz(stop) : 16;
            p += run;
            o += 2 * run;
            if (p == end)
                break;
            // After a shorter run p stands on the quote or the multi-byte character that ended it,
            // and the code below handles that one.
            if (run == 16)
                continue;
        }
#endif
        const unsigned c = *p;
        if (c < 0x80) {
            put(c);
            // A doubled quote is written once and both bytes are skipped; a single quote is copied
            // as it is.
            p += (unescape && c == '"' && p + 1 < end && p[1] == '"') ? 2 : 1;
            continue;
        }
        // The common case of text in a Latin script: a two-byte character.
        if (c >= 0xC2 && c <= 0xDF && end - p >= 2 && (p[1] & 0xC0) == 0x80) {
            put(((c & 0x1F) << 6) | (p[1] & 0x3F));
            p += 2;
            continue;
        }
        int extra;
        uint32_t cp;
        uint32_t min;
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1, cp = c & 0x1F, min = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2, cp = c & 0x0F, min = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3, cp = c & 0x07, min = 0x10000;
        } else {
            return false;
        }
        // Must come before the continuation bytes are read: a sequence cut off by the field's end
        // fails here.
        if (end - p <= extra)
            return false;
        for (int k = 1; k <= extra; ++k) {
            const unsigned t = p[k];
            if ((t & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (t & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        // Beyond 16 bits a character takes two units: 0x1F600 less 0x10000 is 0xF600, giving
        // 0xD83D and 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            put(0xD800 + (cp >> 10));
            put(0xDC00 + (cp & 0x3FF));
        } else {
            put(cp);
        }
        p += extra + 1;
    }
    *units = size_t(o - out) / 2;
    return true;
}

void CsvMissingRule::setMarkers(const QStringList &list)
{
    // The new list replaces the old one. Markers are kept as UTF-8 so that fields can be compared
    // byte by byte, without decoding.
    markers.clear();
    for (const QString &m : list)
        markers.push_back(m.toUtf8());
}

bool CsvMissingRule::missingByMarkers(const CsvField &field) const
{
    const size_t n = size_t(field.end - field.begin);
    // An unquoted empty field is missing under any setting; a quoted one only when quotedEmpty is
    // set.
    if (n == 0)
        return !field.quoted || quotedEmpty;
    // Quoting turns a marker into ordinary text: with NA as a marker, NA is missing but "NA" is a
    // value.
    if (field.quoted)
        return false;
    for (const QByteArray &m : markers)
        if (size_t(m.size()) == n && std::memcmp(m.constData(), field.begin, n) == 0)
            return true;
    return false;
}

CsvNumberText csvNumberText(const char *s, const char *e)
{
    // Each early return leaves number false, though the parts read so far stay filled in; callers
    // have to look at number first. For -120.50 the result is a negative sign, 3 integer digits
    // and 2 fraction digits.
    CsvNumberText f;
    const char *p = s;
    if (p < e && (*p == '-' || *p == '+')) {
        f.sign = true;
        f.negative = *p == '-';
        ++p;
    }
    if (p == e || !isDigit(*p))
        return f;
    // A lone 0 before the point adds nothing to integerDigits: 0.25 has 0 integer and 2 fraction
    // digits.
    if (*p == '0') {
        ++p;
        if (p < e && isDigit(*p))
            return f;   // a leading zero: a code, not a quantity
    } else {
        while (p < e && isDigit(*p))
            ++p, ++f.integerDigits;
    }
    if (p < e && *p == '.') {
        ++p;
        if (p == e || !isDigit(*p))
            return f;
        f.fraction = true;
        while (p < e && isDigit(*p))
            ++p, ++f.fractionDigits;
    }
    if (p < e && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < e && (*p == '+' || *p == '-'))
            ++p;
        if (p == e || !isDigit(*p))
            return f;
        f.exponent = true;
        while (p < e && isDigit(*p))
            ++p;
    }
    // Anything left over, such as a blank or a second point, makes the text no number.
    f.number = p == e;
    return f;
}

bool csvFloatKeepsValue(const char *s, const char *e)
{
    double v;
    if (csvFloatValue(s, e, &v) != CsvFloatVerdict::Number)
        return false;
    DecimalDigits text;
    if (!decimalDigits(s, e, &text))
        return false;
    char shortest[64];
    // Without a precision, to_chars gives the shortest text that reads back as the same double. If
    // its digits equal those of the field, nothing was lost: 0.10 and 1e-01 both reduce to digit
    // 1, exponent 0, while a fraction of 20 significant digits cannot match.
    const std::to_chars_result r = std::to_chars(shortest, shortest + sizeof shortest, v, std::chars_format::scientific);
    DecimalDigits back;
    if (r.ec != std::errc() || !decimalDigits(shortest, r.ptr, &back))
        return false;
    // The sign of zero is ignored, so -0 counts as kept.
    if (text.digits.empty())
        return back.digits.empty();
    return text.digits == back.digits && text.exponent == back.exponent && text.negative == back.negative;
}

bool csvIsoDate(const char *s, const char *e)
{
    // The length is tested first, because the fixed positions are read right after it.
    if (e - s != 10 || s[4] != '-' || s[7] != '-')
        return false;
    for (int k : {0, 1, 2, 3, 5, 6, 8, 9})
        if (!isDigit(s[k]))
            return false;
    // The form is settled by now; QDate decides whether the day exists, so 2023-02-29 is refused.
    return QDate::fromString(QString::fromLatin1(s, 10), Qt::ISODate).isValid();
}

QString csvShownValue(const char *s, const char *e)
{
    // Cut at a whole character: never in the middle of a UTF-8 sequence.
    const char *cut = e - s > kShownValueLength ? s + kShownValueLength : e;
    // With a two-byte character at offsets 39 and 40, the cut moves back from 40 to 39 and the
    // character is left out whole.
    while (cut < e && cut > s && (uchar(*cut) & 0xC0) == 0x80)
        --cut;
    const QString text = QString::fromUtf8(s, cut - s);
    return cut < e ? text + QStringLiteral("...") : text;
}

QString csvNotKey(const CsvField &field, const QString &column)
{
    return loadtext::notKey(csvShownValue(field.begin, field.end), column);
}

QString csvNotFloat(const CsvField &field, const QString &column, CsvFloatVerdict verdict)
{
    const QString value = csvShownValue(field.begin, field.end);
    return verdict == CsvFloatVerdict::OutOfRange ? loadtext::floatOutOfRange(value, column)
                                                  : loadtext::notFloat(value, column);
}

QString csvNotUtf8(const CsvField &field, const QString &columnLabel, const QString &path)
{
    const qsizetype at = csvInvalidUtf8At(field.begin, field.end);
    const uchar byte = at >= 0 ? uchar(field.begin[at]) : 0;
    // The message counts bytes from 1, so the offset is raised by one.
    return loadtext::notUtf8(columnLabel, at + 1, byte, path);
}
