#pragma once

#include "tderror.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tddb {

// The column types the stand-in database knows, with Teradata's names.
enum class ColumnType { Char, VarChar, ByteInt, SmallInt, Integer, BigInt, Float, Decimal, Date, Time, Timestamp, Byte, VarByte };

struct ColumnDef
{
    QString name;
    ColumnType type = ColumnType::Integer;
    int length = 0;      // CHAR, VARCHAR, BYTE, VARBYTE: (maximum) length in characters (bytes for BYTE, VARBYTE)
    int precision = 0;   // DECIMAL; TIME and TIMESTAMP: fraction digits of the seconds
    int scale = 0;       // DECIMAL
    bool notNull = false;
    bool caseSpecific = false;
    QString characterSet; // as written (LATIN, UNICODE, ...); empty when not given

    // The type as Teradata writes it: "CHAR(10)", "DECIMAL(12,2)", "INTEGER", ...
    [[nodiscard]] QString typeText() const;
};

struct TableDef
{
    QString name;                 // as written, quotes removed; a qualified name keeps its "db.table" form
    bool multiset = false;        // SET is Teradata's default
    QList<ColumnDef> columns;
    QList<int> primaryIndex;      // column positions; the first column when the text names none
    bool uniquePrimaryIndex = false;
    QString createText;           // the statement the table was made from, trimmed, without the final ';'

    [[nodiscard]] int columnIndex(const QString &columnName) const; // -1 when missing (letter case ignored)
    // A CREATE TABLE statement for this definition under another name (used for the error tables).
    [[nodiscard]] QString canonicalCreateText(const QString &tableName) const;
};

// Parses a Teradata CREATE TABLE statement ([SET|MULTISET] TABLE name [, options] (columns) [[UNIQUE]
// PRIMARY INDEX (cols)]). On failure returns true and sets `error` (3706 syntax error).
[[nodiscard]] bool parseCreateTable(const QString &text, TableDef *table, TdError *error);

// An INSERT request as the SQL path takes it: INSERT|INS [INTO] table [(columns)] VALUES (values), each
// value a literal ('text', a number, NULL, DATE/TIME/TIMESTAMP 'text', 'hex'XB) or a ? parameter.
struct InsertValue
{
    enum Kind { Null, Number, Text, Bytes, Parameter } kind = Null;
    QString text;       // Number and Text; Bytes: the hex digits
    int parameter = 0;  // Parameter: 0-based position among the request's ? marks
};

struct InsertStatement
{
    QString table;
    QStringList columns; // empty: all columns in order
    QList<InsertValue> values;
};

// True on failure with `error` set (3706 for what is not such an INSERT, a column named twice included).
[[nodiscard]] bool parseInsert(const QString &text, InsertStatement *insert, TdError *error);

// UPDATE|UPD table SET column = value, ... [WHERE condition]: the values as an INSERT's; the condition is
// kept as written ("WHERE ...") and runs on SQLite.
struct UpdateStatement
{
    QString table;
    QStringList columns;
    QList<InsertValue> values;
    QString where;          // empty: every row
    int setParameters = 0;  // the ? marks of the SET list; those of the condition follow
};
[[nodiscard]] bool parseUpdate(const QString &text, UpdateStatement *update, TdError *error);

// The ? parameter marks of a request, outside quotes and comments.
[[nodiscard]] int countParameters(const QString &request);

// Splits a script at the ';' that end statements, ignoring those inside quotes and comments. Each piece is
// trimmed; empty pieces are dropped. A last statement without ';' is kept. A LOGON statement ends at its
// first ';': the quote characters of a password quote nothing.
[[nodiscard]] QStringList splitStatements(const QString &script);

// The statement without the blanks and comments before it.
[[nodiscard]] QString withoutLeadingComments(QString statement);
// A LOGON statement in any form: any letter case, an optional leading '.', anything after the word
// ("logon(" included). Whatever a LOGON holds after its first comma is the password and never shown.
[[nodiscard]] bool isLogonStatement(const QString &statement);

// Reads a possibly qualified, possibly double-quoted object name at the start of `text` (after blanks):
// `db.table`, `"My Table"`. Returns the name with quotes removed and sets `consumed` to the characters read;
// an empty result means no name was there.
[[nodiscard]] QString readObjectName(const QString &text, int *consumed);

// Names compare without regard to letter case, as in Teradata.
[[nodiscard]] inline bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The name quoted for SQLite ("a""b").
[[nodiscard]] QString sqliteQuoted(const QString &name);

} // namespace tddb
