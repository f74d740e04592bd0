// The host's CSV files: RFC 4180 quoting, UTF-8, a header row whose cells name the columns. A header
// cell ending in ":K" makes a key column, one ending in ":F" a float column (the suffix is not part of
// the name); every other column is text. In a record an empty unquoted field is a missing value and
// `""` an empty text (missing in key and float columns). Lines end in LF or CR LF; a UTF-8 byte-order
// mark before the header is skipped. In a file of more than one column an empty line carries no record
// and is skipped. Records and fields come from csvtokenizer.h, the values' rules from csvvaluerules.h.
//
// Both classes stream: the reader decodes each record straight into the host's stored value forms in
// one buffer that it reuses, the writer encodes each row into one output buffer written in large
// blocks. Neither keeps more than one record in memory.
#pragma once
#include "csvtokenizer.h"
#include "csvvaluerules.h"
#include "standins/ombrixcore/outputfile.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <algorithm>
#include <cstdint>
#include <vector>

class OneRow;

// Splits a header cell into the column name and the host's meta type (MetaInfo::Key, ::Float, ::Text).
int csvColumnType(const QString &headerCell, QString *name);
// The header cell for a column: the name, plus ":K" or ":F" for key and float columns.
QString csvHeaderCell(const QString &name, int type);

// How a file is read, beyond its own header.
struct CsvReadOptions
{
    qint64 skipLines = 0;       // lines above the header (or above the first record) that are not read
    bool header = true;         // false: the first record is data; the columns are named c1, c2, ...
    QStringList nullMarkers;    // an unquoted field equal to one of these is missing, in every column
};

// One column of the rows the reader gives.
struct CsvColumn
{
    QString name;
    int type = 0;                      // MetaInfo::Key, ::Float or ::Text
    bool quotedEmptyMissing = false;   // a text column: "" is missing too (numbers and dates sent as text)
    bool lineNumber = false;           // not a field of the file: the line its record starts on (a key)
};

class CsvReader
{
public:
    enum Result { Row, End, Failed };

    // Opens the file and reads its header row (without a header: looks at the first record for the
    // number of columns). True on failure, with a message naming the file and the cause (and the line,
    // for a malformed header) in *error.
    [[nodiscard]] bool open(const QString &path, QString *error) { return open(path, CsvReadOptions(), error); }
    [[nodiscard]] bool open(const QString &path, const CsvReadOptions &options, QString *error);

    // The file's columns: the header's names (c1, c2, ... without a header) and its types.
    int nColumns() const { return int(names.size()); }
    const QStringList &columnNames() const { return names; }
    const QVector<int> &columnTypes() const { return headerTypes; }
    // Replaces the file columns' types (one per column; the caller checks that they agree with it).
    void setColumnTypes(const QVector<int> &columnTypes);
    // Gives the rows other columns: the file's columns in their order, each with a name, type and rule,
    // and line-number columns anywhere among them. The caller checks that they agree with the header.
    void setColumns(const QVector<CsvColumn> &columns);
    const QVector<CsvColumn> &rowColumns() const { return out; }
    // Gives `row` the columns of the rows: names and meta types (size -1).
    void setLayout(OneRow &row) const;

    // Decodes the next record and points row's value cells (row laid out by setLayout) at it. The
    // values stay valid until the next call. Failed: *error names the file, the line and the cause.
    Result next(OneRow &row, QString *error);

    // True when the last call of next() failed because the record had another number of fields.
    bool fieldCountFailed() const { return raggedRecord; }
    // The record just read, as the file has it (for new-load's survey).
    const CsvTokenizer &records() const { return tokenizer; }
    // Whether the field of a file column is missing by that column's rule.
    bool missing(int fileColumn, const CsvField &field) const { return rules[size_t(fileColumn)].missing(field); }

private:
    Result valueError(const CsvField &field, const QString &cause, QString *error) const;
    void buildRules();
    uint8_t *reserve(size_t bytes);

    CsvTokenizer tokenizer;
    CsvReadOptions options;
    QStringList names;
    QVector<int> headerTypes;       // by the header's suffixes
    QVector<CsvColumn> out;
    std::vector<int> fileIndex;     // per output column: its field, or -1 for a line number
    std::vector<CsvMissingRule> rules;   // per file column
    std::vector<int> fileTypes;     // per file column: the type it is read as
    bool pendingFirst = false;      // without a header: the first record is read and not yet given
    bool raggedRecord = false;

    std::vector<uint8_t> store;    // the decoded values of the current record
    size_t storeUsed = 0;
    std::vector<size_t> offsets;
};

class CsvWriter
{
public:
    // Creates the file under a temporary name; nothing appears at `path` until commit(). True on failure.
    [[nodiscard]] bool open(const QString &path, QString *error);
    // Writes the header with the first row, then the row. Every row must have the first row's number of
    // columns. True on failure.
    [[nodiscard]] bool writeRow(const OneRow &row, QString *error);
    // Writes what is buffered and moves the file into place. True on failure.
    [[nodiscard]] bool commit(QString *error);
    // Drops the file: nothing is left at the path, an older file there stays as it was.
    void cancel();

    qint64 rowsWritten() const { return rows; }

private:
    bool flush(QString *error);
    void appendText(const char16_t *units, size_t n);
    void appendUtf8Cell(const QString &text);

    // The bytes not yet written; grown, never shrunk, so a run reuses one allocation.
    struct Output
    {
        std::vector<char> bytes;
        size_t used = 0;
        char *room(size_t n)
        {
            if (used + n > bytes.size())
                bytes.resize(std::max(bytes.size() * 2, used + n));
            return bytes.data() + used;
        }
        void put(char c) { *room(1) = c, ++used; }
    };

    OutputFile file;
    QString filePath;
    Output out;
    int columns = -1;
    qint64 rows = 0;
};
