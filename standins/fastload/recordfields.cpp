#include "recordfields.h"

#include <QLocale>
#include <QRegularExpression>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

using tddb::ColumnDef;
using tddb::ColumnType;

namespace {

int decimalBytes(int precision)
{
    if (precision <= 2)
        return 1;
    if (precision <= 4)
        return 2;
    if (precision <= 9)
        return 4;
    return 8; // up to 18 digits; DEFINE refuses more
}

template<typename T>
T readLe(const unsigned char *p)
{
    T v;
    std::memcpy(&v, p, sizeof v); // the records are little-endian, as this machine
    return v;
}

} // namespace

int FieldDef::size() const
{
    switch (type) {
    case FieldType::ByteInt: return 1;
    case FieldType::SmallInt: return 2;
    case FieldType::Integer: return 4;
    case FieldType::BigInt: return 8;
    case FieldType::Float: return 8;
    case FieldType::Char:
    case FieldType::Byte: return length;
    case FieldType::VarChar:
    case FieldType::VarByte: return 2 + length;
    case FieldType::Decimal: return decimalBytes(precision);
    case FieldType::Date: return 4;
    }
    return 0;
}

QString FieldDef::typeText() const
{
    switch (type) {
    case FieldType::ByteInt: return QStringLiteral("BYTEINT");
    case FieldType::SmallInt: return QStringLiteral("SMALLINT");
    case FieldType::Integer: return QStringLiteral("INTEGER");
    case FieldType::BigInt: return QStringLiteral("BIGINT");
    case FieldType::Float: return QStringLiteral("FLOAT");
    case FieldType::Char: return QStringLiteral("CHAR(%1)").arg(length);
    case FieldType::VarChar: return QStringLiteral("VARCHAR(%1)").arg(length);
    case FieldType::VarByte: return QStringLiteral("VARBYTE(%1)").arg(length);
    case FieldType::Byte: return QStringLiteral("BYTE(%1)").arg(length);
    case FieldType::Decimal: return QStringLiteral("DECIMAL(%1,%2)").arg(precision).arg(scale);
    case FieldType::Date: return QStringLiteral("DATE");
    }
    return QString();
}

QString FieldDef::shownType() const
{
    if (!columnType.isEmpty())
        return columnType;
    switch (type) {
    case FieldType::Char: return QStringLiteral("CHAR");
    case FieldType::VarChar: return QStringLiteral("VARCHAR");
    case FieldType::VarByte: return QStringLiteral("VARBYTE");
    case FieldType::Byte: return QStringLiteral("BYTE");
    default: return typeText();
    }
}

int FieldDef::shownSize() const
{
    return type == FieldType::Decimal || type == FieldType::Date || variableLength() ? length : size();
}

