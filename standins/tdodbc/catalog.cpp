// The catalog functions (SQLTables, SQLColumns, SQLPrimaryKeys, SQLGetTypeInfo): result sets the driver
// makes from the local database's table definitions, with the columns ODBC defines for each.
#include "catalog.h"

#include <QRegularExpression>

namespace tdodbc {

namespace {

// A search pattern of the catalog functions: % any text, _ one character, \ escapes; letter case is
// ignored, as in Teradata's names. A null pattern matches everything.
bool matches(const QString &pattern, const QString &name)
{
    if (pattern.isNull())
        return true;
    QString re;
    for (int i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == u'\\' && i + 1 < pattern.size())
            re += QRegularExpression::escape(QString(pattern.at(++i)));
        else if (c == u'%')
            re += QStringLiteral(".*");
        else if (c == u'_')
            re += QLatin1Char('.');
        else
            re += QRegularExpression::escape(QString(c));
    }
    return QRegularExpression(QRegularExpression::anchoredPattern(re), QRegularExpression::CaseInsensitiveOption)
        .match(name)
        .hasMatch();
}

struct TypeFacts
{
    SQLSMALLINT sqlType;
    qint64 size;
    qint64 radix; // 0: none
};

TypeFacts facts(const tddb::ColumnDef &c)
{
    switch (c.type) {
    case tddb::ColumnType::ByteInt: return {SQL_TINYINT, 3, 10};
    case tddb::ColumnType::SmallInt: return {SQL_SMALLINT, 5, 10};
    case tddb::ColumnType::Integer: return {SQL_INTEGER, 10, 10};
    case tddb::ColumnType::BigInt: return {SQL_BIGINT, 19, 10};
    case tddb::ColumnType::Float: return {SQL_DOUBLE, 15, 2};
    case tddb::ColumnType::Decimal: return {SQL_DECIMAL, c.precision, 10};
    case tddb::ColumnType::Date: return {SQL_WVARCHAR, 10, 0};
    case tddb::ColumnType::Time: return {SQL_WVARCHAR, c.precision ? 9 + c.precision : 8, 0};
    case tddb::ColumnType::Timestamp: return {SQL_WVARCHAR, c.precision ? 20 + c.precision : 19, 0};
    case tddb::ColumnType::Char: return {SQL_WCHAR, c.length, 0};
    case tddb::ColumnType::VarChar: return {SQL_WVARCHAR, c.length, 0};
    case tddb::ColumnType::Byte: return {SQL_BINARY, c.length, 0};
    case tddb::ColumnType::VarByte: return {SQL_VARBINARY, c.length, 0};
    }
    return {SQL_WVARCHAR, 1, 0};
}

QVariant orNull(qint64 v, bool present)
{
    return present ? QVariant(v) : QVariant();
}

// The tables of the connection's database whose names match, with their definitions.
QList<tddb::TableDef> tablesMatching(Statement *stmt, const QString &pattern)
{
    QList<tddb::TableDef> out;
    tddb::Database &db = *stmt->connection->database;
    // The tables of the session's default database, under their names in it.
    for (const QString &name : db.tableNames(db.defaultDatabase())) {
        tddb::TableDef def;
        if (matches(pattern, name) && !db.table(name, &def)) {
            def.name = name;
            out << def;
        }
    }
    return out;
}

} // namespace

SQLRETURN catalogTables(Statement *stmt, const CatalogArguments &a)
{
    QList<QVariantList> rows;
    const QString schema = stmt->connection->user;
    const bool wantTables = a.tableType.isNull() || a.tableType.contains(QLatin1String("TABLE"), Qt::CaseInsensitive);
    if (wantTables && matches(a.schema, schema))
        for (const tddb::TableDef &t : tablesMatching(stmt, a.table))
            rows << QVariantList{QVariant(), schema, t.name, QStringLiteral("TABLE"), QVariant()};
    stmt->setResult({QStringLiteral("TABLE_CAT"), QStringLiteral("TABLE_SCHEM"), QStringLiteral("TABLE_NAME"),
                     QStringLiteral("TABLE_TYPE"), QStringLiteral("REMARKS")},
                    rows);
    return SQL_SUCCESS;
}

SQLRETURN catalogColumns(Statement *stmt, const CatalogArguments &a)
{
    QList<QVariantList> rows;
    const QString schema = stmt->connection->user;
    if (matches(a.schema, schema))
        for (const tddb::TableDef &t : tablesMatching(stmt, a.table))
            for (int i = 0; i < t.columns.size(); ++i) {
                const tddb::ColumnDef &c = t.columns.at(i);
                if (!matches(a.column, c.name))
                    continue;
                const TypeFacts f = facts(c);
                const bool text = f.sqlType == SQL_WCHAR || f.sqlType == SQL_WVARCHAR;
                rows << QVariantList{QVariant(), schema, t.name, c.name, qint64(f.sqlType),
                                     c.typeText().section(QLatin1Char('('), 0, 0), f.size,
                                     text ? 2 * f.size : f.size, orNull(c.scale, c.type == tddb::ColumnType::Decimal),
                                     orNull(f.radix, f.radix != 0), qint64(c.notNull ? SQL_NO_NULLS : SQL_NULLABLE),
                                     QVariant(), QVariant(), qint64(f.sqlType), QVariant(),
                                     orNull(2 * f.size, text), qint64(i + 1),
                                     c.notNull ? QStringLiteral("NO") : QStringLiteral("YES")};
            }
    stmt->setResult({QStringLiteral("TABLE_CAT"), QStringLiteral("TABLE_SCHEM"), QStringLiteral("TABLE_NAME"),
                     QStringLiteral("COLUMN_NAME"), QStringLiteral("DATA_TYPE"), QStringLiteral("TYPE_NAME"),
                     QStringLiteral("COLUMN_SIZE"), QStringLiteral("BUFFER_LENGTH"), QStringLiteral("DECIMAL_DIGITS"),
                     QStringLiteral("NUM_PREC_RADIX"), QStringLiteral("NULLABLE"), QStringLiteral("REMARKS"),
                     QStringLiteral("COLUMN_DEF"), QStringLiteral("SQL_DATA_TYPE"), QStringLiteral("SQL_DATETIME_SUB"),
                     QStringLiteral("CHAR_OCTET_LENGTH"), QStringLiteral("ORDINAL_POSITION"), QStringLiteral("IS_NULLABLE")},
                    rows);
    return SQL_SUCCESS;
}

