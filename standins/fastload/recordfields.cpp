#include "recordfields.h"

#include <QLocale>
#include <QRegularExpression>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

using tddb::ColumnDef;
using tddb::ColumnType;

namespace {

using int128 = __int128;

constexpr int untranslatableCharacter = 6706;

int128 pow10(int n)
{
    int128 v = 1;
    for (int i = 0; i < n; ++i)
        v *= 10;
    return v;
}

int decimalBytes(int precision)
{
    if (precision <= 2)
        return 1;
    if (precision <= 4)
        return 2;
    if (precision <= 9)
        return 4;
    return 8; // up to 18 digits; DEFINE refuses more
}

template<typename T>
T readLe(const unsigned char *p)
{
    T v;
    std::memcpy(&v, p, sizeof v); // the records are little-endian, as this machine
    return v;
}

// A source value before it meets the column: an exact decimal n / 10^scale, a double, or text.
struct Source
{
    enum Kind { Exact, Real, Text } kind = Exact;
    int128 n = 0;
    int scale = 0;
    double d = 0;
    std::string_view text;
};

std::string exactText(int128 n, int scale)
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

std::string_view trimSpaces(std::string_view t)
{
    while (!t.empty() && t.front() == ' ')
        t.remove_prefix(1);
    while (!t.empty() && t.back() == ' ')
        t.remove_suffix(1);
    return t;
}

// "[+-]digits[.digits]" (blanks around allowed); blank text is 0, as Teradata converts it.
// Returns 0, 2679 (not a number) or 2616 (more than 38 digits).
int parseExact(std::string_view t, int128 *n, int *scale)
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
            return tddb::BadCharacter;
        any = true;
        if (digits == 0 && c == '0' && !point)
            continue; // leading zeros do not count
        if (++digits > 38)
            return tddb::NumericOverflow;
        *n = *n * 10 + (c - '0');
        if (point)
            ++*scale;
    }
    if (!any)
        return tddb::BadCharacter;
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
    if (t.front() == '+')
        t.remove_prefix(1);
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), *d);
    return ec == std::errc() && end == t.data() + t.size() && std::isfinite(*d);
}

// Rescales n/10^from to `to` decimals, rounding half away from zero.
int128 rescale(int128 n, int from, int to)
{
    if (to >= from)
        return n * pow10(to - from);
    const int128 p = pow10(from - to);
    int128 q = n / p;
    const int128 r = n % p;
    if ((r < 0 ? -r : r) * 2 >= p)
        q += n < 0 ? -1 : 1;
    return q;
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
        return tddb::InvalidDate;
    char buf[16];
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
        return tddb::InvalidDate;
    return dateText(int(y), int(m), int(d), out);
}

// "YYYY-MM-DD" or "YYYY/MM/DD".
int dateFromText(std::string_view t, CellValue *out)
{
    t = trimSpaces(t);
    if (t.size() != 10 || (t[4] != '-' && t[4] != '/') || t[7] != t[4])
        return tddb::InvalidDate;
    auto num = [&](size_t b, size_t n, int *v) {
        const auto [end, ec] = std::from_chars(t.data() + b, t.data() + b + n, *v);
        return ec == std::errc() && end == t.data() + b + n;
    };
    int y, m, d;
    if (!num(0, 4, &y) || !num(5, 2, &m) || !num(8, 2, &d))
        return tddb::InvalidDate;
    return dateText(y, m, d, out);
}

// Counts the characters of UTF-8 text; -1 when it is not valid UTF-8.
int64_t utf8Characters(std::string_view t)
{
    int64_t n = 0;
    for (size_t i = 0; i < t.size();) {
        const unsigned char c = static_cast<unsigned char>(t[i]);
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > t.size())
            return -1;
        for (size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(t[i + k]) >> 6) != 2)
                return -1;
        i += len;
        ++n;
    }
    return n;
}

