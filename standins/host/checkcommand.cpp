#include "checkcommand.h"

#include "csvnodes.h"
#include "graphrunner.h"
#include "hostcommands.h"
#include "hostsession.h"
#include "loadmessages.h"
#include "tableloadlock.h"
#include "standins/ombrixcore/globalparameters.h"
#include "standins/ombrixcore/hostgraph.h"
#include "standins/ombrixcore/mainui.h"
#include "standins/ombrixcore/onerow.h"
#include "standins/ombrixcore/xmlnode.h"

#include <QFileInfo>
#include <QMap>
#include <QMutex>
#include <QTextStream>

#include <algorithm>
#include <cstring>

namespace {

using namespace ombrixexit;

// The action a check looks at: only a bulk writer knows what a check run is.
constexpr char kWriterType[] = "TeradataWriter";

bool isWriter(const ActionItem *a) { return std::strcmp(a->typeName(), kWriterType) == 0; }
bool isSource(const ActionItem *a) { return std::strcmp(a->typeName(), ReadCSVAction::kTypeName) == 0; }

struct Entry
{
    int level;
    QString text;
};

// The row number of a finding about one row ("Rows: row N, ..."), or 0.
qint64 rowOf(const QString &text, qsizetype *numberEnd)
{
    const QLatin1String prefix(loadtext::kCheckRowPrefix);
    if (!text.startsWith(prefix))
        return 0;
    const qsizetype comma = text.indexOf(QLatin1Char(','), prefix.size());
    if (comma < 0)
        return 0;
    bool ok = false;
    const qint64 row = text.mid(prefix.size(), comma - prefix.size()).toLongLong(&ok);
    *numberEnd = comma;
    return ok ? row : 0;
}

// The lines of the file where the records `rows` begin, read again from the start of the file.
QMap<qint64, qint64> linesOfRows(const ReadCSVAction &source, const QList<qint64> &rows)
{
    QMap<qint64, qint64> out;
    if (rows.isEmpty())
        return out;
    const qint64 last = *std::max_element(rows.begin(), rows.end());
    CsvReader reader;
    QString error;
    if (source.openReader(reader, &error))
        return out;
    OneRow row;
    reader.setLayout(row);
    for (qint64 n = 1; n <= last; ++n) {
        if (reader.next(row, &error) != CsvReader::Row)
            break;
        if (rows.contains(n))
            out.insert(n, reader.records().line());
    }
    return out;
}

} // namespace

bool parseCheckRows(const QString &text, qint64 *rows)
{
    if (text == QLatin1String("all")) {
        *rows = -1;
        return true;
    }
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    if (!ok || n < 1)
        return false;
    *rows = n;
    return true;
}

int checkCommand(const HostSession &session, const CheckRequest &request)
{
    HostGraph graph;
    QString error;
    const QFileInfo info(request.graph);
    if (!info.isFile()) {
        MainUI::addLog(MainUI::Error, QStringLiteral("Cannot read graph file '%1': no such file").arg(request.graph));
        return kFailure;
    }
    graph.setKeepUnknownElements(true);
    if (graph.load(info.absoluteFilePath(), session.lookup(), &error)) {
        MainUI::addLog(MainUI::Error, error);
        return kFailure;
    }
    int writer = -1;
    for (int i = 0; i < graph.nActions() && writer < 0; ++i) {
        const ActionItem *a = graph.action(i);
        if (request.actionId.isEmpty() ? isWriter(a) : QString::number(a->getIdx()) == request.actionId)
            writer = i;
    }
    if (writer < 0) {
        MainUI::addLog(MainUI::Error, request.actionId.isEmpty()
                                          ? QStringLiteral("The graph '%1' has no %2 to check").arg(request.graph, QLatin1String(kWriterType))
                                          : QStringLiteral("The graph '%1' has no action with id '%2'").arg(request.graph, request.actionId));
        return request.actionId.isEmpty() ? kFailure : kUsage;
    }
    // What runs before the writer must change nothing either: CSV sources and other writers (which check
    // themselves) only.
    for (int i = 0; i <= writer; ++i) {
        const ActionItem *a = graph.action(i);
        if (!isWriter(a) && !(isSource(a) && i < writer)) {
            MainUI::addLog(MainUI::Error, i == writer
                                              ? QStringLiteral("The action %1 is a %2, not a %3: only a %3 can be checked")
                                                    .arg(request.actionId, QLatin1String(a->typeName()), QLatin1String(kWriterType))
                                              : QStringLiteral("Cannot check the graph '%1': the %2 action %3 before the writer would run for real")
                                                    .arg(request.graph, QLatin1String(a->typeName())).arg(a->getIdx()));
            return i == writer ? kUsage : kFailure;
        }
    }
    // A load of the table running now from this machine holds the table as a paused one would: say so
    // instead of looking. The machine's lock is held while the check looks, so no run starts meanwhile.
    TableLoadLock machineLock;
    {
        QString xml;
        QTextStream stream(&xml);
        graph.action(writer)->saveXML(stream, QString());
        stream.flush();
        const XMLNode element = XMLNode::parseString(xml);
        const QString table = xmltoa(element.getAttribute("tableName"));
        QString message;
        const QString locked = TableLoadLock::qualifiedTable(table, xmltoa(element.getAttribute("login")));
        if (!table.isEmpty() && machineLock.acquire(xmltoa(element.getAttribute("tdPID")), locked, table, &message)) {
            QTextStream(stdout) << QStringLiteral("[1] %1\n").arg(loadtext::checkWhileLoading(message));
            return kFailure;
        }
    }
    GlobalParameters &gp = graph.globalParameters();
    gp.runPurpose = GlobalParameters::Check;
    gp.checkRows = request.rows;

    QList<Entry> entries;
    QMutex mutex;
    MainUI::setLogLevel(0);
    MainUI::setLogSink([&](int level, const QString &text) {
        QMutexLocker lock(&mutex);
        entries << Entry{level, text};
    });
    GraphRunner runner(graph);
    runner.setLastAction(writer);
    runner.setQuiet(true);
    const GraphRunner::Outcome outcome = runner.run();
    MainUI::setLogSink({});
    MainUI::setLogLevel(request.logLevel);

    // Lines in the file for the rows named, when a readCSV feeds the writer directly.
    const auto *source = writer > 0 ? dynamic_cast<const ReadCSVAction *>(graph.action(writer - 1)) : nullptr;
    QList<qint64> rows;
    for (const Entry &e : std::as_const(entries)) {
        qsizetype end = 0;
        if (const qint64 row = rowOf(e.text, &end))
            rows << row;
    }
    const QMap<qint64, qint64> lines = source ? linesOfRows(*source, rows) : QMap<qint64, qint64>();

    QTextStream out(stdout);
    for (Entry e : std::as_const(entries)) {
        if (e.level > request.logLevel)
            continue;
        qsizetype end = 0;
        if (const qint64 row = rowOf(e.text, &end); row && lines.contains(row))
            e.text.insert(end, loadtext::checkRowLine(lines.value(row)));
        out << QStringLiteral("[%1] %2\n").arg(e.level).arg(e.text);
    }
    out.flush();
    return exitCodeOf(outcome);
}
