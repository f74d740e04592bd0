// The statement that defines a table, asked of the database over a named ODBC link of the graph
// ("SHOW TABLE name;"). Runs on the caller's thread and blocks; keeps no state.
#pragma once
#include <QString>

class GlobalParameters;

// Connects through openODBCConnection (with its retries and diagnostics), runs "SHOW TABLE <tableName>;"
// and reads the first column of its first row into *statement (empty when the answer holds no row or
// a NULL). True on failure, with the text to show the user in *message: the link could not be opened
// ("ERROR: Cannot initialize ODBC"), or the statement failed ("ERROR executing statement: check log
// window.", its diagnostics logged at level 2). *statement is then left as it was.
[[nodiscard]] bool fetchCreateTableStatement(const QString &linkName, const GlobalParameters *globalParameters,
                                             const QString &tableName, QString *statement, QString *message);
