// The `fastload` stand-in's conversion of a record's text field into a numeric column (DECIMAL(p,s) and
// the four integer types), against a model that works on the digits as text: the value rounded half
// away from zero to the column's scale (integers: the fraction cut off), refused as a numeric overflow
// beyond the column's range or beyond 38 significant digits in the text, and written with exactly the
// column's number of decimals. A text with an exponent ("[+-]digits[.digits](e|E)[+-]digits", blanks
// around) is a double: the model takes the C library's reading of it, writes out its exact decimal
// expansion and applies the same rules to those digits (the 38-digit limit aside); a value that lies
// within a rounding error of a half is accepted rounded either way.
#include "tests/fuzz/fuzzsupport.h"
#include "standins/fastload/recordfields.h"
#include "standins/tddb/tderror.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

struct Parsed
{
    bool ok = false;   // the text is [+-]digits[.digits] with blanks around, or blank
    bool negative = false;
    std::string integer, fraction;
    int significant = 0;   // digits that count toward the 38 (leading zeros of the integer part do not)
};

Parsed parse(const std::string &text)
{
    Parsed p;
    size_t b = text.find_first_not_of(' '), e = text.find_last_not_of(' ');
    if (b == std::string::npos) {
        p.ok = true;
        return p;
    }
    std::string t = text.substr(b, e - b + 1);
    size_t i = 0;
    if (t[0] == '+' || t[0] == '-')
        p.negative = t[i++] == '-';
    bool point = false, any = false;
    for (; i < t.size(); ++i) {
        const char c = t[i];
        if (c == '.' && !point) {
            point = true;
        } else if (c >= '0' && c <= '9') {
            any = true;
            (point ? p.fraction : p.integer) += c;
        } else {
            return p;
        }
    }
    p.ok = any;
    const size_t firstNonZero = p.integer.find_first_not_of('0');
    p.integer = firstNonZero == std::string::npos ? std::string() : p.integer.substr(firstNonZero);
    p.significant = int(p.integer.size() + p.fraction.size());
    return p;
}

// Adds one to a string of decimal digits.
std::string increment(std::string d)
{
    for (size_t k = d.size(); k-- > 0;) {
        if (d[k] != '9') {
            ++d[k];
            return d;
        }
        d[k] = '0';
    }
    return '1' + d;
}

std::string stripped(const std::string &d)
{
    const size_t k = d.find_first_not_of('0');
    return k == std::string::npos ? std::string() : d.substr(k);
}

// A decimal number with an exponent, blanks around: [+-]digits[.digits] or [+-].digits, then e or E,
// an optional sign and at least one digit. Nothing else (no hexadecimal, no inf or nan).
bool isExponentNumber(const std::string &text)
{
    size_t b = text.find_first_not_of(' '), e = text.find_last_not_of(' ');
    if (b == std::string::npos)
        return false;
    const std::string t = text.substr(b, e - b + 1);
    size_t i = 0;
    if (t[i] == '+' || t[i] == '-')
        ++i;
    size_t mantissaDigits = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9')
        ++i, ++mantissaDigits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9')
            ++i, ++mantissaDigits;
    }
    if (mantissaDigits == 0 || i >= t.size() || (t[i] != 'e' && t[i] != 'E'))
        return false;
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        ++i;
    size_t exponentDigits = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9')
        ++i, ++exponentDigits;
    return exponentDigits > 0 && i == t.size();
}

