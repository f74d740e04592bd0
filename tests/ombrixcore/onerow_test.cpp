// Rows in the host's stored value forms.
#include "standins/ombrixcore/onerow.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {

std::vector<uint8_t> bytesOf(const uint8_t *p, size_t n) { return std::vector<uint8_t>(p, p + n); }

OneRow rowWith(std::initializer_list<int> types)
{
    OneRow row;
    row.setNumberOfColumns(int(types.size()));
    int i = 0;
    for (int t : types) {
        MetaInfo m;
        m.type = t;
        row.setMetaType(i, m);
        row.setColName(i, QStringLiteral("c%1").arg(i));
        ++i;
    }
    return row;
}

std::vector<uint8_t> textForm(const QString &text)
{
    std::vector<uint8_t> out;
    OneRow::appendTextForm(out, text);
    return out;
}

} // namespace

TEST(OneRow, KeyAndFloatFormsAreLittleEndianWithAllOnesMissing)
{
    OneRow row = rowWith({MetaInfo::Key, MetaInfo::Float});
    row.setKey(0, 0x01020304u);
    EXPECT_EQ(bytesOf(row.value(0), 4), (std::vector<uint8_t>{4, 3, 2, 1}));
    EXPECT_EQ(row.col(0), QStringLiteral("16909060"));
    row.setMissing(0);
    EXPECT_EQ(bytesOf(row.value(0), 4), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(row.col(0), QString());
    row.setKey(0, 0xFFFFFFFEu);
    EXPECT_EQ(row.col(0), QStringLiteral("4294967294"));

    row.setFloat(1, 1.0);
    EXPECT_EQ(bytesOf(row.value(1), 8), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));
    row.setMissing(1);
    EXPECT_EQ(bytesOf(row.value(1), 8), std::vector<uint8_t>(8, 0xFF));
    EXPECT_EQ(row.col(1), QString());
}

TEST(OneRow, FloatTextIsTheShortestThatReadsBack)
{
    OneRow row = rowWith({MetaInfo::Float});
    for (double v : {0.1, -2.5, 1e300, 5e-324, 123456789.125, -0.0, std::numeric_limits<double>::infinity()}) {
        row.setFloat(0, v);
        const QString text = row.col(0);
        if (std::isinf(v)) {
            EXPECT_EQ(text, QStringLiteral("inf"));
            continue;
        }
        EXPECT_EQ(text.toDouble(), v) << text.toStdString();
    }
    row.setFloat(0, 0.1);
    EXPECT_EQ(row.col(0), QStringLiteral("0.1"));
    // A NaN other than the all-ones pattern is a value, not missing.
    row.setFloat(0, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(row.col(0), QStringLiteral("nan"));
}

TEST(OneRow, TextPrefixTakesOneToFourBytes)
{
    struct Case
    {
        qsizetype units;
        std::vector<uint8_t> prefix;
    };
    // Prefix value v = units + 1, 7 bits a byte, low group first, high bit on the last byte.
    const Case cases[] = {
        {0, {0x81}},
        {126, {0xFF}},
        {127, {0x00, 0x81}},
        {16382, {0x7F, 0xFF}},
        {16383, {0x00, 0x00, 0x81}},
        {(1 << 21) - 1, {0x00, 0x00, 0x00, 0x81}},
    };
    for (const Case &c : cases) {
        const QString text(c.units, u'x');
        const std::vector<uint8_t> form = textForm(text);
        ASSERT_EQ(form.size(), c.prefix.size() + 2 * size_t(c.units));
        EXPECT_EQ(std::vector<uint8_t>(form.begin(), form.begin() + qsizetype(c.prefix.size())), c.prefix)
            << c.units;
        OneRow row = rowWith({MetaInfo::Text});
        row.getAllColForWrite()[0] = form.data();
        EXPECT_EQ(row.col(0), text) << c.units;
    }
}

TEST(OneRow, TextUnitsAreUtf16LittleEndianAndMissingIsPrefixZero)
{
    EXPECT_EQ(textForm(QStringLiteral("Aé😀")),
              (std::vector<uint8_t>{0x85, 0x41, 0x00, 0xE9, 0x00, 0x3D, 0xD8, 0x00, 0xDE}));
    OneRow row = rowWith({MetaInfo::Text, 99});
    row.setText(0, QStringLiteral("Aé😀"));
    EXPECT_EQ(row.col(0), QStringLiteral("Aé😀"));
    row.setMissing(0);
    EXPECT_EQ(row.value(0)[0], 0x80);
    EXPECT_EQ(row.col(0), QString());
    row.setText(1, QString()); // any other meta type is text
    EXPECT_EQ(row.value(1)[0], 0x81);
    std::vector<uint8_t> missing;
    OneRow::appendMissingTextForm(missing);
    EXPECT_EQ(missing, std::vector<uint8_t>{0x80});
}

TEST(OneRow, LayoutLookupAndCopies)
{
    OneRow row = rowWith({MetaInfo::Key, MetaInfo::Text});
    row.setColName(1, QStringLiteral("Name"));
    EXPECT_EQ(row.getIndexOfColumn(QStringLiteral("Name")), 1);
    EXPECT_LT(row.getIndexOfColumn(QStringLiteral("name")), 0);
    EXPECT_EQ(row.getColNamesDeep(), (QStringList{QStringLiteral("c0"), QStringLiteral("Name")}));
    EXPECT_EQ(row.getMetaType(0).type, int(MetaInfo::Key));
    row.setKey(0, 7);
    row.setText(1, QStringLiteral("x"));

    OneRow copy;
    copy.copyFrom(row);
    EXPECT_EQ(copy.nColumns(), 2);
    EXPECT_EQ(copy.value(1), row.value(1)); // the pointers, not the values
    EXPECT_EQ(copy.col(0), QStringLiteral("7"));

    const uint32_t status = 0;
    row.setNumberOfColumns(3);
    row.setColName(2, QStringLiteral("STATUS"));
    MetaInfo key;
    key.type = MetaInfo::Key;
    row.setMetaType(2, key);
    row.getAllColForWrite()[2] = reinterpret_cast<const uint8_t *>(&status);
    EXPECT_EQ(row.col(2), QStringLiteral("0"));
    EXPECT_EQ(row.col(1), QStringLiteral("x")); // growing kept the earlier values
    EXPECT_EQ(row.col(5), QString());

    row.clearOwnedValues();
    EXPECT_EQ(row.value(0), nullptr);
    EXPECT_EQ(row.value(2), reinterpret_cast<const uint8_t *>(&status));
}

TEST(OneRow, StorageIsReusedOnceWarmedUp)
{
    OneRow row = rowWith({MetaInfo::Text, MetaInfo::Key});
    row.setText(0, QString(64, u'w'));
    row.setKey(1, 1);
    const uint8_t *text = row.value(0);
    const uint8_t *key = row.value(1);
    for (int i = 0; i < 100; ++i) {
        row.setText(0, QString(i % 64, u'a'));
        row.setKey(1, uint32_t(i));
        ASSERT_EQ(row.value(0), text);
        ASSERT_EQ(row.value(1), key);
    }
    EXPECT_EQ(row.col(0), QString(99 % 64, u'a'));
}