SQLRETURN catalogPrimaryKeys(Statement *stmt, const CatalogArguments &a)
{
    if (a.table.isNull())
        return stmt->failDriver("HY009", "Invalid use of null pointer");
    QList<QVariantList> rows;
    tddb::TableDef t;
    // The arguments are names here, not patterns. A unique primary index is the table's key.
    if (!stmt->connection->database->table(a.table, &t) && t.uniquePrimaryIndex)
        for (int k = 0; k < t.primaryIndex.size(); ++k)
            rows << QVariantList{QVariant(), stmt->connection->user, t.name, t.columns.at(t.primaryIndex.at(k)).name,
                                 qint64(k + 1), QVariant()};
    stmt->setResult({QStringLiteral("TABLE_CAT"), QStringLiteral("TABLE_SCHEM"), QStringLiteral("TABLE_NAME"),
                     QStringLiteral("COLUMN_NAME"), QStringLiteral("KEY_SEQ"), QStringLiteral("PK_NAME")},
                    rows);
    return SQL_SUCCESS;
}

SQLRETURN catalogTypeInfo(Statement *stmt, SQLSMALLINT wanted)
{
    struct Type
    {
        const char *name;
        SQLSMALLINT sqlType;
        qint64 size;
        const char *prefix;
        const char *params;
        qint64 radix;
    };
    static const Type types[] = {
        {"BYTEINT", SQL_TINYINT, 3, nullptr, nullptr, 10},
        {"BIGINT", SQL_BIGINT, 19, nullptr, nullptr, 10},
        {"BYTE", SQL_BINARY, 64000, "'", "max length", 0},
        {"VARBYTE", SQL_VARBINARY, 64000, "'", "max length", 0},
        {"CHAR", SQL_WCHAR, 64000, "'", "max length", 0},
        {"DECIMAL", SQL_DECIMAL, 38, nullptr, "precision,scale", 10},
        {"INTEGER", SQL_INTEGER, 10, nullptr, nullptr, 10},
        {"SMALLINT", SQL_SMALLINT, 5, nullptr, nullptr, 10},
        {"FLOAT", SQL_DOUBLE, 15, nullptr, nullptr, 2},
        {"VARCHAR", SQL_WVARCHAR, 64000, "'", "max length", 0},
        {"DATE", SQL_WVARCHAR, 10, "DATE '", nullptr, 0},
        {"TIME", SQL_WVARCHAR, 15, "TIME '", "fraction digits", 0},
        {"TIMESTAMP", SQL_WVARCHAR, 26, "TIMESTAMP '", "fraction digits", 0},
    };
    QList<QVariantList> rows;
    for (const Type &t : types) {
        if (wanted != SQL_ALL_TYPES && wanted != t.sqlType)
            continue;
        const bool text = t.sqlType == SQL_WCHAR || t.sqlType == SQL_WVARCHAR;
        const QVariant prefix = t.prefix ? QVariant(QString::fromLatin1(t.prefix)) : QVariant();
        rows << QVariantList{QString::fromLatin1(t.name), qint64(t.sqlType), t.size, prefix,
                             t.prefix ? QVariant(QStringLiteral("'")) : QVariant(),
                             t.params ? QVariant(QString::fromLatin1(t.params)) : QVariant(), qint64(SQL_NULLABLE),
                             qint64(text), qint64(SQL_SEARCHABLE), orNull(0, t.radix != 0), qint64(SQL_FALSE),
                             orNull(0, t.radix != 0), QVariant(), orNull(0, t.sqlType == SQL_DECIMAL),
                             orNull(38, t.sqlType == SQL_DECIMAL), qint64(t.sqlType), QVariant(),
                             orNull(t.radix, t.radix != 0), QVariant()};
    }
    stmt->setResult({QStringLiteral("TYPE_NAME"), QStringLiteral("DATA_TYPE"), QStringLiteral("COLUMN_SIZE"),
                     QStringLiteral("LITERAL_PREFIX"), QStringLiteral("LITERAL_SUFFIX"), QStringLiteral("CREATE_PARAMS"),
                     QStringLiteral("NULLABLE"), QStringLiteral("CASE_SENSITIVE"), QStringLiteral("SEARCHABLE"),
                     QStringLiteral("UNSIGNED_ATTRIBUTE"), QStringLiteral("FIXED_PREC_SCALE"),
                     QStringLiteral("AUTO_UNIQUE_VALUE"), QStringLiteral("LOCAL_TYPE_NAME"), QStringLiteral("MINIMUM_SCALE"),
                     QStringLiteral("MAXIMUM_SCALE"), QStringLiteral("SQL_DATA_TYPE"), QStringLiteral("SQL_DATETIME_SUB"),
                     QStringLiteral("NUM_PREC_RADIX"), QStringLiteral("INTERVAL_PRECISION")},
                    rows);
    return SQL_SUCCESS;
}

} // namespace tdodbc
