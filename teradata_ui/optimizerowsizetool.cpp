#include "optimizerowsizetool.h"

#include "columnsizemodel.h"
#include "teradata/fastload/fastloadscriptrun.h"
#include "standins/ombrixcore/mainui.h"
#include "teradata/columntypes.h"
#include "teradata/teradatawriter.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace {

constexpr QLatin1String toolTitle("Optimize Row size");
constexpr QLatin1String cannotFind("Cannot find \"Fastload.exe\". Check your path.");
constexpr QLatin1String cannotStart("Could not start \"Fastload.exe\". Check your path.");
constexpr QLatin1String emptyTableMarker("     TOTAL RECORD LENGTH = 0\r\n");
constexpr QLatin1String showMarker(" show;\r\n");
constexpr QLatin1String totalMarker("TOTAL RECORD LENGTH");
constexpr QLatin1String lineEnd("\r\n");
constexpr int silenceTimeoutMs = 30000;

// Layout of a "show" line: name in characters 0..37, size in 59..65, type letters at 66 and 67.
constexpr int nameWidth = 38;
constexpr int sizeStart = 59;
constexpr int sizeWidth = 7;
constexpr int typeStart = 66;

namespace optimizeText {
// Level-2 note for a layout line that cannot be read: its columns moved and its end is not "<position>
// <size> <type>".
constexpr QLatin1String skippedLayoutLine(
    "Optimize Row size: the layout line of column \"%1\" could not be read; the column is left as it was");
} // namespace optimizeText

QString couldNotRetrieve(const QString &table, int which)
{
    // One pass, so that a "%1" or "%2" inside the table name is shown as typed, not filled in.
    return QStringLiteral("Could not retrieve data from table \"%1\"(%2): Check your Create Table command.")
        .arg(table, QString::number(which));
}

void inform(QWidget *parent, const QString &text)
{
    QMessageBox::information(parent, toolTitle, text, QMessageBox::Ok);
}

// The type word of a layout line ("DATE", "DECIMAL(12,2)", "BYTEINT", ...) gives the type code by the
// table of column types.
int typeCode(QStringView word)
{
    return columntypes::typeCodeFromListing(word);
}

// The letters (and digits) of the type word that starts at `from`.
QStringView typeWord(const QString &line, qsizetype from)
{
    qsizetype end = from;
    while (end < line.size() && (line.at(end).isLetterOrNumber() || line.at(end) == QLatin1Char('_')))
        ++end;
    return from < line.size() ? QStringView(line).mid(from, end - from) : QStringView();
}

// A date is fed as text ("2024-01-31"): its field holds at least that many characters.
constexpr int dateTextWidth = 10;

int sizeFor(QStringView word, int type, int size)
{
    if (type == Def::String && word.size() > 1 && word.at(0) == QLatin1Char('D') && word.at(1) == QLatin1Char('A'))
        return std::max(size, dateTextWidth);
    return size;
}

// A name longer than the name columns runs on into them: the first 38 characters end in a non-blank
// and the next one is not a blank either. The columns after it have then moved.
bool nameOverflows(const QString &line)
{
    return line.size() > nameWidth && !line.at(nameWidth - 1).isSpace() && !line.at(nameWidth).isSpace();
}

struct LayoutLine
{
    QString name;
    int size = 0;
    int type = Def::String;
};

// Reads one line of the "show" listing. The fixed columns are read as FastLoad lays them out; a line
// whose name ran past them is read from its end ("<position> <size> <type>"). False when the line
// holds no column, or its size and type cannot be told apart from the name (*note says why).
bool readLayoutLine(const QString &line, LayoutLine *out, QString *note)
{
    if (line.trimmed().isEmpty())
        return false;
    out->name = line.left(nameWidth).trimmed();
    if (out->name.isEmpty())
        return false;
    if (!nameOverflows(line)) {
        bool ok = false;
        out->size = line.mid(sizeStart, sizeWidth).trimmed().toInt(&ok);
        if (!ok)
            out->size = 0;
        const QStringView word = typeWord(line, typeStart);
        out->type = typeCode(word);
        out->size = sizeFor(word, out->type, out->size);
        return true;
    }
    static const QRegularExpression tail(QStringLiteral("\\s(\\d+)\\s+(\\d+)\\s+([A-Za-z][A-Za-z0-9_]*)[^\\s]*\\s*$"));
    const QRegularExpressionMatch m = tail.match(line, nameWidth);
    bool ok = false;
    const int size = m.hasMatch() ? m.captured(2).toInt(&ok) : 0;
    if (!ok) {
        *note = QString(optimizeText::skippedLayoutLine).arg(out->name);
        return false;
    }
    const QString word = m.captured(3);
    out->type = typeCode(word);
    out->size = sizeFor(word, out->type, size);
    return true;
}

