// "Run FastLoad to automatically get optimized column sizes": asks FastLoad for the record layout of
// the target table (help table + show) and writes the exact width and type of every table column into
// the action's Definitions. When the table is missing, its Create Table statement is run first (the
// table it creates stays). Reports to the user in message boxes titled "Optimize Row size".
#pragma once
#include "teradata/teradatasettings.h"
#include <QByteArray>
#include <QString>

class ColumnSizeModel;
class QWidget;
class TeradataWriter;

void optimizeRowSize(QWidget *panel, TeradataWriter *action, ColumnSizeModel *model);

// Folds one "show" listing into the definitions (exposed for tests): the section after " show;\r\n" up
// to "TOTAL RECORD LENGTH".
void applyShowListing(const QString &listing, qsizetype sectionStart, QVector<Def> &definitions);
