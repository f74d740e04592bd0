// The column types of the writer, in one table: per type code of a column definition (Def::t) its name
// in the panel's type list, the record field a key column and a text column of that type get, and the
// type words of FastLoad's SHOW listing that the optimize tool maps to it; per record field its
// encoder, DEFINE fragment, width rule and the statuses its encoder gives a rejected value (their
// meanings: teradatanames/rowstatus.h).
//
// Adding a type: a code here, a row in typeRows and, for a new field, a row in fieldRules with its
// encoder (encoders.h/.cpp). The selection, the script builder, the column-size model, the optimize
// tool and the load run's status lines read this table.
#pragma once
#include "runstate.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstdint>
#include <span>

namespace columntypes {

// The type codes, in the order of the panel's type list (the index there is the code).
enum Code : int {
    String = 0,
    Float = 1,
    Decimal = 2,
    ByteInt = 3,
    SmallInt = 4,
    Integer = 5,
    BigInt = 6,
    VarChar = 7,
};
// The type of a column that has no definition.
inline constexpr int kNoDefinition = 99;

// The record fields the writer sends.
enum class Field {
    KeyByteInt,    // BYTEINT from a key
    KeySmallInt,   // SMALLINT from a key
    KeyInteger,    // INTEGER from a key
    KeyBigInt,     // BIGINT from a key
    KeyFloat,      // FLOAT from a key
    Float,         // FLOAT from a float
    TextChar,      // CHAR(n), the text's UTF-8 bytes
    TextNumber,    // CHAR(n), a number text's characters
    TextFloat,     // FLOAT parsed from a text
    TextVarChar,   // VARCHAR(n): a 2-byte length, then the text's UTF-8 bytes (at most n)
    ByKeyLength,   // a key column whose type names no key field: BYTEINT to BIGINT by the declared length
};

struct FieldRule
{
    Field field;
    ColumnEncoder encoder;
    const char *defineFragment;   // %1 the 1-based record column, %2 the declared width n
    int32_t fixedWidth;           // bytes of a fixed field; 0: a field of the declared width n
    int32_t lengthBytes;          // bytes a variable field's length takes before its data (0: none)
    int32_t rejects[2];           // the statuses the encoder gives a rejected value (0: none)
};

struct TypeRow
{
    int code;
    const char *name;                 // in the panel's type list
    Field keyField;                   // the field of a key column with this type
    Field textField;                  // the field of a text column with this type
    const char *listingWords[2];      // SHOW's type words that give this code (nullptr: none), see below
};

// Every type code with its row, in code order.
std::span<const TypeRow> typeRows();
// The row of a code; nullptr for a code without one (a column without definition, or a code no panel
// offers).
const TypeRow *typeRow(int code);
// The rule of a field (not ByKeyLength, which chooseField resolves).
const FieldRule &fieldRule(Field field);
// The rule whose encoder this is; nullptr for an encoder not in the table.
const FieldRule *fieldRuleOf(ColumnEncoder encoder);

// The names of the panel's type list, in code order.
QStringList typeNames();

// The field a column gets from its host meta type (MetaInfo::type) and its definition (`code` and
// `len`, kNoDefinition and -1 without one), with the castNumber setting; and its declared width n:
// `len`, or maxStringLength for a text column without definition (fixed fields: their width).
struct FieldChoice
{
    const FieldRule *rule;
    int32_t width;
};
FieldChoice chooseField(int metaType, int code, int32_t len, int castNumber, int32_t maxStringLength);

// Bytes of a field in the record: the fixed width, or the length bytes and the declared width n.
inline int64_t recordBytes(const FieldRule &rule, int32_t width)
{
    return rule.fixedWidth != 0 ? rule.fixedWidth : int64_t(rule.lengthBytes) + width;
}

// The type code of a column from the type word of its SHOW line ("INTEGER", "DECIMAL(12,2)", "DATE",
// "BYTE(4)", ...). Each row's listingWords are prefixes of that word; a word ending in "$" must be the
// whole word. The longest match decides (a whole word before a prefix of its length); no match gives
// String: so "DATE" and "BYTE(4)" are loaded from text, "DECIMAL" is a number text, "BIGINT" a BIGINT.
int typeCodeFromListing(QStringView word);

} // namespace columntypes
