#include "progressline.h"

#include "standins/ombrixcore/actionitem.h"
#include "csvnodes.h"
#include "standins/ombrixcore/hostgraph.h"
#include "loadmessages.h"
#include "standins/ombrixcore/mainui.h"
#include "standins/ombrixcore/xmlnode.h"
#include "platform/terminal.h"

#include <QMutexLocker>
#include <QTextStream>

#include <cstdio>
#include <cstring>


namespace {

constexpr char kWriterType[] = "TeradataWriter";
constexpr char kStatusNameAttribute[] = "statusName";
constexpr char kTableNameAttribute[] = "tableName";
constexpr qint64 kRedrawMilliseconds = 250;
constexpr qint64 kLogLineMilliseconds = 10000;
constexpr char kClearLine[] = "\r\x1b[K";
constexpr int kDefaultWidth = 80;

void writeError(const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

int terminalWidth()
{
    const int columns = platform::terminalColumns();
    return columns > 0 ? columns : kDefaultWidth;
}

// The element the action saves, read back: what the host knows of a plug-in action's settings.
XMLNode savedElement(ActionItem *action)
{
    QString text;
    QTextStream stream(&text);
    action->saveXML(stream, QString());
    stream.flush();
    return XMLNode::parseString(text);
}

// "  Key=value" lines of the writer's report.
qint64 reportCount(const QString &report, const char *key)
{
    const QString prefix = QStringLiteral("  %1=").arg(QLatin1String(key));
    for (const QStringView line : QStringView(report).split(QLatin1Char('\n')))
        if (line.startsWith(prefix)) {
            bool ok = false;
            const qint64 v = line.mid(prefix.size()).toLongLong(&ok);
            return ok ? v : -1;
        }
    return -1;
}

} // namespace

LoadProgress::Mode LoadProgress::automaticMode()
{
    return platform::isTerminal(platform::StandardStream::Error) ? Tty : Lines;
}

LoadProgress::LoadProgress(HostGraph &graph, Mode mode, int logLevel) : mode(mode), logLevel(logLevel)
{
    graphPath = graph.filePath();
    for (int i = 0; i < graph.nActions(); ++i) {
        ActionItem *a = graph.action(i);
        if (!source && std::strcmp(a->typeName(), ReadCSVAction::kTypeName) == 0)
            source = static_cast<ReadCSVAction *>(a);
        if (std::strcmp(a->typeName(), kWriterType) == 0 && !hasWriter) {
            hasWriter = true;
            const XMLNode element = savedElement(a);
            table = xmltoa(element.getAttribute(kTableNameAttribute));
            const QString status =
                xmltoa(element.getAttribute(kStatusNameAttribute), QLatin1String(loadtext::kDefaultStatusColumn));
            // The first CSV sink behind the writer sees its status column.
            for (int k = i + 1; k < graph.nActions(); ++k) {
                ActionItem *b = graph.action(k);
                if (std::strcmp(b->typeName(), WriteCSVAction::kTypeName) == 0) {
                    statusSink = static_cast<WriteCSVAction *>(b);
                    statusSink->countStatusColumn(status);
                    statusFile = statusSink->expandFile(statusSink->file);
                    break;
                }
            }
        }
    }
}

LoadProgress::~LoadProgress()
{
    if (running) {
        MainUI::setLogSink({});
        MainUI::setLogLevel(logLevel);
    }
}

void LoadProgress::start()
{
    clock.start();
    running = true;
    // The monitor writes the log from now on, so that it can keep the line clear of it.
    MainUI::setLogLevel(0);
    MainUI::setLogSink([this](int level, const QString &text) { log(level, text); });
    if (mode == Tty) {
        QMutexLocker lock(&mutex);
        draw(currentLine(terminalWidth() - 1));
    }
}

void LoadProgress::log(int level, const QString &text)
{
    QMutexLocker lock(&mutex);
    if (text.startsWith(QLatin1String(loadtext::kReportStart))) {
        reported = true;
        const qsizetype begin = qsizetype(std::strlen(loadtext::kReportStart));
        const qsizetype end = text.indexOf(QLatin1Char('"'), begin);
        if (end > begin)
            reportTable = text.mid(begin, end - begin);
        reportRead = reportCount(text, loadtext::kReportRecordsRead);
        reportSent = reportCount(text, loadtext::kReportRecordsSent);
        reportLoaded = reportCount(text, loadtext::kReportRecordsLoaded);
        reportErrorTable1 = reportCount(text, loadtext::kReportErrorTable1);
        reportErrorTable2 = reportCount(text, loadtext::kReportErrorTable2);
        reportRejected = reportCount(text, loadtext::kReportRejected);
        // The short report (no row reached FastLoad, which was never started): nothing was loaded.
        if (reportLoaded < 0 && reportCount(text, loadtext::kReportSentToFastLoad) == 0)
            reportLoaded = 0;
    }
    if (text.startsWith(QLatin1String(loadtext::kTableLeftStart))) {
        const qsizetype start = qsizetype(std::strlen(loadtext::kTableLeftStart));
        for (const auto &[end, left] : {std::pair{loadtext::kTableLeftLockedEnd, TableLeft::Locked},
                                        std::pair{loadtext::kTableLeftUnchangedEnd, TableLeft::Unchanged}})
            if (text.endsWith(QLatin1String(end))) {
                tableLeft = left;
                tableLeftName = text.mid(start, text.size() - start - qsizetype(std::strlen(end)));
            }
    }
    if (level == MainUI::Error && writerFailure.isEmpty() && text.startsWith(QLatin1String(loadtext::kWriterErrorStart)))
        writerFailure = text.section(QLatin1Char('\n'), 0, 0).mid(qsizetype(std::strlen(loadtext::kWriterErrorStart)));
    // The run fails, but the load was applied: the status of every row is final, so the status file
    // is written all the same.
    if (statusSink && text.startsWith(QLatin1String(loadtext::kLoadCompletedWithErrors)))
        statusSink->keepFileOfFailedRun();
    if (level > logLevel)
        return;
    const bool redraw = lineShown;
    if (redraw)
        clear();
    writeError(QStringLiteral("[%1] %2\n").arg(level).arg(text).toUtf8());
    if (redraw)
        draw(currentLine(terminalWidth() - 1));
}

QString LoadProgress::currentLine(int maxWidth)
{
    const qint64 read = source ? source->rowsRead() : 0;
    qint64 sent = 0;
    qint64 rejected = 0;
    const bool haveStatus = statusSink && statusSink->statusColumnSeen();
    if (haveStatus) {
        sent = statusSink->statusCount(0);
        for (int s = 2; s <= WriteCSVAction::kStatusSlots; ++s)
            rejected += statusSink->statusCount(s);
    }
    const qint64 ms = clock.elapsed();
    const qint64 rate = ms > 0 ? read * 1000 / ms : 0;
    return loadtext::progressLine(read, sent, rejected, haveStatus, rate, ms / 1000, reportRead, maxWidth);
}

void LoadProgress::draw(const QString &line)
{
    QString shown = line;
    // The line is made to fit; a width too small even for its first part cuts it.
    const int width = terminalWidth() - 1;
    if (shown.size() > width)
        shown.truncate(std::max(0, width));
    writeError(QByteArray(kClearLine) + shown.toUtf8());
    shownLine = line;
    lineShown = true;
}

void LoadProgress::clear()
{
    if (!lineShown)
        return;
    writeError(QByteArray(kClearLine));
    lineShown = false;
}

void LoadProgress::tick()
{
    if (!running || mode == Off)
        return;
    const qint64 now = clock.elapsed();
    if (mode == Tty) {
        if (now - lastDraw < kRedrawMilliseconds)
            return;
        lastDraw = now;
        QMutexLocker lock(&mutex);
        draw(currentLine(terminalWidth() - 1));
        return;
    }
    if (now - lastLogLine < kLogLineMilliseconds)
        return;
    lastLogLine = now;
    QString line;
    {
        QMutexLocker lock(&mutex);
        line = currentLine();
    }
    // Not under the mutex: the log comes back through log().
    MainUI::addLog(MainUI::Report, loadtext::progressLogLine(line));
}

void LoadProgress::finish(GraphRunner::Outcome outcome)
{
    if (!running)
        return;
    {
        QMutexLocker lock(&mutex);
        clear();
    }
    const qint64 ms = clock.elapsed();
    MainUI::setLogSink({});
    MainUI::setLogLevel(logLevel);
    running = false;
    if (!hasWriter)
        return;

    QTextStream out(stdout);
    const qint64 read = source ? source->rowsRead() : -1;
    const QString name = reportTable.isEmpty() ? table : reportTable;
    out << loadtext::summaryHeading(name) << '\n';
    // What went wrong comes first (the database's own reason, where the writer names it).
    if (outcome == GraphRunner::Failed && !writerFailure.isEmpty())
        out << loadtext::summaryFailure(writerFailure) << '\n';
    if (read >= 0)
        out << loadtext::summaryRowsRead(read) << '\n';
    // Without a report, a table the writer saw left unchanged got no row from this run.
    const qint64 loaded = reportLoaded >= 0 ? reportLoaded : (tableLeft == TableLeft::Unchanged ? 0 : -1);
    out << (loaded >= 0 ? loadtext::summaryLoaded(loaded) : loadtext::summaryLoadedUnknown()) << '\n';
    if (statusSink && statusSink->statusColumnSeen()) {
        qint64 rejected = 0;
        for (int s = 2; s <= WriteCSVAction::kStatusSlots; ++s)
            rejected += statusSink->statusCount(s);
        if (statusSink->statusCount(1) > 0)
            out << loadtext::summarySkipped(statusSink->statusCount(1)) << '\n';
        out << loadtext::summaryRejected(rejected) << '\n';
        for (int s = 2; s <= WriteCSVAction::kStatusSlots; ++s)
            if (statusSink->statusCount(s) > 0)
                out << loadtext::summaryStatus(s, statusSink->statusCount(s)) << '\n';
    } else if (reportRejected >= 0) {
        out << loadtext::summaryRejected(reportRejected) << '\n';
    }
    if (reportErrorTable1 >= 0)
        out << loadtext::summaryErrorTable(name + QLatin1String(loadtext::kErrorTable1Suffix), reportErrorTable1, 1)
            << '\n';
    if (reportErrorTable2 >= 0)
        out << loadtext::summaryErrorTable(name + QLatin1String(loadtext::kErrorTable2Suffix), reportErrorTable2, 2)
            << '\n';
    // Rows FastLoad received but neither loaded nor put into an error table: it drops a row equal to
    // another.
    if (reportSent >= 0 && reportLoaded >= 0 && reportErrorTable1 >= 0 && reportErrorTable2 >= 0)
        out << loadtext::summaryDuplicates(
                   std::max<qint64>(0, reportSent - reportLoaded - reportErrorTable1 - reportErrorTable2))
            << '\n';
    const qint64 rate = ms > 0 && read > 0 ? read * 1000 / ms : 0;
    out << loadtext::summaryTime(QString::number(double(ms) / 1000.0, 'f', 2), rate) << '\n';
    if (statusSink)
        out << (statusSink->fileWritten() ? loadtext::summaryStatusFile(statusFile)
                                          : loadtext::summaryStatusFileMissing(statusFile))
            << '\n';
    const char *outcomeText = GraphRunner::outcomeText(outcome);
    if (outcome != GraphRunner::Succeeded && tableLeft == TableLeft::Locked)
        out << loadtext::summaryResultLocked(outcomeText, tableLeftName, graphPath) << '\n';
    else if (outcome != GraphRunner::Succeeded && tableLeft == TableLeft::Unchanged)
        out << loadtext::summaryResultUnchanged(outcomeText, tableLeftName) << '\n';
    else
        out << loadtext::summaryResult(outcome == GraphRunner::Succeeded, outcomeText, reportLoaded, read) << '\n';
    out.flush();
}
