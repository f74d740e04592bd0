#include "columntypes.h"

#include "encoders.h"
#include "standins/ombrixcore/onerow.h"
#include "teradatamessages.h"

#include <array>

namespace columntypes {

namespace {

using namespace TeradataText;

// One rule per field, in the order of Field (ByKeyLength has none).
constexpr std::array<FieldRule, 10> fieldRules = {{
    {Field::KeyByteInt, encodeKeyByteInt, defineByteInt, 1, 0, {RowStatus::ByteIntTooLarge, 0}},
    {Field::KeySmallInt, encodeKeySmallInt, defineSmallInt, 2, 0, {RowStatus::SmallIntTooLarge, 0}},
    {Field::KeyInteger, encodeKeyInteger, defineInteger, 4, 0, {RowStatus::IntegerTooLarge, 0}},
    {Field::KeyBigInt, encodeKeyBigInt, defineBigInt, 8, 0, {0, 0}},
    {Field::KeyFloat, encodeKeyFloat, defineFloat, 8, 0, {0, 0}},
    {Field::Float, encodeFloat, defineFloat, 8, 0, {0, 0}},
    {Field::TextChar, encodeTextChar, defineChar, 0, 0, {RowStatus::CharTooWide, 0}},
    {Field::TextNumber, encodeTextNumber, defineChar, 0, 0, {RowStatus::NumberTooWide, RowStatus::NumberBadCharacter}},
    {Field::TextFloat, encodeTextFloat, defineFloat, 8, 0, {RowStatus::NotAFloat, 0}},
    {Field::TextVarChar, encodeTextVarChar, defineVarChar, 0, 2, {RowStatus::CharTooWide, 0}},
}};

// One row per type code, in code order.
constexpr std::array<TypeRow, 8> rows = {{
    {String, "STRING", Field::ByKeyLength, Field::TextChar, {"BY", "DA"}},
    {Float, "FLOAT", Field::KeyFloat, Field::TextFloat, {"F", nullptr}},
    {Decimal, "DECIMAL", Field::ByKeyLength, Field::TextNumber, {"D", nullptr}},
    {ByteInt, "BYTEINT", Field::KeyByteInt, Field::TextNumber, {"BYTEINT", "BY$"}},
    {SmallInt, "SMALLINT", Field::KeySmallInt, Field::TextNumber, {"SM", nullptr}},
    {Integer, "INTEGER", Field::KeyInteger, Field::TextNumber, {"I", nullptr}},
    {BigInt, "BIGINT", Field::KeyBigInt, Field::TextNumber, {"B", nullptr}},
    {VarChar, "VARCHAR", Field::ByKeyLength, Field::TextVarChar, {"VARCHAR", nullptr}},
}};

constexpr bool tablesInOrder()
{
    for (size_t i = 0; i < fieldRules.size(); ++i)
        if (size_t(fieldRules[i].field) != i)
            return false;
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].code != int(i))
            return false;
    return true;
}
static_assert(tablesInOrder(), "fieldRules follow Field and rows follow the type codes");

// A key column whose type names no key field: the field by its declared length.
Field keyFieldByLength(int32_t len, int castNumber)
{
    if (len == 1 || len == 2)
        return Field::KeyByteInt;
    if (len == 3 || len == 4)
        return Field::KeySmallInt;
    if (len >= 5 && len <= 8)
        return Field::KeyInteger;
    return castNumber != 0 ? Field::KeyInteger : Field::KeyBigInt;
}

// How much of `word` the listing word `pattern` matches: its length (one more for a whole word), or
// -1 when it does not match.
int matchLength(QStringView word, const char *pattern)
{
    const QLatin1StringView p(pattern);
    if (p.endsWith(QLatin1Char('$'))) {
        const QLatin1StringView whole = p.chopped(1);
        return word == whole ? int(whole.size()) + 1 : -1;
    }
    return word.startsWith(p) ? int(p.size()) : -1;
}

} // namespace

std::span<const TypeRow> typeRows()
{
    return rows;
}

const TypeRow *typeRow(int code)
{
    if (code < 0 || size_t(code) >= rows.size())
        return nullptr;
    return &rows[size_t(code)];
}

const FieldRule &fieldRule(Field field)
{
    return fieldRules[size_t(field)];
}

const FieldRule *fieldRuleOf(ColumnEncoder encoder)
{
    for (const FieldRule &rule : fieldRules)
        if (rule.encoder == encoder)
            return &rule;
    return nullptr;
}

QStringList typeNames()
{
    QStringList names;
    for (const TypeRow &row : rows)
        names << QString::fromLatin1(row.name);
    return names;
}

FieldChoice chooseField(int metaType, int code, int32_t len, int castNumber, int32_t maxStringLength)
{
    const TypeRow *row = typeRow(code);
    Field field;
    int32_t width = len;
    if (metaType == MetaInfo::Float) {
        field = Field::Float;
    } else if (metaType == MetaInfo::Key) {
        field = row ? row->keyField : Field::ByKeyLength;
        if (field == Field::ByKeyLength)
            field = keyFieldByLength(len, castNumber);
    } else if (row) {
        field = row->textField;
    } else if (code == kNoDefinition) {
        field = Field::TextChar;
        width = maxStringLength;
    } else {
        field = Field::TextNumber;   // a code no panel offers reads as a number text, as 2 to 6 do
    }
    const FieldRule &rule = fieldRule(field);
    if (rule.fixedWidth != 0)
        width = rule.fixedWidth;
    return {&rule, width};
}

int typeCodeFromListing(QStringView word)
{
    int best = -1;
    int code = String;
    for (const TypeRow &row : rows) {
        for (const char *pattern : row.listingWords) {
            if (!pattern)
                continue;
            const int length = matchLength(word, pattern);
            if (length > best) {
                best = length;
                code = row.code;
            }
        }
    }
    return code;
}

} // namespace columntypes
