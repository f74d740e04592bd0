// The float text parser against a slow model written from its contract: the grammar read one piece at a
// time into strings, the value computed in the documented order of operations (digits accumulated,
// sign applied, one scaling by a power of ten or two divisions, saturation at the largest finite double
// and at the smallest value for huge negative exponents). Where that order gives the correctly rounded
// result anyway (at most 15 significant digits and a power of ten up to 22), the parser must also agree
// with the C library's strtod. The two input forms (units, stored bytes at an odd address) must agree.
#include "teradata/floatparser.h"
#include "tests/fuzz/fuzzsupport.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

namespace {

struct Model
{
    bool ok = false;
    double value = 0.0;
    bool exactCase = false;    // the text is a number strtod rounds the same way
    std::string canonical;     // that number in strtod's syntax
};

bool digit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool asciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
char16_t lower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

double power10(int n)
{
    // Correctly rounded by the C library, independently of the parser's own table.
    return std::strtod(("1e" + std::to_string(n)).c_str(), nullptr);
}

Model model(const std::u16string &t)
{
    Model r;
    size_t i = 0;
    while (i < t.size() && (t[i] == u' ' || t[i] == u'\t' || t[i] == u'\r' || t[i] == u'\n'))
        ++i;
    if (i == t.size())
        return r;
    double sign = 1.0;
    if (t[i] == u'+') {
        ++i;
    } else if (t[i] == u'-' || t[i] == u'\u00AD') {
        sign = -1.0;
        ++i;
    }
    if (i == t.size())
        return r;

    // The words, when the text does not start with a digit or a point.
    if (!digit(t[i]) && t[i] != u'.') {
        auto word = [&](const char *w) {
            const size_t n = std::strlen(w);
            if (t.size() - i < n)
                return false;
            for (size_t k = 0; k < n; ++k)
                if (lower(t[i + k]) != char16_t(w[k]))
                    return false;
            return true;
        };
        auto endsThere = [&](size_t n) { return i + n >= t.size() || !asciiLetter(t[i + n]); };
        if (word("nan")) {
            r.ok = endsThere(3);
            r.value = std::bit_cast<double>(0xFFF8000000000000ull);
        } else if (word("inf")) {
            r.ok = endsThere(3);
            r.value = sign * std::numeric_limits<double>::infinity();
        } else if (word("null")) {
            r.ok = endsThere(4);
            r.value = std::bit_cast<double>(0xFFFFFFFFFFFFFFFFull);
        }
        return r;
    }

    std::string integer, fraction, exponent;
    while (i < t.size() && digit(t[i]))
        integer += char(t[i++]);
    if (!integer.empty() && i == t.size()) {
        // Digits alone: no scaling at all.
        double m = 0.0;
        for (char c : integer)
            m = m * 10.0 + (c - '0');
        r.ok = true;
        r.value = m * sign;
        r.exactCase = integer.size() <= 15;
        r.canonical = (sign < 0 ? "-" : "") + integer;
        return r;
    }
    if (!integer.empty() && t[i] == u',')
        return r;   // a decimal comma
    bool point = false;
    if (i < t.size() && t[i] == u'.') {
        point = true;
        ++i;
        while (i < t.size() && digit(t[i]))
            fraction += char(t[i++]);
    }
    if (integer.empty() && fraction.empty())
        return r;
    if (point && integer.empty() == false && fraction.empty() && i == t.size()) {
        double m = 0.0;
        for (char c : integer)
            m = m * 10.0 + (c - '0');
        r.ok = true;
        r.value = m * sign;
        return r;
    }
    bool negativeExponent = false;
    if (i < t.size() && (t[i] == u'e' || t[i] == u'E')) {
        ++i;
        if (i < t.size() && (t[i] == u'-' || t[i] == u'+'))
            negativeExponent = t[i++] == u'-';
        while (i < t.size() && digit(t[i]))
            exponent += char(t[i++]);
    }
    r.ok = true;

    // The mantissa: every integer digit, then fraction digits; leading zeros of the fraction of a zero
    // integer part only shift the point, and at most 17 further fraction digits count.
    double m = 0.0;
    for (char c : integer)
        m = m * 10.0 + (c - '0');
    bool allZero = true;
    for (char c : integer)
        allZero = allZero && c == '0';
    long long shift = 0;
    size_t k = 0;
    std::string taken;
    if (allZero)
        while (k < fraction.size() && fraction[k] == '0')
            ++k, ++shift;
    for (; k < fraction.size() && taken.size() < 17; ++k)
        taken += fraction[k];
    for (char c : taken)
        m = m * 10.0 + (c - '0');
    shift += (long long)taken.size();

    bool exponentDigits = false;
    long long e = 0;
    for (char c : exponent) {
        if (c != '0')
            exponentDigits = true;
        if (e < 1000000000000LL)
            e = e * 10 + (c - '0');
    }
    const long long p = (negativeExponent ? -e : e) - shift;
    if (m == 0.0) {
        r.value = 0.0;
        return r;
    }
    const double M = m * sign;
    if (p >= 0)
        r.value = p <= 308 ? M * power10(int(p)) : sign * DBL_MAX;
    else if (-p <= 308)
        r.value = M / power10(int(-p));
    else if (-p <= 324 || !exponentDigits)
        r.value = M / power10(int(std::min<long long>(-p - 308, 308))) / power10(308);
    else
        r.value = sign * std::bit_cast<double>(0x0010000000000001ull);

    // strtod agrees when the mantissa is exact and the power of ten too.
    std::string digits = integer + taken;
    while (digits.size() > 1 && digits[0] == '0')
        digits.erase(0, 1);
    if (digits.size() <= 15 && p >= -22 && p <= 22) {
        r.exactCase = true;
        r.canonical = (sign < 0 ? "-" : "") + digits + "e" + std::to_string(p);
    }
    return r;
}

bool same(double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
    return a == b;   // the sign of a zero aside
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The input as text, each byte one code unit (a leading 0xFF byte: pairs of bytes as units).
    std::u16string text;
    if (size > 0 && data[0] == 0xFF) {
        for (size_t i = 1; i + 1 < size; i += 2)
            text += char16_t(data[i] | (data[i + 1] << 8));
    } else {
        for (size_t i = 0; i < size; ++i)
            text += char16_t(data[i]);
    }
    std::unique_ptr<char16_t[]> units(new char16_t[text.size() + 1]);
    std::memcpy(units.get(), text.data(), text.size() * 2);
    bool ok = true;
    const double got = parseFloatText(units.get(), qsizetype(text.size()), &ok);

    std::unique_ptr<uint8_t[]> bytes(new uint8_t[2 * text.size() + 1]);
    std::memcpy(bytes.get() + 1, text.data(), text.size() * 2);
    bool okLE = !ok;
    const double gotLE = parseFloatTextLE(bytes.get() + 1, qsizetype(text.size()), &okLE);
    fuzz::check(ok == okLE && (!ok || std::bit_cast<uint64_t>(got) == std::bit_cast<uint64_t>(gotLE)),
                "both input forms give the same result");

    const Model expected = model(text);
    const QString shown(reinterpret_cast<const QChar *>(text.data()), qsizetype(text.size()));
    fuzz::check(ok == expected.ok, "the parser and the model agree on what is a number", shown);
    if (!ok)
        return 0;
    fuzz::check(same(got, expected.value), "the parser and the model agree on the value",
                QStringLiteral("%1: parser %2, model %3").arg(shown).arg(got, 0, 'g', 17).arg(expected.value, 0, 'g', 17));
    if (expected.exactCase) {
        const double library = std::strtod(expected.canonical.c_str(), nullptr);
        fuzz::check(same(got, library), "an exactly scaled number is correctly rounded",
                    QStringLiteral("%1: parser %2, strtod %3").arg(shown).arg(got, 0, 'g', 17).arg(library, 0, 'g', 17));
    }
    return 0;
}
