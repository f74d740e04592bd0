// The host's own nodes that give a graph real input and output:
//   <readCSV id='1' version='1' file='input.csv'/>   a source: every record of the file on output pin 0
//   <writeCSV id='3' version='1' file='out.csv'/>    a sink: every row of input pin 0 into the file
// The file format is that of csvformat.h; relative paths are taken from the graph file's folder.
// A readCSV may list its columns with their types, so that a header without ":K"/":F" suffixes reads
// typed values (the form `ombrix new-load` writes):
//   <readCSV id='1' version='1' file='orders.csv'>
//   <Columns><Column name='id' type='key'/><Column name='amount' type='float'/><Column name='name' type='text'/></Columns>
//   </readCSV>
// The list must name the header's columns in the header's order; a header suffix must agree with the
// listed type. Either mismatch stops the run with a message naming the column. A text column of numbers
// or dates may say that a quoted empty field is missing, as it always is in key and float columns:
//   <Column name='amount' type='text' quotedEmpty='missing'/>
// A listed key column may be the line number of each record instead of a field of the file (the line
// the record starts on, counted from the top of the file); it is not in the header:
//   <Column name='csv_line' type='key' source='line'/>
// A listed column may give the rows another name than the header's: <Column name='year_' from='Year'/>
// (the list is matched against the header by the `from` name).
// More options of the node: skipLines='N' skips N lines above the header; header='no' reads a file
// without a header (its column list names the columns, one per field); <Null text='NA'/> children
// declare null markers: an unquoted field equal to one is missing in every column (a quoted "NA" is a
// text). new-load writes these from its options.
// A writeCSV file appears only when the whole graph ran to its end: a failed or stopped run leaves
// nothing (and an older file at the path stays as it was).
#pragma once
#include "standins/ombrixcore/actionitem.h"
#include "csvformat.h"

#include <QVector>
#include <atomic>
#include <memory>

class ReadCSVAction : public ActionItem
{
public:
    static constexpr char kTypeName[] = "readCSV";

    ReadCSVAction(XMLNode node, GlobalParameters *globalParameters);
    const char *typeName() const override { return kTypeName; }
    QString getDescription() const override;
    QStringList getCategories() const override;
    void saveXML(QTextStream &out, const QString &hostText) override;
    bool prepareRun() override;
    int close() override;
    void setRunFunction() override;
    ActionItem *newInstance(XMLNode node, GlobalParameters *globalParameters) override;

    struct ListedColumn
    {
        QString name;
        int type;   // MetaInfo::Key, ::Float or ::Text
        bool quotedEmptyMissing = false;   // a text column: "" is missing, as in key and float columns
        bool lineNumber = false;           // the record's line number, not a field of the file
        QString headerName;                // the header's name when the rows give the column another
    };

    QString file;                  // as written in the graph
    QVector<ListedColumn> columns; // the graph's column list; empty: the header alone decides
    QStringList nullMarkers;
    qint64 skipLines = 0;
    bool skipLinesValid = true;    // false: the attribute is not a number of lines (refused by the run)
    bool header = true;

    // The names of the columns of the rows it gives (the header's without a column list, type suffixes
    // removed); empty when the file cannot be read.
    QStringList headerColumns() const;
    // Opens the file and gives the reader the column list's types. True on failure (*error set).
    [[nodiscard]] bool openReader(CsvReader &reader, QString *error) const;
    // Rows read so far in this run; may be read from another thread while the run goes on.
    qint64 rowsRead() const { return rowCount.load(std::memory_order_relaxed); }

    // The type words of the column list: "key", "float", "text".
    static QString typeWord(int type);
    static int typeOfWord(const QString &word);   // negative for an unknown word

private:
    static bool runReadCSV(ActionItem *action);

    std::unique_ptr<CsvReader> reader;
    std::atomic<qint64> rowCount{0};
};

class WriteCSVAction : public ActionItem
{
public:
    static constexpr char kTypeName[] = "writeCSV";

    WriteCSVAction(XMLNode node, GlobalParameters *globalParameters);
    const char *typeName() const override { return kTypeName; }
    QString getDescription() const override;
    QStringList getCategories() const override;
    void saveXML(QTextStream &out, const QString &hostText) override;
    bool prepareRun() override;
    // Moves the file into place when the graph's run ended normally, drops it otherwise.
    int close() override;
    void setRunFunction() override;
    ActionItem *newInstance(XMLNode node, GlobalParameters *globalParameters) override;

    QString file;

    // Counts the rows by the value of the key column `name` (a writer's status column) while they pass;
    // the counts may be read from another thread while the run goes on. Set before the run.
    static constexpr int kStatusSlots = 16;   // values 0..15; others go to slot kStatusSlots
    void countStatusColumn(const QString &name) { statusColumnName = name; }
    qint64 statusCount(int slot) const { return statusCounts[slot].load(std::memory_order_relaxed); }
    bool statusColumnSeen() const { return statusIndex.load(std::memory_order_relaxed) >= 0; }
    // True after a run whose file was moved into place.
    bool fileWritten() const { return written; }
    // The run will fail, but what this sink received is complete and final (a load that was applied):
    // close() moves the file into place all the same. May be called from the worker thread.
    void keepFileOfFailedRun() { keepAfterFailure.store(true, std::memory_order_relaxed); }

private:
    static bool runWriteCSV(ActionItem *action);
    void countStatus(const OneRow &row);

    std::unique_ptr<CsvWriter> writer;
    QString statusColumnName;
    std::atomic<int> statusIndex{-1};
    bool statusLookedUp = false;
    std::atomic<qint64> statusCounts[kStatusSlots + 1] = {};
    bool written = false;
    std::atomic<bool> keepAfterFailure{false};
};
