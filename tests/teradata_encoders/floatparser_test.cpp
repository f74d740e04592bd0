// The float text parser: each text with its ok flag and the exact bits of its value.
#include "teradata/floatparser.h"

#include <QString>
#include <cstdlib>
#include <string>
#include <bit>
#include <cfloat>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {

constexpr uint64_t kNan = 0xFFF8000000000000ull;
constexpr uint64_t kNull = 0xFFFFFFFFFFFFFFFFull;
constexpr uint64_t kTiny = 0x0010000000000001ull;

uint64_t bits(double d) { return std::bit_cast<uint64_t>(d); }

struct FloatCase
{
    QString text;
    bool ok;
    uint64_t expected = 0;   // bit pattern of the value when ok
};

FloatCase number(const QString &text, double value) { return {text, true, bits(value)}; }
FloatCase pattern(const QString &text, uint64_t b) { return {text, true, b}; }
FloatCase notNumber(const QString &text) { return {text, false}; }

double parse(const QString &text, bool *ok)
{
    return parseFloatText(reinterpret_cast<const char16_t *>(text.utf16()), text.size(), ok);
}

// The same text in the host's byte form at an odd address gives the same result.
double parseLE(const QString &text, bool *ok)
{
    std::vector<uint8_t> bytes(1 + 2 * size_t(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        bytes[1 + 2 * size_t(i)] = uint8_t(text[i].unicode() & 0xFF);
        bytes[2 + 2 * size_t(i)] = uint8_t(text[i].unicode() >> 8);
    }
    return parseFloatTextLE(bytes.data() + 1, text.size(), ok);
}

TEST(ParseFloatText, Texts)
{
    const double inf = std::numeric_limits<double>::infinity();
    const QString zeros310(310, QLatin1Char('0'));
    const QString zeros330(330, QLatin1Char('0'));
    const QString zeros700(700, QLatin1Char('0'));
    volatile double one = 1.0;   // keeps the expected quotients from being folded differently

    const std::vector<FloatCase> cases = {
        // Plain numbers, white space and signs.
        number("0", 0.0),
        number("-0", -0.0),
        number("12", 12.0),
        number("00012", 12.0),
        number("123456789", 123456789.0),
        number(" 3.25", 3.25),
        number(" \t\r\n7", 7.0),
        number("+4.5", 4.5),
        number("-4.5", -4.5),
        number(QStringLiteral("\u00AD2.5"), -2.5),
        notNumber(QStringLiteral("\u00A07")),    // no-break space is not skipped
        notNumber("\v7"),
        notNumber(""),
        notNumber("   "),
        notNumber("-"),
        notNumber("+"),
        notNumber("- 1"),
        // Fractions.
        number("5.", 5.0),
        number(".5", 0.5),
        number("-.25", -0.25),
        notNumber("."),
        notNumber("-."),
        notNumber(".e5"),
        notNumber("1,5"),
        number("1.5,3", 1.5),
        number("12abc", 12.0),
        number("1.5abc", 1.5),
        number("0.000", 0.0),
        number("-0.000", 0.0),
        number("0.0012", 12.0 / 1e4),
        number("00.0012345678901234567890", 12345678901234567.0 / 1e19),
        number("1.000000000000000000009", 1.0),
        // Exponents and saturations.
        number("1.5e2", 150.0),
        number("-2.5E-3", -25.0 / 1e4),
        number("1e", 1.0),
        number("1e+", 1.0),
        number("1e-0005", one / 1e5),
        number("7e0", 7.0),
        number("1e308", 1e308),
        number("1e400", DBL_MAX),
        number("-1e400", -DBL_MAX),
        number("1e1000", DBL_MAX),
        number("1e99999999999999999999999", DBL_MAX),
        number("1e-308", one / 1e308),
        number("1e-320", one / 1e12 / 1e308),
        number("1e-324", one / 1e16 / 1e308),
        pattern("1e-325", kTiny),
        pattern("1e-400", kTiny),
        pattern("1e-99999999999999999999999", kTiny),
        number("-1e-400", -std::bit_cast<double>(kTiny)),
        number("0e400", 0.0),
        number("0e-400", 0.0),
        // Without exponent digits a long fraction scales in two steps, without saturation.
        number("0." + zeros310 + "1", one / 1e3 / 1e308),
        number("0." + zeros310 + "1e0", one / 1e3 / 1e308),
        number("0." + zeros310 + "1e-", one / 1e3 / 1e308),
        pattern("0." + zeros330 + "1e1", kTiny),
        // Beyond 616 fraction positions the scale is clamped to the table: a signed zero.
        number("0." + zeros700 + "1", 0.0),
        number("-0." + zeros700 + "1", -0.0),
        // Integer part without a digit limit.
        number(QString(400, QLatin1Char('9')), inf),
        // Words.
        pattern("nan", kNan),
        pattern("NaN", kNan),
        pattern("-nan", kNan),
        pattern("nan ", kNan),
        pattern("nan5", kNan),
        notNumber("nanx"),
        notNumber("na"),
        number("inf", inf),
        number("INF5", inf),
        number("-inf", -inf),
        number(QStringLiteral("\u00ADinf"), -inf),
        notNumber("Infinity"),
        notNumber("infx"),
        pattern("null", kNull),
        pattern("NULL", kNull),
        pattern("-Null", kNull),
        pattern("null5", kNull),
        notNumber("nullx"),
        notNumber("nul"),
        notNumber("e5"),
        notNumber("abc"),
    };

    for (const FloatCase &c : cases) {
        SCOPED_TRACE(c.text.left(40).toStdString());
        for (auto parser : {parse, parseLE}) {
            bool ok = !c.ok;
            const double value = parser(c.text, &ok);
            EXPECT_EQ(ok, c.ok);
            if (c.ok && ok) {
                EXPECT_EQ(bits(value), c.expected) << value;
            }
        }
    }
}

TEST(ParseFloatText, SeventeenFractionDigitsThenTheExponent)
{
    bool ok = false;
    const double value = parse(QStringLiteral("1.23456789012345678901e2"), &ok);
    ASSERT_TRUE(ok);
    // m accumulates 1 and 17 fraction digits, then one division by 10^15.
    double m = 0.0;
    for (char c : std::string("123456789012345678"))
        m = m * 10.0 + (c - '0');
    EXPECT_EQ(bits(value), bits(m / 1e15));
    EXPECT_NEAR(value, 123.456789012345678, 1e-12);
}

TEST(ParseFloatText, PowerTableHoldsTheCorrectlyRoundedPowers)
{
    const double *table = floatPowerTable();
    for (int k = 0; k <= floatPowerTableMax; ++k) {
        const std::string literal = "1e" + std::to_string(k);
        EXPECT_EQ(table[k], std::strtod(literal.c_str(), nullptr)) << k;
    }
}

} // namespace
