#include "tdvalues.h"

#include <QLocale>
#include <QString>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace tddb {

namespace {

constexpr int maxDigits = 38; // DECIMAL(38): every value below 10^38 fits in 128 bits

Int128 pow10(int n)
{
    Int128 v = 1;
    for (int i = 0; i < n; ++i)
        v *= 10;
    return v;
}

Int128 magnitude(Int128 v)
{
    return v < 0 ? -v : v;
}

std::string_view trimSpaces(std::string_view t)
{
    while (!t.empty() && t.front() == ' ')
        t.remove_prefix(1);
    while (!t.empty() && t.back() == ' ')
        t.remove_suffix(1);
    return t;
}

// "[+-]digits[.digits]"; 0, 2679 (not a number) or 2616 (more than 38 digits).
int parseExact(std::string_view t, Int128 *n, int *scale)
{
    t = trimSpaces(t);
    *n = 0;
    *scale = 0;
    if (t.empty())
        return 0;
    bool neg = false;
    if (t.front() == '+' || t.front() == '-') {
        neg = t.front() == '-';
        t.remove_prefix(1);
    }
    bool point = false, any = false;
    int digits = 0;
    for (char c : t) {
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9')
            return BadCharacter;
        any = true;
        if (point)
            ++*scale;
        if (digits == 0 && c == '0') {
            continue; // leading zeros do not count
        }
        if (++digits > maxDigits || *scale > maxDigits)
            return NumericOverflow;
        *n = *n * 10 + (c - '0');
    }
    if (!any)
        return BadCharacter;
    // Zeros after the point still count as scale: 0.05 is 5 / 10^2.
    if (*scale > maxDigits)
        return NumericOverflow;
    if (neg)
        *n = -*n;
    return 0;
}

bool parseReal(std::string_view t, double *d)
{
    t = trimSpaces(t);
    if (t.empty()) {
        *d = 0;
        return true;
    }
    // One sign at most: from_chars takes a '-' of its own, so "+-1e3" must not reach it.
    if (t.front() == '+') {
        t.remove_prefix(1);
        if (!t.empty() && (t.front() == '-' || t.front() == '+'))
            return false;
    }
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), *d);
    return ec == std::errc() && end == t.data() + t.size() && std::isfinite(*d);
}

// Rescales n/10^from to `to` decimals, rounding half away from zero. False when the result would have
// more than 38 digits.
bool rescale(Int128 n, int from, int to, Int128 *out)
{
    if (to >= from) {
        if (to - from > maxDigits)
            return n == 0 && (*out = 0, true);
        const Int128 p = pow10(to - from);
        if (magnitude(n) > (pow10(maxDigits) - 1) / p)
            return false;
        *out = n * p;
        return true;
    }
    if (from - to > maxDigits) {
        *out = 0;
        return true;
    }
    const Int128 p = pow10(from - to);
    Int128 q = n / p;
    const Int128 r = magnitude(n % p);
    if (r >= p - r)   // twice the remainder would overflow when p is 10^38
        q += n < 0 ? -1 : 1;
    *out = q;
    return true;
}

bool validDate(int y, int m, int d)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1)
        return false;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= days[m - 1] + (m == 2 && leap ? 1 : 0);
}

int dateText(int y, int m, int d, CellValue *out)
{
    if (!validDate(y, m, d))
        return InvalidDate;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
    out->kind = CellValue::Text;
    out->s.assign(buf);
    return 0;
}

// Teradata's integer form of a date: (year - 1900) * 10000 + month * 100 + day.
int dateFromInteger(int64_t v, CellValue *out)
{
    const int64_t y = v / 10000 + 1900;
    const int64_t m = (v / 100) % 100;
    const int64_t d = v % 100;
    if (v < -18990000 || v > 81001231 || m < 0 || d < 0)
        return InvalidDate;
    return dateText(int(y), int(m), int(d), out);
}

