// selectEncoder: the encoder, DEFINE fragment and width chosen for each meta type and definition.
#include "encoderprobe.h"

#include <gtest/gtest.h>

using namespace probe;

namespace {

struct SelectionCase
{
    const char *label;
    int metaType;
    std::vector<Def> definitions;
    int castNumber;
    ColumnEncoder encoder;
    const char *fragment;   // for record column j = 2
    int width;
    int recordBytes = -1;   // the field's bytes in the record when they differ from width
};

Def def(const char *name, int len, int t) { return Def{QString::fromLatin1(name), len, t}; }

TEST(SelectEncoder, Table)
{
    const int K = MetaInfo::Key, F = MetaInfo::Float, T = MetaInfo::Text;
    const std::vector<SelectionCase> cases = {
        {"float ignores its definition", F, {def("price", 3, Def::String)}, 0, encodeFloat, "C3(FLOAT),", 8},
        {"float without definition", F, {}, 1, encodeFloat, "C3(FLOAT),", 8},
        {"key t FLOAT", K, {def("price", 2, Def::Float)}, 0, encodeKeyFloat, "C3(FLOAT),", 8},
        {"key t BYTEINT", K, {def("price", 9, Def::ByteInt)}, 0, encodeKeyByteInt, "C3(BYTEINT),", 1},
        {"key t SMALLINT", K, {def("price", 1, Def::SmallInt)}, 0, encodeKeySmallInt, "C3(SMALLINT),", 2},
        {"key t INTEGER", K, {def("price", 1, Def::Integer)}, 0, encodeKeyInteger, "C3(INTEGER),", 4},
        {"key t BIGINT with castNumber", K, {def("price", 1, Def::BigInt)}, 1, encodeKeyBigInt, "C3(BIGINT),", 8},
        {"key len 1", K, {def("price", 1, Def::String)}, 0, encodeKeyByteInt, "C3(BYTEINT),", 1},
        {"key len 2 decimal", K, {def("price", 2, Def::Decimal)}, 0, encodeKeyByteInt, "C3(BYTEINT),", 1},
        {"key len 3", K, {def("price", 3, Def::String)}, 0, encodeKeySmallInt, "C3(SMALLINT),", 2},
        {"key len 4", K, {def("price", 4, Def::Decimal)}, 0, encodeKeySmallInt, "C3(SMALLINT),", 2},
        {"key len 5", K, {def("price", 5, Def::String)}, 0, encodeKeyInteger, "C3(INTEGER),", 4},
        {"key len 8", K, {def("price", 8, 99)}, 0, encodeKeyInteger, "C3(INTEGER),", 4},
        {"key len 9", K, {def("price", 9, Def::String)}, 0, encodeKeyBigInt, "C3(BIGINT),", 8},
        {"key len 9 castNumber", K, {def("price", 9, Def::String)}, 1, encodeKeyInteger, "C3(INTEGER),", 4},
        {"key len 0", K, {def("price", 0, Def::String)}, 0, encodeKeyBigInt, "C3(BIGINT),", 8},
        {"key without definition", K, {}, 0, encodeKeyBigInt, "C3(BIGINT),", 8},
        {"key without definition castNumber", K, {}, 5, encodeKeyInteger, "C3(INTEGER),", 4},
        {"key of another name", K, {def("other", 1, Def::ByteInt)}, 0, encodeKeyBigInt, "C3(BIGINT),", 8},
        {"text t FLOAT", T, {def("price", 30, Def::Float)}, 0, encodeTextFloat, "C3(FLOAT),", 8},
        {"text t STRING", T, {def("price", 20, Def::String)}, 0, encodeTextChar, "C3(CHAR(20)),", 20},
        {"text without definition", T, {}, 0, encodeTextChar, "C3(CHAR(1000)),", 1000},
        {"text t 99", T, {def("price", 5, 99)}, 0, encodeTextChar, "C3(CHAR(1000)),", 1000},
        {"text t DECIMAL", T, {def("price", 12, Def::Decimal)}, 0, encodeTextNumber, "C3(CHAR(12)),", 12},
        {"text t BIGINT", T, {def("price", 19, Def::BigInt)}, 0, encodeTextNumber, "C3(CHAR(19)),", 19},
        {"text t 42", T, {def("price", 3, 42)}, 0, encodeTextNumber, "C3(CHAR(3)),", 3},
        {"text t 8, a code after VARCHAR", T, {def("price", 3, 8)}, 0, encodeTextNumber, "C3(CHAR(3)),", 3},
        {"text t VARCHAR", T, {def("price", 30, Def::VarChar)}, 0, encodeTextVarChar, "C3(VARCHAR(30)),", 30, 32},
        {"key t VARCHAR goes by its length", K, {def("price", 4, Def::VarChar)}, 0, encodeKeySmallInt,
         "C3(SMALLINT),", 2},
        {"text len 0 is chosen as it stands", T, {def("price", 0, Def::String)}, 0, encodeTextChar, "C3(CHAR(0)),",
         0},
        {"last matching definition counts, any case", T,
         {def("PRICE", 4, Def::String), def("other", 9, Def::String), def("Price", 7, Def::Decimal)}, 0,
         encodeTextNumber, "C3(CHAR(7)),", 7},
    };
    for (const SelectionCase &c : cases) {
        SCOPED_TRACE(c.label);
        TeradataWriter w(XMLNode::emptyNode(), nullptr);
        w.settings.castNumber = c.castNumber;
        w.settings.Definitions = QVector<Def>(c.definitions.begin(), c.definitions.end());
        w.run.recordLength = 5;
        const QString fragment = selectEncoder(w, 2, QStringLiteral("price"), c.metaType);
        EXPECT_EQ(fragment, QLatin1String(c.fragment));
        ASSERT_EQ(w.run.encoders.size(), 3u);
        EXPECT_EQ(w.run.encoders[2], c.encoder);
        EXPECT_EQ(w.run.fieldWidths[2], c.width);
        EXPECT_EQ(w.run.recordLength, 5 + (c.recordBytes >= 0 ? c.recordBytes : c.width));
    }
}

TEST(SelectEncoder, KeyColumnWithFloatDefinitionWritesTheExactInteger)
{
    TeradataWriter w(XMLNode::emptyNode(), nullptr);
    w.settings.Definitions = {def("n", 4, Def::Float)};
    selectEncoder(w, 0, QStringLiteral("N"), MetaInfo::Key);
    const Outcome o = encodeOne(w, w.run.encoders[0], 0, 8, hostKey(4000000001u));
    EXPECT_EQ(o.field, doubleBytes(4000000001.0));
}

} // namespace
