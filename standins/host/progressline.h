// What `ombrix run` shows while a graph runs and after it: live progress and the load's summary.
//
// Progress, from what the host itself sees: the rows its readCSV has read, the rows its writeCSV has
// received behind a TeradataWriter counted by their status column (0 sent to FastLoad, 2..8 rejected),
// the rate and the elapsed time, and FastLoad's own count of records read once the writer's report has
// it. Three modes:
//   Tty    one status line on standard error, redrawn about 4 times a second; it is cleared before
//          every log line and drawn again after it, so the two never mix;
//   Lines  a level-3 log line "Progress: ..." every 10 seconds;
//   Off    nothing.
// During the run the host's log goes through the monitor (the core's own writing to standard error is
// turned off and the monitor writes the same "[level] text" lines), which is how it keeps the line clear
// of log lines and how it reads the writer's report for the summary.
//
// The summary, on standard output after a run that held a TeradataWriter: after a failure, the first
// line of the writer's failure message (the database's reason, where the writer names it); rows read, rows loaded, rows
// rejected by status with their meaning, rows in each error table with its name, time and rate, the
// status file's path, the rows FastLoad dropped as duplicates, and whether the graph finished (with how
// many of the rows read are in the table whenever not all are).
#pragma once
#include "graphrunner.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QString>
#include <QVector>

class HostGraph;
class ReadCSVAction;
class WriteCSVAction;

class LoadProgress
{
public:
    enum Mode { Tty, Lines, Off };

    // The mode of "--progress=auto": Tty when standard error is a terminal, else Lines.
    static Mode automaticMode();

    // Finds the graph's CSV source, its TeradataWriter and the CSV sink behind it (which is told to count
    // the writer's status column). `logLevel` is the level the user asked for.
    LoadProgress(HostGraph &graph, Mode mode, int logLevel);
    ~LoadProgress();
    LoadProgress(const LoadProgress &) = delete;
    LoadProgress &operator=(const LoadProgress &) = delete;

    // Takes over the log and draws the first line.
    void start();
    // Called on the main thread while the run goes on (every 50 ms or so).
    void tick();
    // Clears the line, gives the log back and prints the summary.
    void finish(GraphRunner::Outcome outcome);

private:
    void log(int level, const QString &text);
    // With `mutex` held (it reads the report's count); maxWidth > 0 keeps the parts that fit in it.
    QString currentLine(int maxWidth = 0);
    void draw(const QString &line);   // with `mutex` held
    void clear();                     // with `mutex` held

    Mode mode;
    int logLevel;
    ReadCSVAction *source = nullptr;
    WriteCSVAction *statusSink = nullptr;
    bool hasWriter = false;
    QString table;
    QString statusFile;

    QMutex mutex;                // the terminal line and the report
    bool lineShown = false;
    QString shownLine;
    QElapsedTimer clock;
    qint64 lastDraw = 0;
    qint64 lastLogLine = 0;
    bool running = false;

    // From the writer's report.
    bool reported = false;
    qint64 reportRead = -1;
    qint64 reportSent = -1;
    qint64 reportLoaded = -1;
    qint64 reportErrorTable1 = -1;
    qint64 reportErrorTable2 = -1;
    qint64 reportRejected = -1;
    QString reportTable;
    QString writerFailure;   // the first line of the writer's first failure message, without its prefix
    // What the writer said a failed load left of its table.
    enum class TableLeft { Unsaid, Locked, Unchanged };
    TableLeft tableLeft = TableLeft::Unsaid;
    QString tableLeftName;
    QString graphPath;
};
