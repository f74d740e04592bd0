// "Retrieve the Create Table statement": asks the database, over the named ODBC link of the graph, for
// the statement that defines the action's table ("SHOW TABLE name;"), stores it in CreateTable and shows
// it. The caller commits the panel's pending edits first. Reports in message boxes titled
// "Retrieve \"Create Table\" Statement"; the host is not told that the document changed.
#pragma once
#include <QString>

class QPlainTextEdit;
class QWidget;
class TeradataWriter;

void retrieveCreateTableStatement(QWidget *panel, TeradataWriter *action, const QString &linkName,
                                  QPlainTextEdit *statementView);
