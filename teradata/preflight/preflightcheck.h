// The pre-flight check of a TeradataWriter load: everything the load needs, looked at without loading
// anything. FastLoad is started to log on and ask (HELP TABLE, SHOW), Teradata's ODBC driver to count
// rows and see a load's lock; no table is dropped, created or changed, and no BEGIN LOADING is sent.
//
// One object per check, on one thread. Feed it the source's rows (lookAtColumns with the first, then
// lookAtRow for each row looked at, the first included), then call finish(); findings() are then
// complete. A check that cannot run (no logon, no driver) says so and the others go on.
#pragma once
#include "tablecolumns.h"

#include <QList>
#include <QString>
#include <memory>
#include <vector>

class OneRow;
class TeradataWriter;

struct PreflightFinding
{
    bool problem = false; // true: the load would fail or lose rows; false: a note
    QString text;
    bool oneRow = false;  // a line about one row: the rows' summary line counts them as one problem
};

class PreflightCheck
{
public:
    explicit PreflightCheck(TeradataWriter &w);
    ~PreflightCheck();

    // The record (names, widths, the 64 KiB limit) and the table, from the source's first row. Uses the
    // action's run state as a load does (the action must not be running).
    void lookAtColumns(const OneRow &first);
    // One row through the writer's encoders and the table's column types, nothing sent.
    void lookAtRow(const OneRow &row);
    // The script, the machine, the table (when no row came) and the closing verdict line. SourceNotRead:
    // the caller (the panel) has no rows; the record and rows are said not to be looked at.
    enum Source { SourceRead, SourceNotRead };
    void finish(Source source = SourceRead);

    const QList<PreflightFinding> &findings() const { return all; }
    int problemCount() const;
    // Problems at log level 1, notes at level 3.
    void log() const;

private:
    struct ScriptFacts;
    void lookAtScript();
    void lookAtTable();
    void lookAtDefines();
    void lookAtMachine();
    void add(QList<PreflightFinding> &to, bool problem, const QString &text);
    void rowFinding(const QString &text);

    TeradataWriter &w;
    std::unique_ptr<ScriptFacts> script;
    bool columnsLooked = false;
    bool tableLooked = false;
    bool recordUsable = false;
    bool loggedOn = false;
    std::vector<uint8_t> record;
    QList<TableColumn> columns;         // the target's columns as the load will find them
    std::vector<int> columnOf;          // per record column, its index in `columns` (or -1)
    QStringList fieldTypes;             // per record column, the DEFINE type: INTEGER, CHAR(20), ...
    int testColumn = -1;                // the filter's column (writeAllRows off)
    qint64 rowsLooked = 0;
    qint64 rowsRejected = 0;
    qint64 rowsErrorTable = 0;
    qint64 rowLinesDropped = 0;

    QList<PreflightFinding> logon, table, scriptLines, recordLines, rowLines, machine, all;
};

// The panel's message box: its title, and a finding as a line of it.
QString preflightPanelTitle();
QString preflightLineForPanel(const PreflightFinding &finding);

// The run function of a check-only run (GlobalParameters::Check): reads up to checkRows rows of input
// pin 0 (all of them when negative), hands none on, logs the findings, and fails the run (hasError,
// runState 5) when there is a problem.
bool runTeradataWriterCheck(class ActionItem *action);

// Registers the check and the look at a locked table with TeradataWriter (the plug-in calls this once).
void registerTeradataWriterPreflight();
