#include "optimizerowsizetool.h"

#include "columnsizemodel.h"
#include "teradatawriter.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QStringList>

namespace {

constexpr QLatin1String toolTitle("Optimize Row size");
constexpr QLatin1String cannotFind("Cannot find \"Fastload.exe\". Check your path.");
constexpr QLatin1String cannotStart("Could not start \"Fastload.exe\". Check your path.");
constexpr QLatin1String emptyTableMarker("     TOTAL RECORD LENGTH = 0\r\n");
constexpr QLatin1String showMarker(" show;\r\n");
constexpr QLatin1String totalMarker("TOTAL RECORD LENGTH");
constexpr QLatin1String lineEnd("\r\n");
constexpr int startTimeoutMs = 30000;
constexpr int silenceTimeoutMs = 30000;
constexpr int finishTimeoutMs = 10000;

// Layout of a "show" line: name in characters 0..37, size in 59..65, type letters at 66 and 67.
constexpr int nameWidth = 38;
constexpr int sizeStart = 59;
constexpr int sizeWidth = 7;
constexpr int typeStart = 66;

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

int typeCode(const QString &line)
{
    if (line.size() <= typeStart)
        return Def::String;
    const QChar first = line.at(typeStart);
    const QChar second = line.size() > typeStart + 1 ? line.at(typeStart + 1) : QChar();
    switch (first.unicode()) {
    case 'B': return second == QLatin1Char('Y') ? Def::ByteInt : Def::BigInt;
    case 'D': return Def::Decimal;
    case 'F': return Def::Float;
    case 'I': return Def::Integer;
    case 'S': return second == QLatin1Char('M') ? Def::SmallInt : Def::String;
    default: return Def::String;
    }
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

QString runFastLoadScript(QWidget *panel, const QByteArray &script, const QString &fastLoadPath)
{
    QProcess process(panel);
    // Standard error is not read: it goes to the null device instead of piling up in the process object.
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(fastLoadPath, {QStringLiteral("-i"), QStringLiteral("UTF8"), QStringLiteral("-c"),
                                 QStringLiteral("UTF8")},
                  QIODevice::ReadWrite);
    if (!process.waitForStarted(startTimeoutMs)) {
        QMessageBox::information(nullptr, toolTitle, cannotStart, QMessageBox::Ok);
        return {};
    }
    process.write(script);
    process.closeWriteChannel();
    QByteArray output;
    while (process.waitForReadyRead(silenceTimeoutMs))
        output += process.readAllStandardOutput();
    output += process.readAllStandardOutput();
    process.waitForFinished(finishTimeoutMs);
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(finishTimeoutMs);
    }
    return QString::fromUtf8(output);
}

void applyShowListing(const QString &listing, qsizetype sectionStart, QVector<Def> &definitions)
{
    qsizetype end = listing.indexOf(totalMarker, sectionStart);
    if (end < 0)
        end = listing.size();
    const QStringList lines = listing.mid(sectionStart, end - sectionStart).split(QString(lineEnd), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        if (line.trimmed().isEmpty())
            continue;
        const QString name = line.left(nameWidth).trimmed();
        if (name.isEmpty())
            continue;
        bool ok = false;
        int size = line.mid(sizeStart, sizeWidth).trimmed().toInt(&ok);
        if (!ok)
            size = 0;
        const int type = typeCode(line);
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

    QString output = runFastLoadScript(panel, (logonLine(s) + layoutRequest(table)).toUtf8(), s.fastLoadPath);
    if (output.isEmpty())
        return;
    if (output.contains(emptyTableMarker)) {
        QString create = s.CreateTable.trimmed();
        if (!create.endsWith(QLatin1Char(';')))
            create += QLatin1Char(';');
        output = runFastLoadScript(panel, (logonLine(s) + create + QLatin1Char('\n') + layoutRequest(table)).toUtf8(),
                                   s.fastLoadPath);
        if (output.contains(emptyTableMarker)) {
            inform(panel, couldNotRetrieve(table, 1));
            return;
        }
    }
    const qsizetype show = output.indexOf(showMarker);
    if (show < 0) {
        inform(panel, couldNotRetrieve(table, 2));
        return;
    }
    applyShowListing(output, show + showMarker.size(), s.Definitions);
    if (model)
        model->reload();
}
