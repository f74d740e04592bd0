// The encoders against the record field forms: bytes of the field and the indicator bit, the
// advance of writePos, the row status and warning of a rejection, and nothing written outside.
#include "encoderprobe.h"
#include "tests/support/numbertextrule.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <limits>
#include <optional>

using namespace probe;

namespace {

struct Case
{
    const char *label;
    ColumnEncoder encoder;
    int width;                 // field width (CHAR width for the text encoders)
    Bytes value;               // host stored form
    int castChar = 0;
    int castFloat = 0;
    bool rejected = false;
    int32_t status = 0;        // rowStatus after a rejection
    bool missing = false;      // indicator bit expected
    Bytes field = {};          // expected field bytes (kUntouched where the encoder must not write)
    const char *warning = nullptr;   // expected warning text of a rejection
};

Bytes untouched(size_t n) { return Bytes(n, kUntouched); }

Bytes concat(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes spaces(size_t n) { return Bytes(n, ' '); }

QString utf16(std::initializer_list<char16_t> units)
{
    return QString(reinterpret_cast<const QChar *>(std::data(units)), qsizetype(units.size()));
}

class EncoderTest : public ::testing::Test
{
protected:
    void check(const std::vector<Case> &cases)
    {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.label);
            TeradataWriter w(XMLNode::emptyNode(), nullptr);
            w.settings.castChar = c.castChar;
            w.settings.castFloat = c.castFloat;
            w.run.rowNumber = 7;
            w.run.rowStatus = 0;
            w.run.columnNames = {QStringLiteral("first"), QStringLiteral("Amount %1")};
            LogCapture log;
            const int j = 1;   // the second column: bit 0x40 of the first indicator byte
            const Outcome o = encodeOne(w, c.encoder, j, c.width, c.value);
            EXPECT_TRUE(o.guardsIntact);
            EXPECT_TRUE(o.otherBitsClear);
            EXPECT_EQ(o.rejected, c.rejected);
            if (c.rejected) {
                EXPECT_EQ(o.advance, 0);
                EXPECT_EQ(w.run.rowStatus, c.status);
                EXPECT_FALSE(o.indicatorSet);
                ASSERT_EQ(log.entries.size(), 1);
                EXPECT_EQ(log.entries[0].first, 4);
                if (c.warning) {
                    EXPECT_EQ(log.entries[0].second, QString::fromUtf8(c.warning));
                }
                EXPECT_EQ(w.run.warningCount, 1);
            } else {
                EXPECT_EQ(o.advance, c.width > 0 ? c.width : 0);
                EXPECT_EQ(w.run.rowStatus, 0);
                EXPECT_EQ(o.indicatorSet, c.missing);
                EXPECT_EQ(o.field, c.field);
                EXPECT_TRUE(log.entries.isEmpty());
            }
        }
    }
};