bool parseFieldType(const QString &text, FieldDef *field, QString *why)
{
    static const QRegularExpression re(
        QStringLiteral("^\\s*([A-Za-z]+)\\s*(?:\\(\\s*(\\d+)\\s*(?:,\\s*(\\d+)\\s*)?\\))?\\s*$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch()) {
        *why = QStringLiteral("'%1' is not a field type").arg(text.trimmed());
        return true;
    }
    const QString word = m.captured(1).toUpper();
    const bool hasLen = !m.captured(2).isEmpty();
    const int len = m.captured(2).toInt();
    const bool hasScale = !m.captured(3).isEmpty();
    FieldDef f = *field;
    auto noArgs = [&](FieldType t) {
        f.type = t;
        return !hasLen;
    };
    bool ok = true;
    if (word == QLatin1String("BYTEINT"))
        ok = noArgs(FieldType::ByteInt);
    else if (word == QLatin1String("SMALLINT"))
        ok = noArgs(FieldType::SmallInt);
    else if (word == QLatin1String("INTEGER") || word == QLatin1String("INT"))
        ok = noArgs(FieldType::Integer);
    else if (word == QLatin1String("BIGINT"))
        ok = noArgs(FieldType::BigInt);
    else if (word == QLatin1String("FLOAT"))
        ok = noArgs(FieldType::Float);
    else if (word == QLatin1String("DATE"))
        ok = noArgs(FieldType::Date);
    else if (word == QLatin1String("CHAR") || word == QLatin1String("CHARACTER")) {
        f.type = FieldType::Char;
        f.length = hasLen ? len : 1;
        ok = !hasScale && f.length >= 1 && f.length <= 64000;
    } else if (word == QLatin1String("BYTE")) {
        f.type = FieldType::Byte;
        f.length = hasLen ? len : 1;
        ok = !hasScale && f.length >= 1 && f.length <= 64000;
    } else if (word == QLatin1String("VARCHAR") || word == QLatin1String("VARBYTE")) {
        f.type = word == QLatin1String("VARCHAR") ? FieldType::VarChar : FieldType::VarByte;
        f.length = len;
        ok = hasLen && !hasScale && len >= 1 && len <= 64000;
    } else if (word == QLatin1String("DECIMAL") || word == QLatin1String("DEC")) {
        f.type = FieldType::Decimal;
        f.precision = hasLen ? len : 5;
        f.scale = hasScale ? m.captured(3).toInt() : 0;
        ok = f.precision >= 1 && f.precision <= 18 && f.scale <= f.precision;
    } else {
        *why = QStringLiteral("'%1' is not a field type this FastLoad knows").arg(word);
        return true;
    }
    if (!ok) {
        *why = QStringLiteral("bad length or precision in '%1'").arg(text.trimmed());
        return true;
    }
    *field = f;
    return false;
}

FieldDef fieldForColumn(const ColumnDef &c)
{
    FieldDef f;
    f.name = c.name;
    auto text = [&](int width, const QString &shown) {
        f.type = FieldType::Char;
        f.length = width;
        f.columnType = shown;
    };
    switch (c.type) {
    case ColumnType::ByteInt: f.type = FieldType::ByteInt; break;
    case ColumnType::SmallInt: f.type = FieldType::SmallInt; break;
    case ColumnType::Integer: f.type = FieldType::Integer; break;
    case ColumnType::BigInt: f.type = FieldType::BigInt; break;
    case ColumnType::Float: f.type = FieldType::Float; break;
    case ColumnType::Char: f.type = FieldType::Char; f.length = c.length; break;
    case ColumnType::VarChar: f.type = FieldType::VarChar; f.length = c.length; break;
    case ColumnType::Byte: f.type = FieldType::Byte; f.length = c.length; break;
    case ColumnType::VarByte: f.type = FieldType::VarByte; f.length = c.length; break;
    case ColumnType::Decimal:
        f.type = FieldType::Decimal;
        f.precision = c.precision;
        f.scale = c.scale;
        f.length = c.precision + 2;
        break;
    case ColumnType::Date: f.type = FieldType::Date; f.length = 10; break;
    // A time is sent as its text: "hh:mi:ss" and, with fraction digits, "." and the digits.
    case ColumnType::Time: text(c.precision == 0 ? 8 : 9 + c.precision, QStringLiteral("TIME")); break;
    case ColumnType::Timestamp:
        text(c.precision == 0 ? 19 : 20 + c.precision, QStringLiteral("TIMESTAMP(%1)").arg(c.precision));
        break;
    }
    return f;
}

int convertField(const FieldDef &field, const unsigned char *b, int size, const ColumnDef &column, bool trimTrailing,
                 CellValue *out)
{
    tddb::SourceValue src;
    switch (field.type) {
    case FieldType::ByteInt: src.n = readLe<int8_t>(b); break;
    case FieldType::SmallInt: src.n = readLe<int16_t>(b); break;
    case FieldType::Integer: src.n = readLe<int32_t>(b); break;
    case FieldType::BigInt: src.n = readLe<int64_t>(b); break;
    case FieldType::Float:
        src.kind = tddb::SourceValue::Real;
        src.d = readLe<double>(b);
        break;
    case FieldType::Decimal:
        src.scale = field.scale;
        switch (size) {
        case 1: src.n = readLe<int8_t>(b); break;
        case 2: src.n = readLe<int16_t>(b); break;
        case 4: src.n = readLe<int32_t>(b); break;
        default: src.n = readLe<int64_t>(b); break;
        }
        break;
    case FieldType::Date: {
        src.n = readLe<int32_t>(b); // Teradata's integer form; a DATE column reads it as a date
        break;
    }
    case FieldType::Char:
    case FieldType::VarChar: {
        std::string_view t(reinterpret_cast<const char *>(b), size_t(size));
        if (trimTrailing)
            while (!t.empty() && t.back() == ' ')
                t.remove_suffix(1);
        src.kind = tddb::SourceValue::Text;
        src.text = t;
        break;
    }
    case FieldType::Byte:
    case FieldType::VarByte:
        src.kind = tddb::SourceValue::Bytes;
        src.text = std::string_view(reinterpret_cast<const char *>(b), size_t(size));
        break;
    }
    return tddb::toColumn(src, column, trimTrailing, out);
}

