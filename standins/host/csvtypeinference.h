// What the `new-load` maker learns from a CSV file before it writes a graph: the columns' names, the
// whole file's structure (read through the host's CSV reader, so every record has the header's number of
// fields, quoting is right, the text is UTF-8, and a value of a key or float column passes the reader's
// rule) and a Teradata type for every column, with the way the host reads it and the writer sends it.
// The types come from every row, or with a sample size from the first N rows only.
//
//   whole numbers 0 .. 4294967294 (the key rule)   BYTEINT, SMALLINT, INTEGER or BIGINT by range; read as
//                                                  key, sent as that binary type
//   other whole numbers (signs, beyond keys)       BYTEINT .. BIGINT by range, else DECIMAL(p,0) up to
//                                                  38 digits; read as text, sent as number text (CHAR)
//   numbers with a point, at most 38 digits        DECIMAL(p,s); read as text, sent as number text (CHAR)
//   other numbers (exponent, more digits)          FLOAT where the double keeps every value, else VARCHAR
//                                                  with a note; read as float, sent as FLOAT
//   dates YYYY-MM-DD                               DATE; read as text, sent as CHAR(10)
//   anything else                                  VARCHAR(n); read as text, sent as a VARCHAR field
//
// Number text is csvNumberText's form: a sign, no blanks, no thousands separators; a whole part with a
// leading zero (00123) makes the column text: it is a code, not a quantity. Empty fields, "" and the
// declared null markers are missing values and say nothing about the type; numbers and dates read as
// text are read with "" missing. A header cell with a ":K" or ":F" suffix fixes the column's host type.
//
// From a sample, widths get room to grow (a quarter more, rounded up to a multiple of 10), DECIMAL two
// more integer digits, and whole numbers at least INTEGER; every row after the sample is still read and
// must fit the type the sample gave, else the survey fails naming the line, the column and the value.
#pragma once
#include "csvformat.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

struct CsvColumnType
{
    enum Kind { ByteInt, SmallInt, Integer, BigInt, Decimal, Float, Date, VarChar };

    QString name;            // as in the header, without a ":K"/":F" suffix
    QString headerName;      // the header's name of the column (empty without a header)
    Kind kind = VarChar;
    int precision = 0;       // Decimal
    int scale = 0;           // Decimal
    int width = 0;           // VarChar: characters (UTF-16 code units)
    int readType = 0;        // the host's meta type the readCSV node reads the column as (MetaInfo)
    int defType = 0;         // the writer's Def type code (0 CHAR, 1 FLOAT, 2 DECIMAL, 3..6 BYTEINT..BIGINT)
    int fieldLength = 0;     // the writer's Def len: the record field's width in bytes
    bool unicode = false;    // VarChar: some value is not ASCII
    qint64 values = 0;       // non-missing values in the rows the type came from
    qint64 distinct = 0;     // distinct non-missing values among them
    bool distinctEstimated = false;   // above 4096 distinct values the count is an estimate (about 2%)
    bool lineNumber = false; // not in the file: the line number readCSV gives every row

    // Read as text but carrying numbers or a date: "" is missing there.
    bool quotedEmptyMissing() const;
    // The column's type in a CREATE TABLE: "INTEGER", "DECIMAL(8,2)", "VARCHAR(50) CHARACTER SET UNICODE",
    // "DATE FORMAT 'YYYY-MM-DD'".
    QString sqlType() const;
    // How the writer sends it: "INTEGER", "FLOAT", "CHAR(12) number text", "VARCHAR(50)", ...
    QString fieldType() const;
    // The bytes its field takes in a FastLoad record at its widest (a VARCHAR field's length prefix counted).
    int recordBytes() const;
};

struct CsvSurvey
{
    QString path;
    QVector<CsvColumnType> columns;
    qint64 rows = 0;         // data records in the file
    qint64 sampledRows = 0;  // of which the types were inferred from
    qint64 lastLine = 0;     // the line the last record starts on
    bool crlf = false;       // lines end in CR LF (else LF)
    QStringList notes;       // what the user should know about a type (a number column typed VARCHAR)
    QString headerAsData;    // non-empty when the header row looks like a row of data: why
};

struct CsvSurveyOptions
{
    qint64 sampleRows = 0;          // 0: types from every row
    CsvReadOptions read;            // lines to skip, header or none, null markers: as the graph will read
    QStringList names;              // without a header: the columns' names (empty: c1, c2, ...)
    int varCharFieldType = 0;       // the writer's type code for text columns (0 CHAR, or a VARCHAR field)
    // Called now and then while the file is read: bytes read, the file's size, rows so far.
    std::function<void(qint64, qint64, qint64)> progress;
};

inline constexpr int kMaxDecimalDigits = 38;
// A FastLoad record (the fields at their widest and the indicator bytes) takes at most 64 KiB.
inline constexpr qint64 kMaxRecordBytes = 64 * 1024;

// Reads the file. True on failure, with a message naming the file (and the line where one applies).
[[nodiscard]] bool surveyCsv(const QString &path, const CsvSurveyOptions &options, CsvSurvey *survey,
                             QString *error);

// The sampled width w with room to grow: w + w/4 rounded up to a multiple of 10 (at least 10).
int widthWithRoom(qint64 widest);