TEST_F(EncoderTest, KeyEncodersWriteLittleEndianWithinTheirLimits)
{
    check({
        {"byteint 0", encodeKeyByteInt, 1, hostKey(0), 0, 0, false, 0, false, {0x00}},
        {"byteint 127", encodeKeyByteInt, 1, hostKey(127), 0, 0, false, 0, false, {0x7F}},
        {"byteint 128", encodeKeyByteInt, 1, hostKey(128), 0, 0, true, 6, false, {},
         "Fastload Warning: Number in Column \"Amount %1\"(key) on row 7 is too large (128) for the declared "
         "type(BYTEINT)."},
        {"byteint 0xFFFFFFFE", encodeKeyByteInt, 1, hostKey(0xFFFFFFFEu), 0, 0, true, 6},
        {"byteint missing", encodeKeyByteInt, 1, hostMissing(MetaInfo::Key), 0, 0, false, 0, true, untouched(1)},
        {"smallint 32767", encodeKeySmallInt, 2, hostKey(32767), 0, 0, false, 0, false, {0xFF, 0x7F}},
        {"smallint 258", encodeKeySmallInt, 2, hostKey(258), 0, 0, false, 0, false, {0x02, 0x01}},
        {"smallint 32768", encodeKeySmallInt, 2, hostKey(32768), 0, 0, true, 7, false, {},
         "Fastload Warning: Number in Column \"Amount %1\"(key) on row 7 is too large (32768) for the declared "
         "type(SMALLINT)."},
        {"smallint missing", encodeKeySmallInt, 2, hostMissing(MetaInfo::Key), 0, 0, false, 0, true, untouched(2)},
        {"integer 2147483647", encodeKeyInteger, 4, hostKey(2147483647u), 0, 0, false, 0, false,
         {0xFF, 0xFF, 0xFF, 0x7F}},
        {"integer 2147483648", encodeKeyInteger, 4, hostKey(2147483648u), 0, 0, true, 5, false, {},
         "Fastload Warning: Number in Column \"Amount %1\"(key) on row 7 is too large (2147483648) for the "
         "declared type(INTEGER)."},
        {"integer missing", encodeKeyInteger, 4, hostMissing(MetaInfo::Key), 0, 0, false, 0, true, untouched(4)},
        {"bigint 4294967294", encodeKeyBigInt, 8, hostKey(0xFFFFFFFEu), 0, 0, false, 0, false,
         {0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}},
        {"bigint missing", encodeKeyBigInt, 8, hostMissing(MetaInfo::Key), 0, 0, false, 0, true, untouched(8)},
        {"key float 4294967294", encodeKeyFloat, 8, hostKey(0xFFFFFFFEu), 0, 0, false, 0, false,
         doubleBytes(4294967294.0)},
        {"key float 0", encodeKeyFloat, 8, hostKey(0), 0, 0, false, 0, false, doubleBytes(0.0)},
        {"key float missing", encodeKeyFloat, 8, hostMissing(MetaInfo::Key), 0, 0, false, 0, true, untouched(8)},
    });
}

TEST_F(EncoderTest, FloatCopiesEveryPatternButAllOnes)
{
    const double inf = std::numeric_limits<double>::infinity();
    check({
        {"3.25", encodeFloat, 8, hostFloat(3.25), 0, 0, false, 0, false, doubleBytes(3.25)},
        {"-0.0", encodeFloat, 8, hostFloat(-0.0), 0, 0, false, 0, false, bitsBytes(0x8000000000000000ull)},
        {"+inf", encodeFloat, 8, hostFloat(inf), 0, 0, false, 0, false, doubleBytes(inf)},
        {"-inf", encodeFloat, 8, hostFloat(-inf), 0, 0, false, 0, false, doubleBytes(-inf)},
        {"quiet NaN", encodeFloat, 8, hostFloatBits(0x7FF8000000000001ull), 0, 0, false, 0, false,
         bitsBytes(0x7FF8000000000001ull)},
        {"nearly all ones", encodeFloat, 8, hostFloatBits(0xFFFFFFFFFFFFFFFEull), 0, 0, false, 0, false,
         bitsBytes(0xFFFFFFFFFFFFFFFEull)},
        {"missing", encodeFloat, 8, hostMissing(MetaInfo::Float), 0, 0, false, 0, true, untouched(8)},
    });
}

