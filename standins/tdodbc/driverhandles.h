// The driver's handles and their state. The driver manager hands each entry point the handle it got from
// SQLAllocHandle; the entry points (tdodbc.cpp) check it and call the operations declared here.
//
// Ownership: an environment owns nothing; a connection owns its statements and its open database; a
// statement owns its result. SQLDisconnect frees the statements of a connection, as ODBC defines, because
// the driver manager forgets them without calling SQLFreeHandle for each.
#pragma once
#include "standins/tddb/tddatabase.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>
#include <memory>
#include <sql.h>
#include <sqlext.h>

namespace tdodbc {

struct Diagnostic
{
    QString state;
    SQLINTEGER native = 0;
    QString message;
};

struct Handle
{
    explicit Handle(SQLSMALLINT kind) : kind(kind) {}
    virtual ~Handle() { magic = 0; }

    // Recognises a handle of this driver of the given kind; the driver manager passes only what it got.
    static Handle *checked(SQLHANDLE handle, SQLSMALLINT kind);

    void clearDiagnostics() { diagnostics.clear(); }
    // Adds a record and answers SQL_ERROR.
    SQLRETURN fail(const char *state, SQLINTEGER native, const QString &message);
    // Adds a record; the caller answers SQL_SUCCESS_WITH_INFO.
    void warn(const char *state, SQLINTEGER native, const QString &message);
    // The driver's own failures and warnings (native code 0), the text after the driver's prefix.
    SQLRETURN failDriver(const char *state, const char *text);
    SQLRETURN warnDriver(const char *state, const char *text);
    // A failure of the local database, with the state that belongs to its code.
    SQLRETURN failDatabase(const tddb::TdError &error);

    static constexpr quint32 liveMagic = 0x54444f44;    // "TDOD"
    quint32 magic = liveMagic;
    const SQLSMALLINT kind;
    QList<Diagnostic> diagnostics;
};

struct Statement;

// A message of the driver itself (not of the database), with the driver's prefix.
QString driverMessage(const char *text);

struct Environment : Handle
{
    Environment() : Handle(SQL_HANDLE_ENV) {}
    SQLINTEGER odbcVersion = SQL_OV_ODBC3;
};

// What a connection request gathered from its arguments, the data source and the connection string.
struct ConnectRequest
{
    QString dataSource;
    QString dbcName;          // a TDPID, resolved in the stand-in's data folder
    QString databaseFile;     // a database file named directly; wins over dbcName
    QString user;
    QByteArray password;      // UTF-8; empty when none was sent
    QString connectInfo;      // test option: warnings to answer a successful logon with
    bool failStatements = false;    // test option: statement handles cannot be allocated
};

struct Connection : Handle
{
    explicit Connection(Environment *env) : Handle(SQL_HANDLE_DBC), environment(env) {}
    ~Connection() override;

    [[nodiscard]] bool connected() const { return database != nullptr; }
    SQLRETURN connect(const ConnectRequest &request);
    SQLRETURN disconnect();

    Environment *environment;
    std::unique_ptr<tddb::Database> database;
    QString dataSource;
    QString user;
    bool failStatements = false;
    QList<Statement *> statements;
};

struct ResultColumn
{
    QString name;
    SQLSMALLINT sqlType = SQL_WVARCHAR;
    SQLULEN size = 1;          // ODBC's column size
    SQLLEN displaySize = 1;    // characters to show the widest value
    SQLSMALLINT digits = 0;
    SQLSMALLINT nullable = SQL_NULLABLE_UNKNOWN;
    QString typeName;          // Teradata's name of the type ("VARCHAR", "DECIMAL", ...)
};

struct Binding
{
    SQLSMALLINT cType = SQL_C_DEFAULT;
    SQLPOINTER target = nullptr;
    SQLLEN capacity = 0;
    SQLLEN *indicator = nullptr;
};

// A parameter bound with SQLBindParameter.
struct ParameterBinding
{
    SQLSMALLINT cType = SQL_C_DEFAULT;
    SQLSMALLINT sqlType = SQL_UNKNOWN_TYPE;
    SQLPOINTER value = nullptr;
    SQLLEN capacity = 0;
    SQLLEN *indicator = nullptr;
};

struct Statement : Handle
{
    explicit Statement(Connection *dbc) : Handle(SQL_HANDLE_STMT), connection(dbc) {}

    SQLRETURN execDirect(const QString &sql);
    // A result the driver makes itself (the catalog functions): text and integer columns.
    void setResult(const QStringList &names, QList<QVariantList> values);
    SQLRETURN bindParameter(SQLUSMALLINT number, SQLSMALLINT ioType, SQLSMALLINT cType, SQLSMALLINT sqlType,
                            SQLPOINTER value, SQLLEN capacity, SQLLEN *indicator);
    SQLRETURN fetch();
    SQLRETURN getData(SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER target, SQLLEN capacity,
                      SQLLEN *indicator);
    SQLRETURN bindColumn(SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER target, SQLLEN capacity,
                         SQLLEN *indicator);
    void closeCursor();
    [[nodiscard]] bool cursorOpen() const { return !columns.isEmpty(); }
    [[nodiscard]] bool onRow() const { return currentRow >= 0 && currentRow < rows.size(); }

    Connection *connection;
    QList<ResultColumn> columns;      // empty: no result set
    QList<QVariantList> rows;
    qsizetype currentRow = -1;        // the row fetched last
    SQLLEN rowCount = -1;
    QMap<SQLUSMALLINT, Binding> bindings;
    QMap<SQLUSMALLINT, ParameterBinding> parameters;
    QString prepared;                 // SQLPrepare keeps the text for SQLExecute
    bool hasPrepared = false;
    SQLUSMALLINT dataColumn = 0;      // SQLGetData continues this column at dataOffset
    qsizetype dataOffset = 0;
};

} // namespace tdodbc