bool digitsAt(std::string_view t, size_t b, size_t n, int *v)
{
    if (b + n > t.size())
        return false;
    for (size_t i = b; i < b + n; ++i)
        if (t[i] < '0' || t[i] > '9')
            return false;
    std::from_chars(t.data() + b, t.data() + b + n, *v);
    return true;
}

// "YYYY-MM-DD" or "YYYY/MM/DD".
bool readDate(std::string_view t, int *y, int *m, int *d)
{
    return t.size() >= 10 && (t[4] == '-' || t[4] == '/') && t[7] == t[4] && digitsAt(t, 0, 4, y)
        && digitsAt(t, 5, 2, m) && digitsAt(t, 8, 2, d);
}

int dateFromText(std::string_view t, CellValue *out)
{
    t = trimSpaces(t);
    int y, m, d;
    if (t.size() != 10 || !readDate(t, &y, &m, &d))
        return InvalidDate;
    return dateText(y, m, d, out);
}

// "hh:mi:ss[.f...]" with at most `precision` fraction digits; appends the canonical form.
bool readTime(std::string_view t, int precision, std::string *canonical)
{
    int h, mi, s;
    if (t.size() < 8 || t[2] != ':' || t[5] != ':' || !digitsAt(t, 0, 2, &h) || !digitsAt(t, 3, 2, &mi)
        || !digitsAt(t, 6, 2, &s) || h > 23 || mi > 59 || s > 59)
        return false;
    std::string_view fraction;
    if (t.size() > 8) {
        if (t[8] != '.')
            return false;
        fraction = t.substr(9);
        if (fraction.empty() || int(fraction.size()) > precision)
            return false;
        for (char c : fraction)
            if (c < '0' || c > '9')
                return false;
    }
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", h, mi, s);
    canonical->append(buf);
    if (precision > 0) {
        canonical->push_back('.');
        canonical->append(fraction);
        canonical->append(size_t(precision) - fraction.size(), '0');
    }
    return true;
}

int timeFromText(std::string_view t, int precision, CellValue *out)
{
    std::string canonical;
    if (!readTime(trimSpaces(t), precision, &canonical))
        return InvalidTime;
    out->kind = CellValue::Text;
    out->s = canonical;
    return 0;
}

int timestampFromText(std::string_view t, int precision, CellValue *out)
{
    t = trimSpaces(t);
    int y, m, d;
    std::string canonical;
    if (t.size() < 19 || !readDate(t, &y, &m, &d) || t[4] != '-' || t[10] != ' ' || !validDate(y, m, d)
        || !readTime(t.substr(11), precision, &canonical))
        return InvalidTimestamp;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d ", y, m, d);
    out->kind = CellValue::Text;
    out->s = buf + canonical;
    return 0;
}

// Cuts `t` to `chars` characters when what is cut is only blanks (Teradata pads and drops pad blanks
// freely); 3996 when real characters would be lost, 6706 for text that is not valid UTF-8 or, in a
// LATIN column, holds a character outside Latin-1.
int fitText(std::string_view t, int chars, bool dropTrailingBlanks, bool latin, CellValue *out)
{
    if (utf8Characters(t, latin) < 0)
        return UntranslatableCharacter;
    std::string_view kept = t;
    if (dropTrailingBlanks)
        while (!kept.empty() && kept.back() == ' ')
            kept.remove_suffix(1);
    const int64_t n = utf8Characters(kept);
    if (n > chars) {
        std::string_view core = kept;
        while (!core.empty() && core.back() == ' ')
            core.remove_suffix(1);
        if (utf8Characters(core) > chars)
            return RightTruncation;
        kept = kept.substr(0, core.size() + size_t(chars - utf8Characters(core))); // only pad blanks went beyond
    }
    out->kind = CellValue::Text;
    out->s.assign(kept.data(), kept.size());
    return 0;
}

