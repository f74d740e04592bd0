// The float rule's short-decimal path against std::from_chars, which decides every other text: the
// same double, bit for bit, for decimals on both sides of the path's limits (15 significant digits, 22
// after the point), and the same verdict for texts near its form that it must leave alone.
#include "standins/host/csvvaluerules.h"

#include <charconv>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>

namespace {

uint64_t bitsOf(double v)
{
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// What the rule said before the short-decimal path: from_chars alone (after the rule's own sign check).
CsvFloatVerdict byFromChars(const std::string &text, double *value)
{
    const char *s = text.data();
    const char *e = s + text.size();
    if (s < e && *s == '+')
        ++s;
    const std::from_chars_result r = std::from_chars(s, e, *value);
    if (r.ptr != e || s == e)
        return CsvFloatVerdict::NotANumber;
    if (r.ec == std::errc::result_out_of_range)
        return CsvFloatVerdict::OutOfRange;
    return r.ec == std::errc() ? CsvFloatVerdict::Number : CsvFloatVerdict::NotANumber;
}

void expectAsFromChars(const std::string &text)
{
    double got = 0, want = 0;
    const CsvFloatVerdict a = csvFloatValue(text.data(), text.data() + text.size(), &got);
    const CsvFloatVerdict b = byFromChars(text, &want);
    ASSERT_EQ(int(a), int(b)) << text;
    if (a == CsvFloatVerdict::Number) {
        ASSERT_EQ(bitsOf(got), bitsOf(want)) << text;
    }
}

} // namespace

TEST(CsvFloatShortDecimal, GivesFromCharsDoubleBitForBit)
{
    for (const char *text : {"0", "-0", "0.0", "-0.0", "1.5", "12345.67", "999999999999999", "9999999999999999",
                             "0.1", "0.3", "2.675", "1.0000000000000002", "123456789012345.6", "0.0000000000000000000001",
                             "0.00000000000000000000001", "1.", ".5", "-.5", "-", "1.2.3", "1e5", "1,5", "١٢", "+1.25",
                             "00000000000000012.5", "4503599627370497.5", "9007199254740993"})
        expectAsFromChars(text);
    std::mt19937_64 random(27);
    for (int i = 0; i < 200000; ++i) {
        const int whole = 1 + int(random() % 17), fraction = int(random() % 25);
        std::string text = (random() & 1) ? "-" : "";
        for (int d = 0; d < whole; ++d)
            text += char('0' + random() % 10);
        if (fraction > 0) {
            text += '.';
            for (int d = 0; d < fraction; ++d)
                text += char('0' + random() % 10);
        }
        expectAsFromChars(text);
    }
}