// Cuts `t` to `chars` characters when what is cut is only blanks (Teradata pads and drops pad blanks
// freely); 3996 when real characters would be lost, 6706 for invalid UTF-8.
int fitText(std::string_view t, int chars, bool dropTrailingBlanks, CellValue *out)
{
    std::string_view kept = t;
    if (dropTrailingBlanks)
        while (!kept.empty() && kept.back() == ' ')
            kept.remove_suffix(1);
    const int64_t n = utf8Characters(kept);
    if (n < 0)
        return untranslatableCharacter;
    if (n > chars) {
        std::string_view core = kept;
        while (!core.empty() && core.back() == ' ')
            core.remove_suffix(1);
        if (utf8Characters(core) > chars)
            return tddb::RightTruncation;
        kept = core; // only pad blanks went beyond the width
        while (utf8Characters(kept) < chars && kept.size() < t.size() && t[kept.size()] == ' ')
            kept = t.substr(0, kept.size() + 1);
    }
    out->kind = CellValue::Text;
    out->s.assign(kept.data(), kept.size());
    return 0;
}

int toIntegerColumn(const Source &src, const ColumnDef &c, CellValue *out)
{
    int64_t lo = std::numeric_limits<int64_t>::min(), hi = std::numeric_limits<int64_t>::max();
    switch (c.type) {
    case ColumnType::ByteInt: lo = -128; hi = 127; break;
    case ColumnType::SmallInt: lo = -32768; hi = 32767; break;
    case ColumnType::Integer: lo = std::numeric_limits<int32_t>::min(); hi = std::numeric_limits<int32_t>::max(); break;
    default: break;
    }
    int128 v = 0;
    if (src.kind == Source::Real) {
        if (!std::isfinite(src.d) || src.d <= double(lo) - 1.0 || src.d >= double(hi) + 1.0)
            return tddb::NumericOverflow;
        v = static_cast<int128>(std::trunc(src.d));
    } else {
        v = src.n / pow10(src.scale); // Teradata truncates the fraction
    }
    if (v < lo || v > hi)
        return tddb::NumericOverflow;
    out->kind = CellValue::Integer;
    out->i = static_cast<int64_t>(v);
    return 0;
}

int toDecimalColumn(const Source &src, const ColumnDef &c, CellValue *out)
{
    int128 v = 0;
    if (src.kind == Source::Real) {
        if (!std::isfinite(src.d))
            return tddb::NumericOverflow;
        const long double scaled = std::round(static_cast<long double>(src.d) * static_cast<long double>(pow10(c.scale)));
        if (std::fabs(scaled) >= 1e38L)
            return tddb::NumericOverflow;
        v = static_cast<int128>(scaled);
    } else {
        if (c.scale - src.scale > 38)
            return tddb::NumericOverflow;
        v = rescale(src.n, src.scale, c.scale);
    }
    if ((v < 0 ? -v : v) >= pow10(c.precision))
        return tddb::NumericOverflow;
    out->kind = CellValue::Text;
    out->s = exactText(v, c.scale);
    return 0;
}

// A text field read as a number for a numeric column: exact unless it carries an exponent. 0, or the
// error code of a text that is no number.
int numberFromText(std::string_view text, Source *number)
{
    const std::string_view t = trimSpaces(text);
    if (t.find_first_of("eE") != std::string_view::npos) {
        number->kind = Source::Real;
        return parseReal(t, &number->d) ? 0 : tddb::BadCharacter;
    }
    number->kind = Source::Exact;
    return parseExact(t, &number->n, &number->scale);
}

