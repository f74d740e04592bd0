// The host's CSV files: RFC 4180 quoting, UTF-8, a header row whose cells name the columns. A header
// cell ending in ":K" makes a key column, one ending in ":F" a float column (the suffix is not part of
// the name); every other column is text. In a record an empty unquoted field is a missing value and
// `""` an empty text. Lines end in LF or CR LF; a UTF-8 byte-order mark before the header is skipped.
// In a file of more than one column an empty line carries no record and is skipped.
//
// Both classes stream: the reader decodes each record straight into the host's stored value forms in
// one buffer that it reuses, the writer encodes each row into one output buffer written in large
// blocks. Neither keeps more than one record in memory.
#pragma once
#include "standins/ombrixcore/outputfile.h"

#include <QFile>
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

class CsvReader
{
public:
    enum Result { Row, End, Failed };

    // Opens the file and reads its header row. True on failure, with a message naming the file and the
    // cause (and the line, for a malformed header) in *error.
    [[nodiscard]] bool open(const QString &path, QString *error);

    int nColumns() const { return int(names.size()); }
    const QStringList &columnNames() const { return names; }
    const QVector<int> &columnTypes() const { return types; }
    // Replaces the header's column types (one per column; the caller checks that they agree with it).
    void setColumnTypes(const QVector<int> &columnTypes) { types = columnTypes; }
    // Gives `row` the file's columns: names and meta types (size -1).
    void setLayout(OneRow &row) const;

    // Decodes the next record and points row's value cells (row laid out by setLayout) at it. The
    // values stay valid until the next call. Failed: *error names the file, the line and the cause.
    Result next(OneRow &row, QString *error);

private:
    struct Field
    {
        const char *begin;
        const char *end;
        bool quoted;
    };

    // Finds the next complete record in the buffer, reading more of the file as needed. False at the
    // end of the file or on an error (then *error is set).
    bool nextRecord(const char **begin, const char **end, int *newlines, QString *error);
    bool splitFields(const char *begin, const char *end, QString *error);
    bool fieldError(const Field &field, const QString &cause, QString *error) const;
    QString lineError(qint64 line, const QString &cause) const;
    uint8_t *reserve(size_t bytes);

    QFile file;
    QString filePath;
    QStringList names;
    QVector<int> types;

    std::vector<char> buffer;      // file bytes; [pos, fill) not yet consumed
    size_t pos = 0;
    size_t fill = 0;
    bool atEnd = false;
    qint64 recordLine = 0;         // line of the record being decoded (1-based)
    qint64 nextLine = 1;
    const char *recordBegin = nullptr;

    std::vector<Field> fields;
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
