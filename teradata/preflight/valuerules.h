// Which values the database would refuse for a column when FastLoad applies a record: the refusals that
// send a row to error table 1, with Teradata's codes. Only what the check can tell from the value and the
// column's type; a value it cannot judge passes.
#pragma once
#include "tablecolumns.h"

#include <QString>

struct CellValue
{
    enum Kind { Missing, Key, Float, Text };
    Kind kind = Missing;
    quint32 key = 0;
    QString text;   // the text of a Text value
};

// 0 when the column takes the value, else the code: 2616 numeric overflow, 2679 not a number, 2665 no
// such date, 3996 text longer than the column, 3604 NULL for a NOT NULL column.
int refusalCode(const TableColumn &column, const CellValue &value);
// A few words for a code of refusalCode.
QString refusalMeaning(int code);
