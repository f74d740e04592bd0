#include "retrievecreatetabletool.h"

#include "odbc/showtablefetch.h"
#include "teradata/teradatawriter.h"

#include <QMessageBox>
#include <QPlainTextEdit>

namespace {

constexpr QLatin1String toolTitle("Retrieve \"Create Table\" Statement");
constexpr QLatin1String noTableName("ERROR: No table name?.");
constexpr QLatin1String retrieved("Retrieve \"Create Table\" Statement Ok");

void warn(QWidget *panel, const QString &text)
{
    QMessageBox::warning(panel, toolTitle, text, QMessageBox::Ok, QMessageBox::Ok);
}

} // namespace

void retrieveCreateTableStatement(QWidget *panel, TeradataWriter *action, const QString &linkName,
                                  QPlainTextEdit *statementView)
{
    TeradataWriterSettings &s = action->settings;
    if (s.tableName.trimmed().isEmpty()) {
        warn(panel, noTableName);
        return;
    }
    QString statement;
    QString message;
    if (fetchCreateTableStatement(linkName, action->globalParameters, s.tableName, &statement, &message)) {
        warn(panel, message);
        return;
    }
    s.CreateTable = statement;
    if (statementView)
        statementView->setPlainText(s.CreateTable);
    QMessageBox::information(panel, toolTitle, retrieved, QMessageBox::Ok);
}
