// Access to a database through one of the host's named ODBC links, by way of the ODBC driver manager
// and its wide-character entry points.
//
// The three functions keep no state between calls and run on the caller's thread; openODBCConnection
// blocks that thread for every attempt and for the pauses between attempts.
#pragma once
#include "odbcapi.h"

#include <QString>

class GlobalParameters;

// Resolves the link `linkName` among the ODBC links of `gp`, allocates an environment and a connection
// handle and connects, retrying a failed connection gp->odbcRetryCount times after gp->odbcRetryDelay
// seconds each. Every text of the link goes through gp->expandString2 before it reaches ODBC, anew for
// every attempt; the password is sent only when the link's hasPass is set.
//
// Returns false on success: *env and *dbc then hold live handles and, when `stmt` is not null, *stmt a
// statement handle on that connection; the caller owns them and releases them with closeODBCConnection.
// Returns true on failure, after logging why; nothing stays allocated. When the connection attempts
// themselves failed, *env, *dbc and (when given) *stmt are set to null handles; on the earlier failures
// (unknown link, a null `gp`, environment or connection handle not allocated) and when the statement
// handle cannot be allocated, the outputs keep what they held.
[[nodiscard]] bool openODBCConnection(const QString &linkName, const GlobalParameters *gp, SQLHENV *env,
                                      SQLHDBC *dbc, SQLHSTMT *stmt = nullptr);

// Disconnects and frees the connection `*dbc` (and with it any statement on it), then frees `env` when
// it is not null. *dbc is set to null before anything else. Does nothing at all when *dbc is null (or
// `dbc` itself is null), not even to `env`.
void closeODBCConnection(SQLHDBC *dbc, SQLHENV env);

// Logs the diagnostic records of `handle` (handleType: SQL_HANDLE_ENV, SQL_HANDLE_DBC or
// SQL_HANDLE_STMT) at level 2, gathered into lines of fewer than 390 characters, each line naming
// `context`. A record that does not fit in the current line opens the next one; a record longer than a
// line on its own is logged cut at the line limit. A handle without records still gives one line.
void logODBCDiagnostics(const QString &context, SQLSMALLINT handleType, SQLHANDLE handle);
