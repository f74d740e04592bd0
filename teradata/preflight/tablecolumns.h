// The columns of the load's target as far as the check needs them: name, type, width, NOT NULL and
// DEFAULT. Read from a CREATE TABLE text (the writer's CreateTable setting, or SHOW TABLE's answer) or
// from FastLoad's SHOW listing (which tells neither NOT NULL nor DEFAULT).
#pragma once
#include "fastloadlook.h"

#include <QList>
#include <QString>

struct TableColumn
{
    QString name;
    QString type;        // upper case, without arguments: CHAR, VARCHAR, INTEGER, DECIMAL, DATE, ...
    int length = 0;      // CHAR/VARCHAR/BYTE characters or bytes; DECIMAL precision
    int scale = 0;       // DECIMAL scale
    bool notNull = false;
    bool hasDefault = false;
    bool nullKnown = false; // NOT NULL and DEFAULT are known (from a CREATE TABLE text)
    bool latin = false;     // CHARACTER SET LATIN (else UNICODE, the default)
};

// The column definitions of "CREATE [SET|MULTISET] TABLE name [, options] ( ... ) [index clauses]";
// empty when the text is not one.
QList<TableColumn> columnsOfCreateText(const QString &createText);
// The columns of a SHOW listing.
QList<TableColumn> columnsOfLayout(const QList<LayoutField> &fields);

// A column by name, without regard to letter case or double quotes; null when none.
const TableColumn *findColumn(const QList<TableColumn> &columns, const QString &name);

bool isNumericType(const QString &type);
bool isTextType(const QString &type);
// The most bytes of UTF-8 a value of a CHAR/VARCHAR column can take: 2 a character for LATIN (up to
// U+00FF), 4 for UNICODE.
int utf8Capacity(const TableColumn &column);
// The writer's type text of a column: "VARCHAR(10)", "DECIMAL(12,2)", "INTEGER".
QString typeText(const TableColumn &column);