int toColumn(const Source &src, const ColumnDef &c, bool trimTrailing, CellValue *out)
{
    switch (c.type) {
    case ColumnType::ByteInt:
    case ColumnType::SmallInt:
    case ColumnType::Integer:
    case ColumnType::BigInt: {
        if (src.kind != Source::Text)
            return toIntegerColumn(src, c, out);
        Source e;
        if (const int rc = numberFromText(src.text, &e))
            return rc;
        return toIntegerColumn(e, c, out);
    }
    case ColumnType::Float:
        out->kind = CellValue::Real;
        if (src.kind == Source::Real)
            out->d = src.d;
        else if (src.kind == Source::Exact)
            out->d = double(src.n) / double(pow10(src.scale));
        else if (!parseReal(src.text, &out->d))
            return tddb::BadCharacter;
        return 0;
    case ColumnType::Decimal: {
        if (src.kind != Source::Text)
            return toDecimalColumn(src, c, out);
        Source e;
        if (const int rc = numberFromText(src.text, &e))
            return rc;
        return toDecimalColumn(e, c, out);
    }
    case ColumnType::Date:
        if (src.kind == Source::Text)
            return dateFromText(src.text, out);
        if (src.kind == Source::Real) {
            if (!std::isfinite(src.d) || src.d != std::trunc(src.d) || std::fabs(src.d) > 1e8)
                return tddb::InvalidDate;
            return dateFromInteger(int64_t(src.d), out);
        }
        if (src.scale != 0 || src.n > 100000000 || src.n < -100000000)
            return tddb::InvalidDate;
        return dateFromInteger(int64_t(src.n), out);
    case ColumnType::Char:
    case ColumnType::VarChar: {
        if (src.kind == Source::Text)
            return fitText(src.text, c.length, c.type == ColumnType::Char || trimTrailing, out);
        std::string text;
        if (src.kind == Source::Exact) {
            text = exactText(src.n, src.scale);
        } else {
            text = QString::number(src.d, 'g', QLocale::FloatingPointShortest).toStdString();
        }
        return fitText(text, c.length, true, out);
    }
    case ColumnType::VarByte:
        if (src.kind != Source::Text)
            return tddb::BadCharacter;
        if (int(src.text.size()) > c.length)
            return tddb::RightTruncation;
        out->kind = CellValue::Blob;
        out->s.assign(src.text.data(), src.text.size());
        return 0;
    }
    return tddb::BadCharacter;
}

} // namespace

int FieldDef::size() const
{
    switch (type) {
    case FieldType::ByteInt: return 1;
    case FieldType::SmallInt: return 2;
    case FieldType::Integer: return 4;
    case FieldType::BigInt: return 8;
    case FieldType::Float: return 8;
    case FieldType::Char: return length;
    case FieldType::VarChar:
    case FieldType::VarByte: return 2 + length;
    case FieldType::Decimal: return decimalBytes(precision);
    case FieldType::Date: return 4;
    }
    return 0;
}

QString FieldDef::typeText() const
{
    switch (type) {
    case FieldType::ByteInt: return QStringLiteral("BYTEINT");
    case FieldType::SmallInt: return QStringLiteral("SMALLINT");
    case FieldType::Integer: return QStringLiteral("INTEGER");
    case FieldType::BigInt: return QStringLiteral("BIGINT");
    case FieldType::Float: return QStringLiteral("FLOAT");
    case FieldType::Char: return QStringLiteral("CHAR(%1)").arg(length);
    case FieldType::VarChar: return QStringLiteral("VARCHAR(%1)").arg(length);
    case FieldType::VarByte: return QStringLiteral("VARBYTE(%1)").arg(length);
    case FieldType::Decimal: return QStringLiteral("DECIMAL(%1,%2)").arg(precision).arg(scale);
    case FieldType::Date: return QStringLiteral("DATE");
    }
    return QString();
}

