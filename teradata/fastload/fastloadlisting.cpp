#include "fastloadlisting.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

constexpr QLatin1String emptyTableMarker("     TOTAL RECORD LENGTH = 0\r\n");
constexpr QLatin1String showMarker(" show;\r\n");
constexpr QLatin1String totalMarker("TOTAL RECORD LENGTH");
constexpr QLatin1String lineEnd("\r\n");

// Layout of a "show" line: name in characters 0..37, size in 59..65, type letters from 66.
constexpr int nameWidth = 38;
constexpr int sizeStart = 59;
constexpr int sizeWidth = 7;
constexpr int typeStart = 66;

// The letters (and digits) of the type word that starts at `from`.
QString typeWordAt(const QString &line, qsizetype from)
{
    qsizetype end = from;
    while (end < line.size() && (line.at(end).isLetterOrNumber() || line.at(end) == QLatin1Char('_')))
        ++end;
    return from < line.size() ? line.mid(from, end - from) : QString();
}

// A name longer than the name columns runs on into them: the first 38 characters end in a non-blank
// and the next one is not a blank either. The columns after it have then moved.
bool nameOverflows(const QString &line)
{
    return line.size() > nameWidth && !line.at(nameWidth - 1).isSpace() && !line.at(nameWidth).isSpace();
}

enum class LineRead { Field, NoField, Unreadable };

LineRead readShowLine(const QString &line, FastLoadListing::ShowLine *out)
{
    if (line.trimmed().isEmpty())
        return LineRead::NoField;
    out->name = line.left(nameWidth).trimmed();
    if (out->name.isEmpty())
        return LineRead::NoField;
    if (!nameOverflows(line)) {
        bool ok = false;
        out->size = line.mid(sizeStart, sizeWidth).trimmed().toInt(&ok);
        if (!ok)
            out->size = 0;
        out->typeWord = typeWordAt(line, typeStart);
        return LineRead::Field;
    }
    static const QRegularExpression tail(QStringLiteral("\\s(\\d+)\\s+(\\d+)\\s+([A-Za-z][A-Za-z0-9_]*)[^\\s]*\\s*$"));
    const QRegularExpressionMatch m = tail.match(line, nameWidth);
    bool ok = false;
    const int size = m.hasMatch() ? m.captured(2).toInt(&ok) : 0;
    if (!ok)
        return LineRead::Unreadable;
    out->size = size;
    out->typeWord = m.captured(3);
    return LineRead::Field;
}

} // namespace

namespace FastLoadListing {

QString logonStatement(const QString &tdPID, const QString &login, const QString &password)
{
    return QStringLiteral("logon ") + tdPID + QLatin1Char('/') + login + QLatin1Char(',') + password
        + QStringLiteral(";\n");
}

QString layoutRequest(const QString &table)
{
    return QStringLiteral("help table ") + table + QStringLiteral(";\nshow;\nlogoff;\n");
}

bool tableMissing(const QString &listing)
{
    return listing.contains(emptyTableMarker);
}

qsizetype showSectionStart(const QString &listing)
{
    const qsizetype show = listing.indexOf(showMarker);
    return show < 0 ? -1 : show + showMarker.size();
}

QVector<ShowLine> readShowSection(const QString &listing, qsizetype sectionStart, QStringList *unreadable)
{
    qsizetype end = listing.indexOf(totalMarker, sectionStart);
    if (end < 0)
        end = listing.size();
    const QStringList lines = listing.mid(sectionStart, end - sectionStart).split(QString(lineEnd), Qt::SkipEmptyParts);
    QVector<ShowLine> fields;
    for (const QString &line : lines) {
        ShowLine field;
        switch (readShowLine(line, &field)) {
        case LineRead::Field:
            fields.append(field);
            break;
        case LineRead::Unreadable:
            if (unreadable)
                unreadable->append(field.name);
            break;
        case LineRead::NoField:
            break;
        }
    }
    return fields;
}

} // namespace FastLoadListing
