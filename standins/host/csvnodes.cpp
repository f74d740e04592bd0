#include "csvnodes.h"

#include "standins/ombrixcore/globalparameters.h"
#include "loadmessages.h"
#include "standins/ombrixcore/mainui.h"
#include "standins/ombrixcore/onerow.h"

#include <QTextStream>

#include <algorithm>
#include <cstring>

namespace {

constexpr char kAttrFile[] = "file";
constexpr char kColumnsElement[] = "Columns";
constexpr char kColumnElement[] = "Column";
constexpr char kAttrName[] = "name";
constexpr char kAttrType[] = "type";
constexpr char kAttrQuotedEmpty[] = "quotedEmpty";
constexpr char kQuotedEmptyMissing[] = "missing";
constexpr char kAttrSource[] = "source";
constexpr char kAttrFrom[] = "from";
constexpr char kSourceLine[] = "line";
constexpr char kNullElement[] = "Null";
constexpr char kAttrText[] = "text";
constexpr char kAttrSkipLines[] = "skipLines";
constexpr char kAttrHeader[] = "header";
constexpr char kHeaderNone[] = "no";
constexpr double kNodeVersion = 1;
constexpr char kCloseEmptyElement[] = "/>\n";

// The system's run failure: logged at level 1, the graph failed, the action marked; true ends the run.
bool failRun(ActionItem *action, const QString &message)
{
    MainUI::addLog(MainUI::Error, message);
    if (action->globalParameters)
        action->globalParameters->runState = GlobalParameters::Failed;
    action->hasError = 1;
    return true;
}

bool stopping(const ActionItem *action)
{
    return action->globalParameters && action->globalParameters->runState != GlobalParameters::Running;
}

void saveFileNode(ActionItem *action, QTextStream &out, const QString &hostText, const QString &file)
{
    action->saveAI(out, hostText, kNodeVersion);
    ToXMLStringTool tool;
    out << ' ' << kAttrFile << "='" << tool.toXML(file) << '\'' << kCloseEmptyElement;
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// readCSV

ReadCSVAction::ReadCSVAction(XMLNode node, GlobalParameters *globalParameters)
    : ActionItem(node, globalParameters), file(xmltoa(node.getAttribute(kAttrFile)))
{
    const XMLNode list = node.getChildNode(kColumnsElement);
    for (int i = 0; i < list.nChildNode(kColumnElement); ++i) {
        const XMLNode c = list.getChildNode(kColumnElement, i);
        // An unknown type word is kept as -1 and refused when the run opens the file.
        ListedColumn column{xmltoa(c.getAttribute(kAttrName)), typeOfWord(xmltoa(c.getAttribute(kAttrType)))};
        column.quotedEmptyMissing = xmltoa(c.getAttribute(kAttrQuotedEmpty)) == QLatin1String(kQuotedEmptyMissing);
        column.headerName = xmltoa(c.getAttribute(kAttrFrom));
        const QString source = xmltoa(c.getAttribute(kAttrSource));
        column.lineNumber = source == QLatin1String(kSourceLine);
        if (!source.isEmpty() && !column.lineNumber)
            column.type = -1;   // an unknown source is refused as an unknown type is
        columns.append(column);
    }
    for (int i = 0; i < node.nChildNode(kNullElement); ++i)
        nullMarkers << xmltoa(node.getChildNode(kNullElement, i).getAttribute(kAttrText));
    const QString skip = xmltoa(node.getAttribute(kAttrSkipLines));
    skipLines = skip.isEmpty() ? 0 : skip.toLongLong(&skipLinesValid);
    skipLinesValid = skip.isEmpty() || (skipLinesValid && skipLines >= 0);
    header = xmltoa(node.getAttribute(kAttrHeader)) != QLatin1String(kHeaderNone);
}

QString ReadCSVAction::typeWord(int type)
{
    switch (type) {
    case MetaInfo::Key: return QStringLiteral("key");
    case MetaInfo::Float: return QStringLiteral("float");
    default: return QStringLiteral("text");
    }
}

int ReadCSVAction::typeOfWord(const QString &word)
{
    if (word == QLatin1String("key"))
        return MetaInfo::Key;
    if (word == QLatin1String("float"))
        return MetaInfo::Float;
    if (word == QLatin1String("text"))
        return MetaInfo::Text;
    return -1;
}

bool ReadCSVAction::openReader(CsvReader &csv, QString *error) const
{
    const QString path = expandFile(file);
    if (!skipLinesValid) {
        *error = loadtext::badSkipLines(path);
        return true;
    }
    CsvReadOptions options;
    options.skipLines = skipLines;
    options.header = header;
    options.nullMarkers = nullMarkers;
    if (csv.open(path, options, error))
        return true;
    if (columns.isEmpty()) {
        if (!header) {
            *error = loadtext::noHeaderNeedsColumns(path);
            return true;
        }
        return false;
    }
    // The listed columns of the file, in order, against the header (without one: against the number of
    // fields of the first record).
    const QStringList &names = csv.columnNames();
    const QVector<int> &headerTypes = csv.columnTypes();
    QVector<const ListedColumn *> fileColumns;
    for (const ListedColumn &c : columns) {
        if (c.type < 0) {
            *error = loadtext::columnListBadType(path, c.name);
            return true;
        }
        if (!c.lineNumber)
            fileColumns.append(&c);
        else if (c.type != MetaInfo::Key) {
            *error = loadtext::lineNumberNotKey(path, c.name);
            return true;
        }
    }
    const qsizetype n = std::max(names.size(), fileColumns.size());
    for (qsizetype i = 0; i < n; ++i) {
        const QString header = names.value(i);
        const QString listed = i >= fileColumns.size()               ? QString()
                               : fileColumns[i]->headerName.isEmpty() ? fileColumns[i]->name
                                                                      : fileColumns[i]->headerName;
        const bool named = this->header ? listed == header : !listed.isEmpty();
        if (i >= fileColumns.size() || i >= names.size() || !named) {
            *error = this->header ? loadtext::columnListMismatch(path, skipLines + 1, int(i) + 1, header, listed)
                                  : loadtext::columnCountMismatch(path, int(fileColumns.size()), int(names.size()));
            return true;
        }
        if (headerTypes[i] != MetaInfo::Text && headerTypes[i] != fileColumns[i]->type) {
            *error = loadtext::columnTypeMismatch(path, skipLines + 1, header, typeWord(headerTypes[i]), typeWord(fileColumns[i]->type));
            return true;
        }
    }
    QVector<CsvColumn> rowColumns;
    for (const ListedColumn &c : columns)
        rowColumns.append({c.name, c.type, c.quotedEmptyMissing, c.lineNumber});
    csv.setColumns(rowColumns);
    return false;
}

QString ReadCSVAction::getDescription() const
{
    return QStringLiteral("Read the rows of a CSV file");
}

QStringList ReadCSVAction::getCategories() const
{
    return {QStringLiteral("Input")};
}

void ReadCSVAction::saveXML(QTextStream &out, const QString &hostText)
{
    const bool options = skipLines != 0 || !header || !skipLinesValid;
    if (columns.isEmpty() && nullMarkers.isEmpty() && !options) {
        saveFileNode(this, out, hostText, file);
        return;
    }
    saveAI(out, hostText, kNodeVersion);
    ToXMLStringTool tool;
    out << ' ' << kAttrFile << "='" << tool.toXML(file) << '\'';
    if (skipLines != 0 || !skipLinesValid)
        out << ' ' << kAttrSkipLines << "='" << (skipLinesValid ? QString::number(skipLines) : QStringLiteral("bad"))
            << '\'';
    if (!header)
        out << ' ' << kAttrHeader << "='" << kHeaderNone << '\'';
    out << ">\n";
    if (!columns.isEmpty()) {
        out << '<' << kColumnsElement << '>';
        for (const ListedColumn &c : columns) {
            out << '<' << kColumnElement << ' ' << kAttrName << "='" << tool.toXML(c.name) << "' " << kAttrType
                << "='" << typeWord(c.type) << '\'';
            if (c.lineNumber)
                out << ' ' << kAttrSource << "='" << kSourceLine << '\'';
            if (!c.headerName.isEmpty())
                out << ' ' << kAttrFrom << "='" << tool.toXML(c.headerName) << '\'';
            if (c.quotedEmptyMissing)
                out << ' ' << kAttrQuotedEmpty << "='" << kQuotedEmptyMissing << '\'';
            out << "/>";
        }
        out << "</" << kColumnsElement << ">\n";
    }
    for (const QString &marker : nullMarkers)
        out << '<' << kNullElement << ' ' << kAttrText << "='" << tool.toXML(marker) << "'/>";
    if (!nullMarkers.isEmpty())
        out << '\n';
    out << "</" << typeName() << ">\n";
}

QStringList ReadCSVAction::headerColumns() const
{
    CsvReader header;
    QString error;
    if (openReader(header, &error))
        return {};
    QStringList names;
    for (const CsvColumn &c : header.rowColumns())
        names << c.name;
    return names;
}

bool ReadCSVAction::prepareRun()
{
    rowCount = 0;
    reader = std::make_unique<CsvReader>();
    QString error;
    if (file.isEmpty())
        return failRun(this, QStringLiteral("readCSV %1: no file given (attribute 'file')").arg(getIdx()));
    if (openReader(*reader, &error)) {
        reader.reset();
        return failRun(this, error);
    }
    reader->setLayout(*getOutputRowForOutputPin(0));
    return false;
}

int ReadCSVAction::close()
{
    reader.reset();
    return 0;
}

void ReadCSVAction::setRunFunction()
{
    runFunction = &ReadCSVAction::runReadCSV;
}

bool ReadCSVAction::runReadCSV(ActionItem *action)
{
    auto *self = static_cast<ReadCSVAction *>(action);
    if (!self->reader || stopping(self))
        return true;
    QString error;
    switch (self->reader->next(*self->getOutputRowForOutputPin(0), &error)) {
    case CsvReader::Row:
        self->rowCount.store(self->rowCount.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        self->setRowReadyForOutput(0);
        return false;
    case CsvReader::End:
        MainUI::addLog(MainUI::Report,
                       QStringLiteral("readCSV: %1 rows read from '%2'")
                           .arg(self->rowsRead())
                           .arg(self->expandFile(self->file)));
        return true;
    case CsvReader::Failed:
        break;
    }
    return failRun(self, error);
}

ActionItem *ReadCSVAction::newInstance(XMLNode node, GlobalParameters *globalParameters)
{
    return new ReadCSVAction(node, globalParameters);
}

// ---------------------------------------------------------------------------------------------------
// writeCSV

WriteCSVAction::WriteCSVAction(XMLNode node, GlobalParameters *globalParameters)
    : ActionItem(node, globalParameters), file(xmltoa(node.getAttribute(kAttrFile)))
{
}

QString WriteCSVAction::getDescription() const
{
    return QStringLiteral("Write the rows of its input into a CSV file");
}

QStringList WriteCSVAction::getCategories() const
{
    return {QStringLiteral("Output")};
}

void WriteCSVAction::saveXML(QTextStream &out, const QString &hostText)
{
    saveFileNode(this, out, hostText, file);
}

bool WriteCSVAction::prepareRun()
{
    written = false;
    keepAfterFailure.store(false, std::memory_order_relaxed);
    statusLookedUp = false;
    statusIndex.store(-1, std::memory_order_relaxed);
    for (auto &count : statusCounts)
        count.store(0, std::memory_order_relaxed);
    writer = std::make_unique<CsvWriter>();
    QString error;
    if (file.isEmpty())
        return failRun(this, QStringLiteral("writeCSV %1: no file given (attribute 'file')").arg(getIdx()));
    if (writer->open(expandFile(file), &error)) {
        writer.reset();
        return failRun(this, error);
    }
    return false;
}

int WriteCSVAction::close()
{
    if (!writer)
        return 0;
    const bool completed = !hasError && globalParameters &&
                           (globalParameters->runState == GlobalParameters::Running ||
                            keepAfterFailure.load(std::memory_order_relaxed));
    if (completed) {
        QString error;
        if (writer->commit(&error)) {
            failRun(this, error);
        } else {
            written = true;
            MainUI::addLog(MainUI::Report, QStringLiteral("writeCSV: %1 rows written to '%2'")
                                               .arg(writer->rowsWritten())
                                               .arg(expandFile(file)));
        }
    } else {
        writer->cancel();
        MainUI::addLog(MainUI::Detail,
                       QStringLiteral("writeCSV: the run did not complete; '%1' was not written")
                           .arg(expandFile(file)));
    }
    writer.reset();
    return 0;
}

void WriteCSVAction::setRunFunction()
{
    runFunction = &WriteCSVAction::runWriteCSV;
}

bool WriteCSVAction::runWriteCSV(ActionItem *action)
{
    auto *self = static_cast<WriteCSVAction *>(action);
    if (!self->writer || stopping(self))
        return true;
    const OneRow *row = self->getNextRowFromInPin(0);
    if (!row)
        return true;
    QString error;
    if (self->writer->writeRow(*row, &error))
        return failRun(self, error);
    self->countStatus(*row);
    return false;
}

void WriteCSVAction::countStatus(const OneRow &row)
{
    if (statusColumnName.isEmpty())
        return;
    if (!statusLookedUp) {
        // The layout is known with the first row; it stays for the run.
        statusLookedUp = true;
        const int index = row.getIndexOfColumn(statusColumnName);
        if (index >= 0 && row.getMetaType(index).type == MetaInfo::Key)
            statusIndex.store(index, std::memory_order_relaxed);
    }
    const int index = statusIndex.load(std::memory_order_relaxed);
    if (index < 0)
        return;
    uint32_t value;
    std::memcpy(&value, row.value(index), sizeof value);
    const int slot = value < uint32_t(kStatusSlots) ? int(value) : kStatusSlots;
    statusCounts[slot].store(statusCounts[slot].load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

ActionItem *WriteCSVAction::newInstance(XMLNode node, GlobalParameters *globalParameters)
{
    return new WriteCSVAction(node, globalParameters);
}
