// The ODBC set-up of this test program: a temporary folder with odbcinst.ini (the Teradata driver
// stand-in and the SQLite ODBC driver) and odbc.ini (the data sources below), and the databases behind
// them. main() builds it before the first ODBC call, since the driver manager reads its files once.
#pragma once
#include "standins/ombrixcore/globalparameters.h"
#include "standins/ombrixcore/mainui.h"

#include <QList>
#include <QPair>
#include <QString>
#include <sql.h>

namespace odbctest {

// Data sources.
inline constexpr char tdSource[] = "TdLocal";               // the stand-in, DATABASEFILE
inline constexpr char tdInfoSource[] = "TdInfo";            // logon answered with three warnings
inline constexpr char tdNoStatementSource[] = "TdNoStatement";    // statement handles refused
inline constexpr char sqliteSource[] = "SqliteLocal";       // the SQLite ODBC driver
inline constexpr char tdDriver[] = "TdStandin";
inline constexpr char tdTdpid[] = "td1";
inline constexpr char sqliteDriver[] = "SQLite3";

// Users of the stand-in database.
inline constexpr char tdUser[] = "loader";
inline constexpr char tdPassword[] = "Secret-1";
inline constexpr char tdGuest[] = "guest";    // its password is empty

// The stored CREATE TABLE texts (as created, without the final ';').
QString salesCreateText();
QString itemsCreateText();      // a table named retail.items
QString unicodeCreateText();    // a table with non-ASCII column names

// Writes the files, creates the databases (the stand-in's as TDPID "td1"), sets ODBCSYSINI, ODBCINI and
// the stand-in's data folder.
bool setUp(QString *error);
QString tdDatabaseFile();
QString sqliteDatabaseFile();

// The log lines written while an object of this class lives.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;
    QList<QPair<int, QString>> lines;
    QStringList texts() const;
};

// A connection opened with the raw ODBC calls, for the driver tests and the diagnostics tests.
struct RawConnection
{
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLRETURN connectResult = SQL_ERROR;
    explicit RawConnection(const QString &connectionString);
    RawConnection(const QString &dataSource, const QString &user, const QString &password);
    ~RawConnection();
    RawConnection(const RawConnection &) = delete;
    RawConnection &operator=(const RawConnection &) = delete;
};

struct DiagRecord
{
    QString state;
    SQLINTEGER native = 0;
    QString message;
};
QList<DiagRecord> diagnostics(SQLSMALLINT handleType, SQLHANDLE handle);

SQLWCHAR *wide(const QString &text);

} // namespace odbctest
