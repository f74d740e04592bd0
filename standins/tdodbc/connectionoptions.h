// The keys a connection takes, from a data source in odbc.ini and from a driver connection string.
//
//   DSN           the data source whose keys are read first (SQLDriverConnect only)
//   DBCNAME       the Teradata system (TDPID): <data folder>/<tdpid>.sqlite of the stand-in database
//   DATABASEFILE  the stand-in database file itself; wins over DBCNAME
//   UID, PWD      user and password (also USERNAME, PASSWORD); in a data source only UID is read
//   TESTCONNECTINFO, TESTFAILSTATEMENT   test options, see docs/odbc.md
//
// Keys compare without letter case; a value may be braced ({a;b}) to hold ';'. Keys of the connection
// string win over those of the data source.
#pragma once
#include "driverhandles.h"

#include <QList>
#include <QPair>
#include <QString>

namespace tdodbc {

using ConnectionPairs = QList<QPair<QString, QString>>;    // keys in upper case, in the order given

// False when the text is not a connection string (a key without '=', an unclosed brace).
bool parseConnectionString(const QString &text, ConnectionPairs *pairs);

// Fills the request from the data source `dsn` (when not empty) and then from `pairs`.
void gatherRequest(const QString &dsn, const ConnectionPairs &pairs, ConnectRequest *request);

} // namespace tdodbc
