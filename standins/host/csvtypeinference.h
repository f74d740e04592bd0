// What the `new-load` maker learns from a CSV file before it writes a graph: the header's column names,
// the whole file's structure (every record has the header's number of fields, quoting is right, the text
// is UTF-8, every line ends the same way) and, from a sample of the rows (or all of them), a Teradata
// type for every column together with the way the host reads it and the writer sends it:
//
//   whole numbers 0 .. 2147483647            INTEGER        read as key,   sent as INTEGER
//   whole numbers 0 .. 4294967294            BIGINT         read as key,   sent as BIGINT
// (number text is digits, blanks, commas and a point after at most one sign; Teradata converts it)
//   other whole numbers (negative, larger)   INTEGER/BIGINT read as text,  sent as number text (CHAR)
//   fixed-point numbers, at most 4 decimals  DECIMAL(p,s)   read as text,  sent as number text (CHAR)
//   other numbers (more decimals, exponent)  FLOAT          read as float, sent as FLOAT
//   dates YYYY-MM-DD                         DATE           read as text,  sent as CHAR(10)
//   anything else                            VARCHAR(n)     read as text,  sent as CHAR(bytes)
//
// A number with a leading zero (00123) counts as text: it is a code, not a quantity. A header cell with a
// ":K" or ":F" suffix fixes the column's host type (key or float) as the host's CSV reader has it. When
// only a sample is read, widths get room to grow (a quarter more, rounded up to a multiple of 10) and
// DECIMAL two more integer digits; with every row read they are exactly the widest values.
#pragma once
#include <QString>
#include <QStringList>
#include <QVector>

struct CsvColumnType
{
    enum Kind { Integer, BigInt, Decimal, Float, Date, VarChar };

    QString name;            // as in the header, without a ":K"/":F" suffix
    Kind kind = VarChar;
    int precision = 0;       // Decimal
    int scale = 0;           // Decimal
    int width = 0;           // VarChar: characters (UTF-16 code units)
    int readType = 0;        // the host's meta type the readCSV node reads the column as (MetaInfo)
    int defType = 0;         // the writer's Def type code: 0 STRING, 1 FLOAT, 2 DECIMAL, 5 INTEGER, 6 BIGINT
    int fieldLength = 0;     // the writer's Def len: the record field's width in bytes
    bool unicode = false;    // VarChar: some value is not ASCII
    qint64 values = 0;       // non-missing values in the sample

    // The column's type in a CREATE TABLE: "INTEGER", "DECIMAL(8,2)", "VARCHAR(50) CHARACTER SET UNICODE",
    // "DATE FORMAT 'YYYY-MM-DD'".
    QString sqlType() const;
    // How the writer sends it: "INTEGER", "FLOAT", "CHAR(12)", ...
    QString fieldType() const;
};

struct CsvSurvey
{
    QString path;
    QVector<CsvColumnType> columns;
    qint64 rows = 0;         // data records in the file
    qint64 sampledRows = 0;  // of which the types were inferred from
    bool crlf = false;       // lines end in CR LF (else LF)
};

struct CsvSurveyOptions
{
    bool sampleAll = false;
    qint64 sampleRows = 10000;
};

inline constexpr int kMaxDecimalScale = 4;
inline constexpr int kMaxDecimalPrecision = 18;

// Reads the file. True on failure, with a message naming the file (and the line where one applies).
[[nodiscard]] bool surveyCsv(const QString &path, const CsvSurveyOptions &options, CsvSurvey *survey,
                             QString *error);

// The sampled width w with room to grow: w + w/4 rounded up to a multiple of 10 (at least 10).
int widthWithRoom(qint64 widest);