TEST_F(EncoderTest, TextCharWritesUtf8AndNeverCutsACharacter)
{
    const QString smiley = utf16({0xD83D, 0xDE00});                 // U+1F600, 4 bytes
    const Bytes smileyUtf8 = {0xF0, 0x9F, 0x98, 0x80};
    const QString mixed = QStringLiteral("a\u00E9\u20AC") + smiley + QStringLiteral("b");   // 1+2+3+4+1
    const Bytes mixedUtf8 = concat(concat(ascii("a"), {0xC3, 0xA9, 0xE2, 0x82, 0xAC}), concat(smileyUtf8, ascii("b")));
    check({
        {"abcd fits", encodeTextChar, 4, hostText("abcd"), 0, 0, false, 0, false, ascii("abcd")},
        {"ab filled", encodeTextChar, 4, hostText("ab"), 0, 0, false, 0, false, ascii("ab  ")},
        {"empty gives spaces", encodeTextChar, 3, hostText(""), 0, 0, false, 0, false, spaces(3)},
        {"abcdef truncated", encodeTextChar, 4, hostText("abcdef"), 1, 0, false, 0, false, ascii("abcd")},
        {"abcdef too wide", encodeTextChar, 4, hostText("abcdef"), 0, 0, true, 2, false, {},
         "Fastload Warning: Column \"Amount %1\"(char) on row 7 is too large for the declared width(4)."},
        {"e acute into CHAR(1) truncated", encodeTextChar, 1, hostText(QStringLiteral("\u00E9")), 1, 0, false, 0,
         false, spaces(1)},
        {"e acute into CHAR(1) too wide", encodeTextChar, 1, hostText(QStringLiteral("\u00E9")), 0, 0, true, 2},
        {"e acute into CHAR(2)", encodeTextChar, 2, hostText(QStringLiteral("\u00E9")), 0, 0, false, 0, false,
         {0xC3, 0xA9}},
        {"surrogate pair", encodeTextChar, 5, hostText(smiley), 0, 0, false, 0, false, concat(smileyUtf8, spaces(1))},
        {"surrogate pair into 3 truncated", encodeTextChar, 3, hostText(smiley), 1, 0, false, 0, false, spaces(3)},
        {"unpaired high surrogate", encodeTextChar, 4, hostText(utf16({0xD800, u'a'})), 0, 0, false, 0, false,
         {0xED, 0xA0, 0x80, 'a'}},
        {"high surrogate last", encodeTextChar, 3, hostText(utf16({0xDBFF})), 0, 0, false, 0, false,
         {0xED, 0xAF, 0xBF}},
        {"unpaired low surrogate", encodeTextChar, 3, hostText(utf16({0xDC00})), 0, 0, false, 0, false,
         {0xED, 0xB0, 0x80}},
        {"two high surrogates then low", encodeTextChar, 7, hostText(utf16({0xD800, 0xD83D, 0xDE00})), 0, 0, false,
         0, false, concat({0xED, 0xA0, 0x80}, smileyUtf8)},
        {"mixed exact", encodeTextChar, 11, hostText(mixed), 0, 0, false, 0, false, mixedUtf8},
        {"mixed cut before the pair", encodeTextChar, 9, hostText(mixed), 1, 0, false, 0, false,
         concat(Bytes(mixedUtf8.begin(), mixedUtf8.begin() + 6), spaces(3))},
        {"mixed cut inside the euro", encodeTextChar, 5, hostText(mixed), 1, 0, false, 0, false,
         concat(Bytes(mixedUtf8.begin(), mixedUtf8.begin() + 3), spaces(2))},
        {"ascii run then e acute at the edge", encodeTextChar, 7, hostText(QStringLiteral("abcdef\u00E9")), 1, 0,
         false, 0, false, ascii("abcdef ")},
        {"20 ascii", encodeTextChar, 20, hostText("ABCDEFGHIJKLMNOPQRST"), 0, 0, false, 0, false,
         ascii("ABCDEFGHIJKLMNOPQRST")},
        {"21 ascii truncated", encodeTextChar, 20, hostText("ABCDEFGHIJKLMNOPQRSTU"), 1, 0, false, 0, false,
         ascii("ABCDEFGHIJKLMNOPQRST")},
        // Eight code units at or above 0x8000 (signed 16-bit negatives) must never pass for ASCII.
        {"eight hangul units", encodeTextChar, 24, hostText(QStringLiteral("\uD55C\uD55C\uD55C\uD55C\uD55C\uD55C\uD55C\uD55C")),
         0, 0, false, 0, false,
         Bytes{0xED, 0x95, 0x9C, 0xED, 0x95, 0x9C, 0xED, 0x95, 0x9C, 0xED, 0x95, 0x9C,
               0xED, 0x95, 0x9C, 0xED, 0x95, 0x9C, 0xED, 0x95, 0x9C, 0xED, 0x95, 0x9C}},
        {"four surrogate pairs", encodeTextChar, 16, hostText(smiley + smiley + smiley + smiley), 0, 0, false, 0,
         false, concat(concat(smileyUtf8, smileyUtf8), concat(smileyUtf8, smileyUtf8))},
        {"four surrogate pairs too wide", encodeTextChar, 15, hostText(smiley + smiley + smiley + smiley), 0, 0,
         true, 2},
        {"ascii blocks with a non-ascii unit inside", encodeTextChar, 12, hostText(QStringLiteral("abc\u00FFdefgh")),
         0, 0, false, 0, false, concat(concat(ascii("abc"), {0xC3, 0xBF}), ascii("defgh  "))},
        {"missing width 3", encodeTextChar, 3, hostMissing(MetaInfo::Text), 0, 0, false, 0, true,
         {0, 0, kUntouched}},
        {"missing width 1", encodeTextChar, 1, hostMissing(MetaInfo::Text), 0, 0, false, 0, true, {0}},
        // Widths below 1 are refused before a run; the encoder still stays inside its (empty) field.
        {"width 0 empty", encodeTextChar, 0, hostText(""), 0, 0, false, 0, false, {}},
        {"width 0 truncated", encodeTextChar, 0, hostText("a"), 1, 0, false, 0, false, {}},
        {"width -3 missing", encodeTextChar, -3, hostMissing(MetaInfo::Text), 0, 0, false, 0, true, {}},
        {"width -3 too wide", encodeTextChar, -3, hostText("a"), 0, 0, true, 2},
    });
}