bool parseFieldType(const QString &text, FieldDef *field, QString *why)
{
    static const QRegularExpression re(
        QStringLiteral("^\\s*([A-Za-z]+)\\s*(?:\\(\\s*(\\d+)\\s*(?:,\\s*(\\d+)\\s*)?\\))?\\s*$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch()) {
        *why = QStringLiteral("'%1' is not a field type").arg(text.trimmed());
        return true;
    }
    const QString word = m.captured(1).toUpper();
    const bool hasLen = !m.captured(2).isEmpty();
    const int len = m.captured(2).toInt();
    const bool hasScale = !m.captured(3).isEmpty();
    FieldDef f = *field;
    auto noArgs = [&](FieldType t) {
        f.type = t;
        return !hasLen;
    };
    bool ok = true;
    if (word == QLatin1String("BYTEINT"))
        ok = noArgs(FieldType::ByteInt);
    else if (word == QLatin1String("SMALLINT"))
        ok = noArgs(FieldType::SmallInt);
    else if (word == QLatin1String("INTEGER") || word == QLatin1String("INT"))
        ok = noArgs(FieldType::Integer);
    else if (word == QLatin1String("BIGINT"))
        ok = noArgs(FieldType::BigInt);
    else if (word == QLatin1String("FLOAT"))
        ok = noArgs(FieldType::Float);
    else if (word == QLatin1String("DATE"))
        ok = noArgs(FieldType::Date);
    else if (word == QLatin1String("CHAR") || word == QLatin1String("CHARACTER")) {
        f.type = FieldType::Char;
        f.length = hasLen ? len : 1;
        ok = !hasScale && f.length >= 1 && f.length <= 64000;
    } else if (word == QLatin1String("VARCHAR") || word == QLatin1String("VARBYTE")) {
        f.type = word == QLatin1String("VARCHAR") ? FieldType::VarChar : FieldType::VarByte;
        f.length = len;
        ok = hasLen && !hasScale && len >= 1 && len <= 64000;
    } else if (word == QLatin1String("DECIMAL") || word == QLatin1String("DEC")) {
        f.type = FieldType::Decimal;
        f.precision = hasLen ? len : 5;
        f.scale = hasScale ? m.captured(3).toInt() : 0;
        ok = f.precision >= 1 && f.precision <= 18 && f.scale <= f.precision;
    } else {
        *why = QStringLiteral("'%1' is not a field type this FastLoad knows").arg(word);
        return true;
    }
    if (!ok) {
        *why = QStringLiteral("bad length or precision in '%1'").arg(text.trimmed());
        return true;
    }
    *field = f;
    return false;
}

FieldDef fieldForColumn(const ColumnDef &c)
{
    FieldDef f;
    f.name = c.name;
    switch (c.type) {
    case ColumnType::ByteInt: f.type = FieldType::ByteInt; break;
    case ColumnType::SmallInt: f.type = FieldType::SmallInt; break;
    case ColumnType::Integer: f.type = FieldType::Integer; break;
    case ColumnType::BigInt: f.type = FieldType::BigInt; break;
    case ColumnType::Float: f.type = FieldType::Float; break;
    case ColumnType::Char: f.type = FieldType::Char; f.length = c.length; break;
    case ColumnType::VarChar: f.type = FieldType::VarChar; f.length = c.length; break;
    case ColumnType::VarByte: f.type = FieldType::VarByte; f.length = c.length; break;
    case ColumnType::Decimal:
        f.type = FieldType::Decimal;
        f.precision = c.precision;
        f.scale = c.scale;
        f.length = c.precision + 2;
        break;
    case ColumnType::Date: f.type = FieldType::Date; f.length = 10; break;
    }
    return f;
}

int convertField(const FieldDef &field, const unsigned char *b, int size, const ColumnDef &column, bool trimTrailing,
                 CellValue *out)
{
    Source src;
    switch (field.type) {
    case FieldType::ByteInt: src.n = readLe<int8_t>(b); break;
    case FieldType::SmallInt: src.n = readLe<int16_t>(b); break;
    case FieldType::Integer: src.n = readLe<int32_t>(b); break;
    case FieldType::BigInt: src.n = readLe<int64_t>(b); break;
    case FieldType::Float:
        src.kind = Source::Real;
        src.d = readLe<double>(b);
        break;
    case FieldType::Decimal:
        src.scale = field.scale;
        switch (size) {
        case 1: src.n = readLe<int8_t>(b); break;
        case 2: src.n = readLe<int16_t>(b); break;
        case 4: src.n = readLe<int32_t>(b); break;
        default: src.n = readLe<int64_t>(b); break;
        }
        break;
    case FieldType::Date: {
        if (column.type == ColumnType::Date)
            return dateFromInteger(readLe<int32_t>(b), out);
        src.n = readLe<int32_t>(b);
        break;
    }
    case FieldType::Char:
    case FieldType::VarChar:
    case FieldType::VarByte: {
        std::string_view t(reinterpret_cast<const char *>(b), size_t(size));
        if (trimTrailing && field.type != FieldType::VarByte)
            while (!t.empty() && t.back() == ' ')
                t.remove_suffix(1);
        src.kind = Source::Text;
        src.text = t;
        break;
    }
    }
    return toColumn(src, column, trimTrailing, out);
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
