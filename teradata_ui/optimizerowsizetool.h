// "Run FastLoad to automatically get optimized column sizes": the dialogs of the optimize tool around
// its work (teradata/rowsizeoptimizer.h). Reports to the user in message boxes titled "Optimize Row
// size"; on success the column-size model shows the new Definitions.
#pragma once

class ColumnSizeModel;
class QWidget;
class TeradataWriter;

void optimizeRowSize(QWidget *panel, TeradataWriter *action, ColumnSizeModel *model);
