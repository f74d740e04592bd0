#pragma once

#include "standins/tddb/tdschema.h"
#include "standins/tddb/tdvalues.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <string>
#include <string_view>

// The fields of a FastLoad record as a DEFINE statement (or HELP TABLE) declares them, and the conversion
// of one field's bytes into a value of a table column. Integers and floats are little-endian; CHAR(n) is n
// bytes of text in the session character set (UTF-8); VARCHAR(n) is a 2-byte length and that many bytes.

enum class FieldType { ByteInt, SmallInt, Integer, BigInt, Float, Char, VarChar, Decimal, Date, Byte, VarByte };

struct FieldDef
{
    QString name;
    FieldType type = FieldType::Integer;
    int length = 0;    // CHAR, VARCHAR, VARBYTE
    int precision = 0; // DECIMAL
    int scale = 0;     // DECIMAL
    QString columnType; // HELP TABLE: the column's type as SHOW names it, when the field's differs (TIME)

    // Bytes in the record; for VARCHAR/VARBYTE the most it can take (2 + length).
    [[nodiscard]] int size() const;
    [[nodiscard]] bool variableLength() const { return type == FieldType::VarChar || type == FieldType::VarByte; }
    [[nodiscard]] QString typeText() const;
    // What SHOW prints: the type name in FastLoad's form (CHAR, VARCHAR, DECIMAL(p,s), TIME, TIMESTAMP(n),
    // ...) and the size (the text width for DECIMAL and DATE, the most for VARCHAR/VARBYTE).
    [[nodiscard]] QString shownType() const;
    [[nodiscard]] int shownSize() const;
};

// Parses a field type as DEFINE writes it: "INTEGER", "CHAR(20)", "DECIMAL(10,2)", ... True on failure
// with the reason in *why.
[[nodiscard]] bool parseFieldType(const QString &text, FieldDef *field, QString *why);

// The field HELP TABLE gives for a table column: the record field a client sends for it. Text-like
// columns (CHAR, VARCHAR, DATE, DECIMAL) are CHAR/VARCHAR fields of their width in characters; DECIMAL(p,s)
// is p + 2 characters wide (sign and point), DATE 10 ("YYYY-MM-DD").
[[nodiscard]] FieldDef fieldForColumn(const tddb::ColumnDef &column);

using tddb::CellValue;

// Converts the field at `bytes` (exactly the field's bytes; for VARCHAR the data after the length) into a
// value of `column`. Returns 0, or the Teradata error code of the failure (2616 numeric overflow, 2665
// invalid date, 2679 bad character, 3996 right truncation, 6706 untranslatable character).
[[nodiscard]] int convertField(const FieldDef &field, const unsigned char *bytes, int size,
                               const tddb::ColumnDef &column, bool trimTrailing, CellValue *out);

using tddb::appendKey;