// The fixed text of a failure, and on a second line FastLoad's reason when its output gives one.
QString withReason(const QString &text, const FastLoadScriptRun &run)
{
    return run.leadingReason.isEmpty() ? text : text + QLatin1Char('\n') + run.leadingReason;
}

QString logonLine(const TeradataWriterSettings &s)
{
    return QStringLiteral("logon ") + s.tdPID + QLatin1Char('/') + s.login + QLatin1Char(',') + s.password +
           QStringLiteral(";\n");
}

QString layoutRequest(const QString &table)
{
    return QStringLiteral("help table ") + table + QStringLiteral(";\nshow;\nlogoff;\n");
}

} // namespace

// Runs FastLoad once with the script; tells the user when it does not start.
FastLoadScriptRun runScript(const QByteArray &script, const QString &fastLoadPath)
{
    FastLoadScriptRun run = runFastLoadScript(fastLoadPath, script, silenceTimeoutMs);
    if (!run.started)
        QMessageBox::information(nullptr, toolTitle, cannotStart, QMessageBox::Ok);
    return run;
}

void applyShowListing(const QString &listing, qsizetype sectionStart, QVector<Def> &definitions)
{
    qsizetype end = listing.indexOf(totalMarker, sectionStart);
    if (end < 0)
        end = listing.size();
    const QStringList lines = listing.mid(sectionStart, end - sectionStart).split(QString(lineEnd), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        LayoutLine column;
        QString note;
        if (!readLayoutLine(line, &column, &note)) {
            if (!note.isEmpty())
                MainUI::addLog(MainUI::Odbc, note);
            continue;
        }
        const QString &name = column.name;
        const int size = column.size;
        const int type = column.type;
        bool found = false;
        for (qsizetype i = definitions.size() - 1; i >= 0; --i) {
            if (definitions[i].name.compare(name, Qt::CaseInsensitive) == 0) {
                definitions[i].len = size;
                definitions[i].t = type;
                found = true;
                break;
            }
        }
        if (!found)
            definitions.append(Def{name, size, type});
    }
}

void optimizeRowSize(QWidget *panel, TeradataWriter *action, ColumnSizeModel *model)
{
    TeradataWriterSettings &s = action->settings;
    if (!QFileInfo(s.fastLoadPath).isFile()) {
        inform(panel, cannotFind);
        return;
    }
    QString table = s.tableName;
    if (table.startsWith(QLatin1Char('"')))
        table = table.mid(1, table.size() - 2);

    FastLoadScriptRun run = runScript((logonLine(s) + layoutRequest(table)).toUtf8(), s.fastLoadPath);
    QString output = QString::fromUtf8(run.output);
    if (output.isEmpty())
        return;
    if (output.contains(emptyTableMarker)) {
        QString create = s.CreateTable.trimmed();
        if (!create.endsWith(QLatin1Char(';')))
            create += QLatin1Char(';');
        run = runScript((logonLine(s) + create + QLatin1Char('\n') + layoutRequest(table)).toUtf8(), s.fastLoadPath);
        output = QString::fromUtf8(run.output);
        if (output.contains(emptyTableMarker)) {
            inform(panel, withReason(couldNotRetrieve(table, 1), run));
            return;
        }
    }
    const qsizetype show = output.indexOf(showMarker);
    if (show < 0) {
        inform(panel, withReason(couldNotRetrieve(table, 2), run));
        return;
    }
    applyShowListing(output, show + showMarker.size(), s.Definitions);
    if (model)
        model->reload();
}
