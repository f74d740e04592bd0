// The one place that cuts a CSV file into records and fields: RFC 4180 quoting, lines ending in LF or
// CR LF, a UTF-8 byte-order mark at the start of the file skipped, optionally a number of lines above
// the first record skipped. Both the host's CSV reader (runs) and `new-load`'s survey read through it,
// so that they see the same records, the same fields and the same errors on the same lines.
//
// A quote opens a quoted field only at the start of a field; inside one a doubled quote stands for one
// quote and line breaks belong to the value. The tokenizer refuses, with the line where it happens:
// a quote inside an unquoted field, characters after a closing quote, a quoted field that is not closed
// at the end of the file, and a carriage return that is not followed by a line feed outside quotes.
// It does not look at the bytes of a value (UTF-8, numbers): that is csvvaluerules.h.
//
// It streams: the file is read in large blocks into one buffer that holds the current record; the
// fields of a record point into that buffer and stay valid until the next call of next(). The
// kReadablePastField bytes after the end of any field are readable (the buffer keeps that much room
// after the file's bytes), so that a decoder may read a field 16 bytes at a time.
#pragma once
#include <QFile>
#include <QString>

#include <cstdint>
#include <vector>

struct CsvField
{
    const char *begin;   // a quoted field: the text between its quotes, doubled quotes not yet undone
    const char *end;
    bool quoted;
};

class CsvTokenizer
{
public:
    static constexpr size_t kReadablePastField = 16;

    enum Result { Record, End, Failed };
    enum Ending { NoEnding, LF, CRLF };   // how the record's last line ends (NoEnding: the file's end)

    // Opens the file and skips `skipLines` lines (after a byte-order mark). True on failure, with a
    // message naming the file and the cause in *error.
    [[nodiscard]] bool open(const QString &path, qint64 skipLines, QString *error);

    // Finds the next record and splits it into fields. End: no more records. Failed: *error names the
    // file, the line and the cause. An empty line is a record of one empty unquoted field (emptyLine()).
    Result next(QString *error);

    const std::vector<CsvField> &fields() const { return parts; }
    bool emptyLine() const { return parts.size() == 1 && parts[0].begin == parts[0].end && !parts[0].quoted; }
    // The line the record starts on (1-based, counted from the top of the file, skipped lines included).
    qint64 line() const { return recordLine; }
    // The line a field starts on: later than line() when a quoted value before it holds line breaks.
    qint64 lineOf(const CsvField &field) const;
    Ending ending() const { return recordEnding; }

    const QString &path() const { return filePath; }
    // Bytes of the file consumed so far, and the file's size when opened (for progress).
    qint64 consumed() const { return consumedBefore + qint64(pos); }
    qint64 size() const { return fileSize; }

    // "CSV file 'path', line N: cause".
    QString lineError(qint64 line, const QString &cause) const;

private:
    bool fill(QString *error);
    bool plainRecord();
    bool findRecord(const char **begin, const char **end, QString *error);
    bool split(const char *begin, const char *end, QString *error);
    bool failAt(const char *at, const QString &cause, QString *error) const;

    QFile file;
    QString filePath;
    qint64 fileSize = 0;
    qint64 consumedBefore = 0;   // bytes dropped from the front of the buffer

    std::vector<char> buffer;    // file bytes; [pos, filled) not yet consumed; room for `room` of them
    size_t room = 0;             // and kReadablePastField bytes more
    size_t pos = 0;
    size_t filled = 0;
    bool atEnd = false;
    qint64 nextLine = 1;
    qint64 recordLine = 0;
    const char *recordBegin = nullptr;
    Ending recordEnding = NoEnding;
    std::vector<CsvField> parts;
};
