#include "rowsizeoptimizer.h"

#include "columntypes.h"
#include "standins/ombrixcore/mainui.h"
#include "teradata/fastload/fastloadlisting.h"
#include "teradata/fastload/fastloadscriptrun.h"

#include <QFileInfo>
#include <algorithm>

namespace {

constexpr int silenceTimeoutMs = 30000;

// Level-2 note for a layout line that cannot be read: its columns moved and its end is not "<position>
// <size> <type>".
constexpr QLatin1String skippedLayoutLine(
    "Optimize Row size: the layout line of column \"%1\" could not be read; the column is left as it was");

// A date is fed as text ("2024-01-31"): its field holds at least that many characters.
constexpr int dateTextWidth = 10;

int sizeFor(QStringView word, int type, int size)
{
    if (type == Def::String && word.size() > 1 && word.at(0) == QLatin1Char('D') && word.at(1) == QLatin1Char('A'))
        return std::max(size, dateTextWidth);
    return size;
}

} // namespace

void applyShowListing(const QString &listing, qsizetype sectionStart, QVector<Def> &definitions)
{
    QStringList unreadable;
    const QVector<FastLoadListing::ShowLine> fields = FastLoadListing::readShowSection(listing, sectionStart, &unreadable);
    for (const QString &name : std::as_const(unreadable))
        MainUI::addLog(MainUI::Odbc, QString(skippedLayoutLine).arg(name));
    for (const FastLoadListing::ShowLine &field : fields) {
        const int type = columntypes::typeCodeFromListing(field.typeWord);
        const int size = sizeFor(field.typeWord, type, field.size);
        bool found = false;
        for (qsizetype i = definitions.size() - 1; i >= 0; --i) {
            if (definitions[i].name.compare(field.name, Qt::CaseInsensitive) == 0) {
                definitions[i].len = size;
                definitions[i].t = type;
                found = true;
                break;
            }
        }
        if (!found)
            definitions.append(Def{field.name, size, type});
    }
}

RowSizeOptimization optimizeRowSizes(TeradataWriterSettings &s)
{
    RowSizeOptimization result;
    if (!QFileInfo(s.fastLoadPath).isFile()) {
        result.outcome = RowSizeOptimization::FastLoadMissing;
        return result;
    }
    QString table = s.tableName;
    if (table.startsWith(QLatin1Char('"')))
        table = table.mid(1, table.size() - 2);
    result.table = table;

    const QString logon = FastLoadListing::logonStatement(s.tdPID, s.login, s.password);
    FastLoadScriptRun run = runFastLoadScript(s.fastLoadPath, (logon + FastLoadListing::layoutRequest(table)).toUtf8(),
                                              silenceTimeoutMs);
    if (!run.started) {
        result.outcome = RowSizeOptimization::NotStarted;
        return result;
    }
    QString output = QString::fromUtf8(run.output);
    if (output.isEmpty()) {
        result.outcome = RowSizeOptimization::NoOutput;
        return result;
    }
    if (FastLoadListing::tableMissing(output)) {
        QString create = s.CreateTable.trimmed();
        if (!create.endsWith(QLatin1Char(';')))
            create += QLatin1Char(';');
        run = runFastLoadScript(s.fastLoadPath,
                                (logon + create + QLatin1Char('\n') + FastLoadListing::layoutRequest(table)).toUtf8(),
                                silenceTimeoutMs);
        // A second run that does not start (or prints nothing) ends in "no layout" like any other.
        result.secondStartFailed = !run.started;
        output = QString::fromUtf8(run.output);
        if (FastLoadListing::tableMissing(output)) {
            result.outcome = RowSizeOptimization::NotCreated;
            result.reason = run.leadingReason;
            return result;
        }
    }
    const qsizetype show = FastLoadListing::showSectionStart(output);
    if (show < 0) {
        result.outcome = RowSizeOptimization::NoLayout;
        result.reason = run.leadingReason;
        return result;
    }
    applyShowListing(output, show, s.Definitions);
    return result;
}