// The exact decimal expansion of a finite double ("-0.000123..."), every digit of it.
std::string exactDecimal(double d)
{
    std::string out(1600, '\0');
    const int n = std::snprintf(out.data(), out.size(), "%.1100f", d);
    out.resize(size_t(n));
    const size_t last = out.find_last_not_of('0');
    out.resize(out[last] == '.' ? last : last + 1);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4)
        return 0;
    const tddb::ColumnType kinds[] = {tddb::ColumnType::Decimal, tddb::ColumnType::ByteInt, tddb::ColumnType::SmallInt,
                                      tddb::ColumnType::Integer, tddb::ColumnType::BigInt};
    tddb::ColumnDef column;
    column.name = QStringLiteral("c");
    column.type = kinds[data[0] % 5];
    column.precision = 1 + data[1] % 38;
    column.scale = data[2] % (column.precision + 1);
    const std::string text(reinterpret_cast<const char *>(data) + 3, size - 3);
    if (text.find('\0') != std::string::npos)
        return 0;
    const bool exponent = text.find_first_of("eE") != std::string::npos;

    FieldDef field;
    field.name = QStringLiteral("f");
    field.type = FieldType::Char;
    field.length = int(text.size());
    CellValue value;
    const int rc = convertField(field, reinterpret_cast<const unsigned char *>(text.data()), int(text.size()), column,
                                false, &value);

    Parsed p;
    double real = 0;   // the double a text with an exponent stands for
    if (exponent) {
        if (!isExponentNumber(text)) {
            fuzz::check(rc != 0, "a text with an exponent that is no number is refused", QString::fromStdString(text));
            return 0;
        }
        std::setlocale(LC_NUMERIC, "C");
        errno = 0;
        const double d = std::strtod(text.c_str(), nullptr);
        real = d;
        // Below the normal doubles either reading is fair (the stand-in may keep the denormal or
        // refuse it); beyond the range either way (infinity, or underflow to zero) it refuses.
        if (errno == ERANGE && d != 0 && std::isfinite(d))
            return 0;
        if (!std::isfinite(d) || errno == ERANGE) {
            fuzz::check(rc != 0, "a number beyond the range of a double is refused", QString::fromStdString(text));
            return 0;
        }
        p = parse(exactDecimal(d));
        p.significant = 0;   // a double is not held to the 38 digits of a text
    } else {
        p = parse(text);
    }
    if (!p.ok) {
        fuzz::check(rc != 0, "a text that is no number is refused");
        return 0;
    }
    if (p.significant > 38) {
        fuzz::check(rc == tddb::NumericOverflow, "more than 38 digits is a numeric overflow");
        return 0;
    }

    if (column.type == tddb::ColumnType::Decimal) {
        const int s = column.scale;
        std::string digits;
        if (int(p.fraction.size()) <= s) {
            digits = p.integer + p.fraction + std::string(size_t(s) - p.fraction.size(), '0');
        } else {
            digits = p.integer + p.fraction.substr(0, size_t(s));
            if (p.fraction[size_t(s)] >= '5')
                digits = increment(digits.empty() ? std::string("0") : digits);
        }
        digits = stripped(digits);
        const bool overflow = int(digits.size()) > column.precision;
        if (exponent) {
            // A double is held to its own precision, not to the digits of its exact expansion.
            const long double unit = std::pow(10.0L, -s);
            // Rounded to the scale, the value is at most half a unit from the double, give or take the
            // precision of the arithmetic.
            const long double tolerance = unit / 2 + std::fabs(static_cast<long double>(real)) * std::ldexp(1.0L, -48);
            const long double limit = std::pow(10.0L, column.precision - s);
            const long double model = std::fabs(static_cast<long double>(real));
            if (rc == tddb::NumericOverflow) {
                fuzz::check(model + tolerance >= limit - unit / 2, "only a double beyond DECIMAL(p,s) overflows",
                            QStringLiteral("DECIMAL(%1,%2) from '%3'").arg(column.precision).arg(s).arg(QString::fromStdString(text)));
                return 0;
            }
            const size_t point = value.s.find('.');
            const bool decimals = s == 0 ? point == std::string::npos : point != std::string::npos && int(value.s.size() - point - 1) == s;
            const long double stored = std::strtold(value.s.c_str(), nullptr);
            fuzz::check(rc == 0 && value.kind == CellValue::Text && decimals && !overflow
                            ? std::fabs(stored - static_cast<long double>(real)) <= tolerance
                            : rc == 0 && model + tolerance >= limit - unit / 2,
                        "a DECIMAL from a double is the double rounded to the column's scale",
                        QStringLiteral("DECIMAL(%1,%2) from '%3': rc %4, '%5'")
                            .arg(column.precision).arg(s).arg(QString::fromStdString(text)).arg(rc)
                            .arg(QString::fromStdString(value.s)));
            return 0;
        }
        if (overflow) {
            fuzz::check(rc == tddb::NumericOverflow, "a value beyond DECIMAL(p,s) is a numeric overflow",
                        QString::fromStdString(text) + QStringLiteral(" -> ") + QString::fromStdString(value.s));
            return 0;
        }
        std::string expected = digits;
        while (int(expected.size()) <= s)
            expected.insert(expected.begin(), '0');
        if (s > 0)
            expected.insert(expected.end() - s, '.');
        if (p.negative && !digits.empty())
            expected.insert(expected.begin(), '-');
        fuzz::check(rc == 0 && value.kind == CellValue::Text && value.s == expected,
                    "a DECIMAL is stored as the model's digits",
                    QStringLiteral("DECIMAL(%1,%2) from '%3': rc %4, '%5', model '%6'")
                        .arg(column.precision).arg(s).arg(QString::fromStdString(text)).arg(rc)
                        .arg(QString::fromStdString(value.s), QString::fromStdString(expected)));
        return 0;
    }

    // Integer columns: the fraction is cut off.
    const std::string magnitude = stripped(p.integer);
    if (magnitude.size() > 19) {
        fuzz::check(rc == tddb::NumericOverflow, "an integer of more than 19 digits is a numeric overflow",
                    QString::fromStdString(text));
        return 0;
    }
    __int128 v = 0;
    for (char c : magnitude)
        v = v * 10 + (c - '0');
    if (p.negative)
        v = -v;
    __int128 lo = INT64_MIN, hi = INT64_MAX;
    if (column.type == tddb::ColumnType::ByteInt)
        lo = -128, hi = 127;
    else if (column.type == tddb::ColumnType::SmallInt)
        lo = -32768, hi = 32767;
    else if (column.type == tddb::ColumnType::Integer)
        lo = INT32_MIN, hi = INT32_MAX;
    if (v < lo || v > hi) {
        fuzz::check(rc == tddb::NumericOverflow, "an integer out of the column's range is a numeric overflow",
                    QString::fromStdString(text));
        return 0;
    }
    fuzz::check(rc == 0 && value.kind == CellValue::Integer && __int128(value.i) == v,
                "an integer column holds the text's integer part", QString::fromStdString(text));
    return 0;
}