int toIntegerColumn(const SourceValue &src, const ColumnDef &c, CellValue *out)
{
    int64_t lo = std::numeric_limits<int64_t>::min(), hi = std::numeric_limits<int64_t>::max();
    switch (c.type) {
    case ColumnType::ByteInt: lo = -128; hi = 127; break;
    case ColumnType::SmallInt: lo = -32768; hi = 32767; break;
    case ColumnType::Integer: lo = std::numeric_limits<int32_t>::min(); hi = std::numeric_limits<int32_t>::max(); break;
    default: break;
    }
    Int128 v = 0;
    if (src.kind == SourceValue::Real) {
        // Compared after the fraction is cut off: BIGINT's lowest value, -2^63, has no double below it
        // that "lo - 1" could name. A value just above the highest is caught by the range check below.
        const double whole = std::isfinite(src.d) ? std::trunc(src.d) : 0;
        if (!std::isfinite(src.d) || whole < double(lo) || whole > double(hi))
            return NumericOverflow;
        v = static_cast<Int128>(whole);
    } else {
        v = src.n / pow10(src.scale); // Teradata truncates the fraction
    }
    if (v < lo || v > hi)
        return NumericOverflow;
    out->kind = CellValue::Integer;
    out->i = static_cast<int64_t>(v);
    return 0;
}

int toDecimalColumn(const SourceValue &src, const ColumnDef &c, CellValue *out)
{
    Int128 v = 0;
    if (src.kind == SourceValue::Real) {
        if (!std::isfinite(src.d))
            return NumericOverflow;
        const long double scaled = std::round(static_cast<long double>(src.d) * static_cast<long double>(pow10(c.scale)));
        if (std::fabs(scaled) >= 1e38L)
            return NumericOverflow;
        v = static_cast<Int128>(scaled);
    } else if (!rescale(src.n, src.scale, c.scale, &v)) {
        return NumericOverflow;
    }
    if (magnitude(v) >= pow10(c.precision))
        return NumericOverflow;
    out->kind = CellValue::Text;
    out->s = exactText(v, c.scale);
    return 0;
}

int toTextColumn(const SourceValue &src, const ColumnDef &c, bool trimTrailing, CellValue *out)
{
    const bool latin = c.characterSet.compare(QLatin1String("LATIN"), Qt::CaseInsensitive) == 0;
    if (src.kind == SourceValue::Text)
        return fitText(src.text, c.length, c.type == ColumnType::Char || trimTrailing, latin, out);
    if (src.kind == SourceValue::Bytes)
        return BadCharacter;
    const std::string text = src.kind == SourceValue::Exact
                               ? exactText(src.n, src.scale)
                               : QString::number(src.d, 'g', QLocale::FloatingPointShortest).toStdString();
    return fitText(text, c.length, true, latin, out);
}

int toByteColumn(const SourceValue &src, const ColumnDef &c, CellValue *out)
{
    if (src.kind != SourceValue::Text && src.kind != SourceValue::Bytes)
        return BadCharacter;
    if (int(src.text.size()) > c.length)
        return RightTruncation;
    out->kind = CellValue::Blob;
    out->s.assign(src.text.data(), src.text.size());
    if (c.type == ColumnType::Byte)
        out->s.resize(size_t(c.length), '\0'); // BYTE(n) is padded with binary zeros
    return 0;
}

} // namespace