// A VARCHAR field: the 2-byte length, then the UTF-8 bytes, nothing after them; blanks are the text's own.
TEST_F(EncoderTest, TextVarCharWritesItsLengthAndTheTextsOwnBytes)
{
    const QString smiley = utf16({0xD83D, 0xDE00});
    const Bytes smileyUtf8 = {0xF0, 0x9F, 0x98, 0x80};
    const QString mixed = QStringLiteral("a\u00E9\u20AC") + smiley + QStringLiteral("b");   // 1+2+3+4+1
    const Bytes mixedUtf8 = concat(concat(ascii("a"), {0xC3, 0xA9, 0xE2, 0x82, 0xAC}), concat(smileyUtf8, ascii("b")));
    struct VarCase
    {
        const char *label;
        int width;
        Bytes value;
        int castChar;
        bool rejected;
        bool missing;
        Bytes written;   // the length and the bytes; the rest of the 2 + width bytes stays untouched
    };
    const std::vector<VarCase> cases = {
        {"abc in 5", 5, hostText("abc"), 0, false, false, concat({3, 0}, ascii("abc"))},
        {"trailing blanks kept", 10, hostText("abc   "), 0, false, false, concat({6, 0}, ascii("abc   "))},
        {"blanks only", 3, hostText("   "), 0, false, false, concat({3, 0}, ascii("   "))},
        {"empty text", 4, hostText(""), 0, false, false, {0, 0}},
        {"missing", 4, hostMissing(MetaInfo::Text), 0, false, true, {0, 0}},
        {"surrogate pair", 5, hostText(smiley), 0, false, false, concat({4, 0}, smileyUtf8)},
        {"mixed exact", 11, hostText(mixed), 0, false, false, concat({11, 0}, mixedUtf8)},
        {"mixed cut before the pair", 9, hostText(mixed), 1, false, false,
         concat({6, 0}, Bytes(mixedUtf8.begin(), mixedUtf8.begin() + 6))},
        {"e acute into 1 truncated", 1, hostText(QStringLiteral("\u00E9")), 1, false, false, {0, 0}},
        {"e acute into 1 too wide", 1, hostText(QStringLiteral("\u00E9")), 0, true, false, {}},
        {"abcdef into 4 truncated", 4, hostText("abcdef"), 1, false, false, concat({4, 0}, ascii("abcd"))},
        {"abcdef into 4 too wide", 4, hostText("abcdef"), 0, true, false, {}},
        {"length above 255", 300, hostText(QString(300, QLatin1Char('x'))), 0, false, false,
         concat({0x2C, 0x01}, Bytes(300, 'x'))},
    };
    for (const VarCase &c : cases) {
        SCOPED_TRACE(c.label);
        TeradataWriter w(XMLNode::emptyNode(), nullptr);
        w.settings.castChar = c.castChar;
        w.run.rowNumber = 7;
        w.run.columnNames = {QStringLiteral("first"), QStringLiteral("note")};
        LogCapture log;
        const Outcome o = encodeOne(w, encodeTextVarChar, 1, c.width, c.value, 2 + c.width);
        EXPECT_TRUE(o.guardsIntact);
        EXPECT_TRUE(o.otherBitsClear);
        EXPECT_EQ(o.indicatorSet, c.missing);
        ASSERT_EQ(o.rejected, c.rejected);
        if (c.rejected) {
            EXPECT_EQ(o.advance, 0);
            EXPECT_EQ(w.run.rowStatus, 2);
            EXPECT_EQ(log.texts(4), QStringList{QStringLiteral(
                                        "Fastload Warning: Column \"note\"(char) on row 7 is too large for the "
                                        "declared width(%1).").arg(c.width)});
            continue;
        }
        EXPECT_EQ(o.advance, ptrdiff_t(c.written.size()));
        EXPECT_EQ(o.field, concat(c.written, untouched(size_t(2 + c.width) - c.written.size())));
        EXPECT_TRUE(log.entries.isEmpty());
    }
}

