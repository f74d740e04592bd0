#include "csvnodes.h"

#include "globalparameters.h"
#include "mainui.h"

#include <QTextStream>

namespace {

constexpr char kAttrFile[] = "file";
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
    saveFileNode(this, out, hostText, file);
}

QStringList ReadCSVAction::headerColumns() const
{
    CsvReader header;
    QString error;
    if (header.open(expandFile(file), &error))
        return {};
    return header.columnNames();
}

bool ReadCSVAction::prepareRun()
{
    rowCount = 0;
    reader = std::make_unique<CsvReader>();
    QString error;
    if (file.isEmpty())
        return failRun(this, QStringLiteral("readCSV %1: no file given (attribute 'file')").arg(getIdx()));
    if (reader->open(expandFile(file), &error)) {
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
        ++self->rowCount;
        self->setRowReadyForOutput(0);
        return false;
    case CsvReader::End:
        MainUI::addLog(MainUI::Report,
                       QStringLiteral("readCSV: %1 rows read from '%2'")
                           .arg(self->rowCount)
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
                           globalParameters->runState == GlobalParameters::Running;
    if (completed) {
        QString error;
        if (writer->commit(&error)) {
            failRun(this, error);
        } else {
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
    return false;
}

ActionItem *WriteCSVAction::newInstance(XMLNode node, GlobalParameters *globalParameters)
{
    return new WriteCSVAction(node, globalParameters);
}