int64_t utf8Characters(std::string_view t, bool latin)
{
    int64_t n = 0;
    const auto *p = reinterpret_cast<const unsigned char *>(t.data());
    const size_t size = t.size();
    for (size_t i = 0; i < size; ++n) {
        const unsigned c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        uint32_t cp;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else {
            return -1; // a continuation byte, C0/C1 (overlong) or F5-FF
        }
        if (i + len > size)
            return -1;
        for (size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return -1;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        if ((len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return -1;
        if (latin && cp > 0xFF)
            return -1;
        i += len;
    }
    return n;
}

std::string exactText(Int128 n, int scale)
{
    const bool neg = n < 0;
    unsigned __int128 u = neg ? static_cast<unsigned __int128>(-(n + 1)) + 1 : static_cast<unsigned __int128>(n);
    std::string digits;
    do {
        digits.insert(digits.begin(), char('0' + int(u % 10)));
        u /= 10;
    } while (u);
    while (int(digits.size()) <= scale)
        digits.insert(digits.begin(), '0');
    if (scale > 0)
        digits.insert(digits.end() - scale, '.');
    return neg ? "-" + digits : digits;
}

int numberFromText(std::string_view text, SourceValue *number)
{
    const std::string_view t = trimSpaces(text);
    if (t.find_first_of("eE") != std::string_view::npos) {
        number->kind = SourceValue::Real;
        return parseReal(t, &number->d) ? 0 : BadCharacter;
    }
    number->kind = SourceValue::Exact;
    return parseExact(t, &number->n, &number->scale);
}

bool floatNeedsBits(double d)
{
    return std::isnan(d) || (d == 0 && std::signbit(d));
}

bool floatFromStored(std::string_view bytes, double *d)
{
    if (bytes.size() != sizeof *d)
        return false;
    std::memcpy(d, bytes.data(), sizeof *d);
    return true;
}

int toColumn(const SourceValue &src, const ColumnDef &c, bool trimTrailing, CellValue *out)
{
    auto asNumber = [&](auto convert) -> int {
        if (src.kind == SourceValue::Bytes)
            return BadCharacter;
        if (src.kind != SourceValue::Text)
            return convert(src);
        SourceValue e;
        if (const int rc = numberFromText(src.text, &e))
            return rc;
        return convert(e);
    };
    switch (c.type) {
    case ColumnType::ByteInt:
    case ColumnType::SmallInt:
    case ColumnType::Integer:
    case ColumnType::BigInt: return asNumber([&](const SourceValue &s) { return toIntegerColumn(s, c, out); });
    case ColumnType::Decimal: return asNumber([&](const SourceValue &s) { return toDecimalColumn(s, c, out); });
    case ColumnType::Float:
        out->kind = CellValue::Real;
        if (src.kind == SourceValue::Real)
            out->d = src.d; // as sent, NaN and -0.0 included
        else if (src.kind == SourceValue::Exact)
            out->d = double(src.n) / double(pow10(src.scale));
        else if (src.kind == SourceValue::Bytes || !parseReal(src.text, &out->d))
            return BadCharacter;
        return 0;
    case ColumnType::Date:
        if (src.kind == SourceValue::Text)
            return dateFromText(src.text, out);
        if (src.kind == SourceValue::Bytes)
            return InvalidDate;
        if (src.kind == SourceValue::Real) {
            if (!std::isfinite(src.d) || src.d != std::trunc(src.d) || std::fabs(src.d) > 1e8)
                return InvalidDate;
            return dateFromInteger(int64_t(src.d), out);
        }
        if (src.scale != 0 || src.n > 100000000 || src.n < -100000000)
            return InvalidDate;
        return dateFromInteger(int64_t(src.n), out);
    case ColumnType::Time:
        return src.kind == SourceValue::Text ? timeFromText(src.text, c.precision, out) : InvalidTime;
    case ColumnType::Timestamp:
        return src.kind == SourceValue::Text ? timestampFromText(src.text, c.precision, out) : InvalidTimestamp;
    case ColumnType::Char:
    case ColumnType::VarChar: return toTextColumn(src, c, trimTrailing, out);
    case ColumnType::Byte:
    case ColumnType::VarByte: return toByteColumn(src, c, out);
    }
    return BadCharacter;
}

void appendKey(const CellValue &v, std::string *key)
{
    key->push_back(char(v.kind));
    switch (v.kind) {
    case CellValue::Null: break;
    case CellValue::Integer: key->append(reinterpret_cast<const char *>(&v.i), sizeof v.i); break;
    case CellValue::Real: key->append(reinterpret_cast<const char *>(&v.d), sizeof v.d); break;
    case CellValue::Text:
    case CellValue::Blob: {
        const uint32_t n = uint32_t(v.s.size());
        key->append(reinterpret_cast<const char *>(&n), sizeof n);
        key->append(v.s);
        break;
    }
    }
}

} // namespace tddb