// The conversion done one code unit at a time, as described: pairs joined, every other unit a code
// point of its own; truncation keeps whole leading characters. Empty optional: too wide, not truncated.
std::optional<Bytes> referenceUtf8(const std::vector<char16_t> &units, size_t width, bool truncate)
{
    Bytes out;
    for (size_t i = 0; i < units.size(); ++i) {
        uint32_t c = units[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        Bytes utf8;
        if (c < 0x80) {
            utf8 = {uint8_t(c)};
        } else if (c < 0x800) {
            utf8 = {uint8_t(0xC0 | (c >> 6)), uint8_t(0x80 | (c & 0x3F))};
        } else if (c < 0x10000) {
            utf8 = {uint8_t(0xE0 | (c >> 12)), uint8_t(0x80 | ((c >> 6) & 0x3F)), uint8_t(0x80 | (c & 0x3F))};
        } else {
            utf8 = {uint8_t(0xF0 | (c >> 18)), uint8_t(0x80 | ((c >> 12) & 0x3F)), uint8_t(0x80 | ((c >> 6) & 0x3F)),
                    uint8_t(0x80 | (c & 0x3F))};
        }
        if (out.size() + utf8.size() > width) {
            if (!truncate)
                return std::nullopt;
            break;
        }
        out.insert(out.end(), utf8.begin(), utf8.end());
    }
    return out;
}

// The CHAR field: the same bytes filled up with blanks.
std::optional<Bytes> referenceCharField(const std::vector<char16_t> &units, size_t width, bool truncate)
{
    std::optional<Bytes> out = referenceUtf8(units, width, truncate);
    if (out)
        out->resize(width, ' ');
    return out;
}

TEST_F(EncoderTest, TextCharAndVarCharAgreeWithTheOneUnitAtATimeConversion)
{
    // Runs of ASCII broken by units from every range (also 0x8000 and above, and surrogates), so that
    // the block-wise copying meets every kind of unit at every position and field edge.
    const char16_t pool[] = {u'a', u'Z', u'0', u' ', 0x7F, 0x80, 0xE9, 0x7FF, 0x800, 0x20AC, 0x7FFF, 0x8000,
                             0xD55C, 0xD800, 0xD83D, 0xDBFF, 0xDC00, 0xDE00, 0xDFFF, 0xFFFF};
    uint32_t seed = 12345;
    const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    for (int n = 0; n < 3000; ++n) {
        std::vector<char16_t> units(next() % 40);
        for (char16_t &u : units)
            u = next() % 3 ? char16_t(u'a' + next() % 26) : pool[next() % std::size(pool)];
        const int width = int(next() % 48) + 1;
        const bool truncate = next() % 2;
        SCOPED_TRACE(testing::Message() << "case " << n << ", width " << width);
        TeradataWriter w(XMLNode::emptyNode(), nullptr);
        w.settings.castChar = truncate ? 1 : 0;
        LogCapture log;
        const QString text(reinterpret_cast<const QChar *>(units.data()), qsizetype(units.size()));
        const Outcome o = encodeOne(w, encodeTextChar, 0, width, hostText(text));
        const std::optional<Bytes> expected = referenceCharField(units, size_t(width), truncate);
        ASSERT_TRUE(o.guardsIntact);
        ASSERT_EQ(o.rejected, !expected.has_value());
        if (expected) {
            ASSERT_EQ(o.field, *expected);
            ASSERT_EQ(o.advance, width);
        } else {
            ASSERT_EQ(o.advance, 0);
            ASSERT_EQ(w.run.rowStatus, 2);
        }
        // The VARCHAR field holds the same bytes, unpadded, after their length.
        TeradataWriter v(XMLNode::emptyNode(), nullptr);
        v.settings.castChar = truncate ? 1 : 0;
        const Outcome ov = encodeOne(v, encodeTextVarChar, 0, width, hostText(text), 2 + width);
        const std::optional<Bytes> unpadded = referenceUtf8(units, size_t(width), truncate);
        ASSERT_TRUE(ov.guardsIntact);
        ASSERT_EQ(ov.rejected, !unpadded.has_value());
        if (unpadded) {
            const Bytes written = concat({uint8_t(unpadded->size()), uint8_t(unpadded->size() >> 8)}, *unpadded);
            ASSERT_EQ(ov.advance, ptrdiff_t(written.size()));
            ASSERT_EQ(Bytes(ov.field.begin(), ov.field.begin() + ptrdiff_t(written.size())), written);
        }
    }
}

TEST_F(EncoderTest, TextNumberCopiesNumberCharactersOnly)
{
    check({
        {"12.5", encodeTextNumber, 4, hostText("12.5"), 0, 0, false, 0, false, ascii("12.5")},
        {"1 filled", encodeTextNumber, 3, hostText("1"), 0, 0, false, 0, false, ascii("1  ")},
        {"space comma", encodeTextNumber, 4, hostText(" 1,5"), 0, 0, false, 0, false, ascii(" 1,5")},
        {"control 12 and 0", encodeTextNumber, 3, hostText(utf16({12, 0, u'7'})), 0, 0, false, 0, false,
         {12, 0, '7'}},
        {"empty", encodeTextNumber, 2, hostText(""), 0, 0, false, 0, false, spaces(2)},
        {"1e5", encodeTextNumber, 4, hostText("1e5"), 0, 0, true, 4, false, {},
         "Fastload Warning: Column \"Amount %1\" on row 7 contains non-numbers characters."},
        {"carriage return", encodeTextNumber, 4, hostText("1\r"), 0, 0, true, 4},
        {"non-ascii digit", encodeTextNumber, 4, hostText(QStringLiteral("\u0661")), 0, 0, true, 4},
        {"12a45 too wide first", encodeTextNumber, 4, hostText("12a45"), 0, 0, true, 3, false, {},
         "Fastload Warning: Column \"Amount %1\"(number) on row 7 is too large for the declared width(5>4)."},
        {"missing", encodeTextNumber, 5, hostMissing(MetaInfo::Text), 0, 0, false, 0, true,
         {0, 0, kUntouched, kUntouched, kUntouched}},
        {"width 0", encodeTextNumber, 0, hostText(""), 0, 0, false, 0, false, {}},
    });
}

// Number texts of every length against the rule written plainly: too wide first (status 3), then every
// unit a number character but for one sign after nothing but blanks that starts a number (status 4).
// Units whose low byte is a number character (0x8030, 0x0130) and every position and length are met,
// so the texts copied in blocks are judged as those copied unit by unit.
TEST_F(EncoderTest, TextNumberAgreesWithTheRuleAtEveryLength)
{
    const char16_t pool[] = {u'0', u'5', u'9', u' ', u',', u'.', 0, 12, u'\t', 13, u'+', u'-', u'e', u'/', u':',
                             0x8030, 0x0130, 0x0661, 0xFF10};
    uint32_t seed = 4242;
    const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    for (int n = 0; n < 3000; ++n) {
        std::vector<char16_t> units(next() % 40);
        for (char16_t &u : units)
            u = next() % 4 ? char16_t(u'0' + next() % 10) : pool[next() % std::size(pool)];
        const size_t width = next() % 44 + 1;
        const bool good = numberTextMeetsTheRule(std::u16string_view(units.data(), units.size()));
        const int32_t status = units.size() > width ? 3 : good ? 0 : 4;
        SCOPED_TRACE(testing::Message() << "case " << n << ", width " << width << ", " << units.size() << " units");
        TeradataWriter w(XMLNode::emptyNode(), nullptr);
        LogCapture log;
        const QString text(reinterpret_cast<const QChar *>(units.data()), qsizetype(units.size()));
        const Outcome o = encodeOne(w, encodeTextNumber, 0, int(width), hostText(text));
        ASSERT_TRUE(o.guardsIntact);
        ASSERT_EQ(o.rejected, status != 0);
        if (status != 0) {
            ASSERT_EQ(w.run.rowStatus, status);
            ASSERT_EQ(o.advance, 0);
        } else {
            Bytes expected(units.begin(), units.end());
            expected.resize(width, ' ');
            ASSERT_EQ(o.field, expected);
            ASSERT_EQ(o.advance, ptrdiff_t(width));
        }
    }
}

// One leading sign after leading blanks is part of a number text; the text is still copied unchanged. A
// sign anywhere else, a second sign or a sign with no digit after it is refused like any other character.
TEST_F(EncoderTest, TextNumberAdmitsOneLeadingSign)
{
    check({
        {"-3.25", encodeTextNumber, 6, hostText("-3.25"), 0, 0, false, 0, false, ascii("-3.25 ")},
        {"+4", encodeTextNumber, 3, hostText("+4"), 0, 0, false, 0, false, ascii("+4 ")},
        {"-12 at full width", encodeTextNumber, 3, hostText("-12"), 0, 0, false, 0, false, ascii("-12")},
        {"blanks then sign", encodeTextNumber, 5, hostText(" \t-7"), 0, 0, false, 0, false, ascii(" \t-7 ")},
        {"sign then point", encodeTextNumber, 4, hostText("-.5"), 0, 0, false, 0, false, ascii("-.5 ")},
        {"sign alone", encodeTextNumber, 4, hostText("-"), 0, 0, true, 4, false, {},
         "Fastload Warning: Column \"Amount %1\" on row 7 contains non-numbers characters."},
        {"blanks and sign alone", encodeTextNumber, 4, hostText("  +"), 0, 0, true, 4},
        {"sign then blank", encodeTextNumber, 4, hostText("- 5"), 0, 0, true, 4},
        {"sign then point alone", encodeTextNumber, 4, hostText("-."), 0, 0, true, 4},
        {"trailing sign", encodeTextNumber, 4, hostText("12-"), 0, 0, true, 4},
        {"sign inside", encodeTextNumber, 4, hostText("1-2"), 0, 0, true, 4},
        {"two signs", encodeTextNumber, 4, hostText("--1"), 0, 0, true, 4},
        {"plus minus", encodeTextNumber, 4, hostText("+-1"), 0, 0, true, 4},
        {"sign after a control unit", encodeTextNumber, 4, hostText(utf16({12, u'-', u'1'})), 0, 0, true, 4},
        {"signed exponent", encodeTextNumber, 5, hostText("1e-5"), 0, 0, true, 4},
        {"too wide before sign test", encodeTextNumber, 3, hostText("-123"), 0, 0, true, 3},
    });
}

TEST_F(EncoderTest, TextFloatParsesAndFollowsCastFloat)
{
    const Bytes missingField = {0, 0, kUntouched, kUntouched, kUntouched, kUntouched, kUntouched, kUntouched};
    check({
        {"space 3.25", encodeTextFloat, 8, hostText(" 3.25"), 0, 0, false, 0, false, doubleBytes(3.25)},
        {"-1.5e3", encodeTextFloat, 8, hostText("-1.5e3"), 0, 0, false, 0, false, doubleBytes(-1500.0)},
        {"NULL is a value", encodeTextFloat, 8, hostText("NULL"), 0, 0, false, 0, false,
         bitsBytes(0xFFFFFFFFFFFFFFFFull)},
        {"nan", encodeTextFloat, 8, hostText("nan"), 0, 0, false, 0, false, bitsBytes(0xFFF8000000000000ull)},
        {"empty, report", encodeTextFloat, 8, hostText(""), 0, 0, true, 8, false, {},
         "Fastload Warning: Column \"Amount %1\" on row 7 is not a floating-point number."},
        {"empty, null", encodeTextFloat, 8, hostText(""), 0, 1, false, 0, true, missingField},
        {"empty, NaN", encodeTextFloat, 8, hostText(""), 0, 2, false, 0, false, bitsBytes(0xFFF8000000000000ull)},
        {"empty, zero", encodeTextFloat, 8, hostText(""), 0, 3, false, 0, false, Bytes(8, 0)},
        {"abc, other setting", encodeTextFloat, 8, hostText("abc"), 0, 7, false, 0, true, missingField},
        {"1,5, report", encodeTextFloat, 8, hostText("1,5"), 0, 0, true, 8},
        {"missing, report", encodeTextFloat, 8, hostMissing(MetaInfo::Text), 0, 0, false, 0, true, missingField},
        {"missing, zero", encodeTextFloat, 8, hostMissing(MetaInfo::Text), 0, 3, false, 0, true, missingField},
    });
}

TEST_F(EncoderTest, LongTextPrefixIsRead)
{
    // 200 code units need a two-byte length prefix.
    const QString text(200, QLatin1Char('x'));
    check({
        {"200 units", encodeTextChar, 200, hostText(text), 0, 0, false, 0, false, Bytes(200, 'x')},
        {"200 units into a number field", encodeTextNumber, 199, hostText(QString(200, QLatin1Char('1'))), 0, 0,
         true, 3},
    });
}

TEST(EncoderIndicator, MissingValuesSetTheirOwnBitMostSignificantFirst)
{
    TeradataWriter w(XMLNode::emptyNode(), nullptr);
    for (int j : {0, 7, 8, 15}) {
        SCOPED_TRACE(j);
        const Outcome o = encodeOne(w, encodeKeyBigInt, j, 8, hostMissing(MetaInfo::Key));
        EXPECT_TRUE(o.indicatorSet);
        EXPECT_TRUE(o.otherBitsClear);
        EXPECT_TRUE(o.guardsIntact);
    }
}

} // namespace
