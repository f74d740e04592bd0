#include "optimizerowsizetool.h"

#include "columnsizemodel.h"
#include "teradata/rowsizeoptimizer.h"
#include "teradata/teradatawriter.h"

#include <QMessageBox>

namespace {

constexpr QLatin1String toolTitle("Optimize Row size");
constexpr QLatin1String cannotFind("Cannot find \"Fastload.exe\". Check your path.");
constexpr QLatin1String cannotStart("Could not start \"Fastload.exe\". Check your path.");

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

// The fixed text of a failure, and on a second line FastLoad's reason when its output gives one.
QString withReason(const QString &text, const RowSizeOptimization &result)
{
    return result.reason.isEmpty() ? text : text + QLatin1Char('\n') + result.reason;
}

} // namespace

void optimizeRowSize(QWidget *panel, TeradataWriter *action, ColumnSizeModel *model)
{
    const RowSizeOptimization result = optimizeRowSizes(action->settings);
    if (result.secondStartFailed)
        QMessageBox::information(nullptr, toolTitle, cannotStart, QMessageBox::Ok);
    switch (result.outcome) {
    case RowSizeOptimization::Done:
        if (model)
            model->reload();
        return;
    case RowSizeOptimization::FastLoadMissing:
        inform(panel, cannotFind);
        return;
    case RowSizeOptimization::NotStarted:
        QMessageBox::information(nullptr, toolTitle, cannotStart, QMessageBox::Ok);
        return;
    case RowSizeOptimization::NoOutput:
        return;
    case RowSizeOptimization::NotCreated:
        inform(panel, withReason(couldNotRetrieve(result.table, 1), result));
        return;
    case RowSizeOptimization::NoLayout:
        inform(panel, withReason(couldNotRetrieve(result.table, 2), result));
        return;
    }
}
