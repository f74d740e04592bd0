// The ODBC entry points of the driver, as the unixODBC driver manager calls them. Each runs in the frame
// of `with` (checks its handle, clears the handle's diagnostics, keeps exceptions in) and calls the
// driver's operations; the diagnostic calls themselves leave the diagnostics as they are. A wide and a
// narrow form share one body, a template over the form's code unit. The wide (W) entry points take UTF-16, the others UTF-8. No C++ exception leaves an entry
// point: one that escapes is answered with SQL_ERROR and state HY001.
#include "catalog.h"
#include "connectionoptions.h"
#include "driverhandles.h"
#include "drivertext.h"

#include <QVarLengthArray>
#include <cstring>
#include <new>
#include <type_traits>
#include <sqlext.h>
#include <sqlucode.h>

using namespace tdodbc;

namespace {

constexpr char driverName[] = "libtdodbc.so";
constexpr char driverVersion[] = "04.03.0000";

template <typename T>
T *as(SQLHANDLE handle, SQLSMALLINT kind)
{
    return static_cast<T *>(Handle::checked(handle, kind));
}

Handle *anyHandle(SQLSMALLINT kind, SQLHANDLE handle)
{
    switch (kind) {
    case SQL_HANDLE_ENV:
    case SQL_HANDLE_DBC:
    case SQL_HANDLE_STMT: return Handle::checked(handle, kind);
    default: return nullptr;
    }
}

template <typename Body>
SQLRETURN guarded(Handle *h, Body body)
{
    if (!h)
        return SQL_INVALID_HANDLE;
    try {
        return body();
    } catch (...) {
        h->failDriver("HY001", "Memory allocation error");
        return SQL_ERROR;
    }
}

template <typename Body>
SQLRETURN onHandle(Handle *h, Body body)
{
    if (h)
        h->clearDiagnostics();
    return guarded(h, body);
}

template <typename T>
constexpr SQLSMALLINT handleKind()
{
    if constexpr (std::is_same_v<T, Environment>)
        return SQL_HANDLE_ENV;
    else if constexpr (std::is_same_v<T, Connection>)
        return SQL_HANDLE_DBC;
    else
        return SQL_HANDLE_STMT;
}

// The frame of every entry point on one handle: the handle checked for its kind, its diagnostics
// cleared, the body run with it, no exception let out.
template <typename T, typename Body>
SQLRETURN with(SQLHANDLE handle, Body body)
{
    T *h = as<T>(handle, handleKind<T>());
    return onHandle(h, [&]() -> SQLRETURN { return body(h); });
}

// An input text of an entry point: UTF-16 for the wide forms, UTF-8 for the others.
template <typename Unit, typename Length>
QString inputText(Unit *text, Length length, bool *invalid)
{
    if constexpr (sizeof(Unit) == sizeof(SQLWCHAR))
        return fromWide(reinterpret_cast<SQLWCHAR *>(text), SQLINTEGER(length), invalid);
    else
        return fromNarrow(reinterpret_cast<SQLCHAR *>(text), SQLINTEGER(length), invalid);
}

SQLRETURN invalidLength(Handle *h)
{
    return h->failDriver("HY090", "Invalid string or buffer length");
}

SQLRETURN truncated(Handle *h)
{
    return h->warnDriver("01004", "String data, right truncated");
}

SQLRETURN allocHandle(SQLSMALLINT kind, SQLHANDLE input, SQLHANDLE *output)
{
    if (!output)
        return SQL_ERROR;
    switch (kind) {
    case SQL_HANDLE_ENV:
        *output = static_cast<Handle *>(new (std::nothrow) Environment);
        return *output ? SQL_SUCCESS : SQL_ERROR;
    case SQL_HANDLE_DBC: {
        return with<Environment>(input, [&](Environment *env) -> SQLRETURN {
            *output = static_cast<Handle *>(new Connection(env));
            return SQL_SUCCESS;
        });
    }
    case SQL_HANDLE_STMT: {
        return with<Connection>(input, [&](Connection *dbc) -> SQLRETURN {
            *output = SQL_NULL_HSTMT;
            if (!dbc->connected())
                return dbc->failDriver("08003", "Connection not open");
            if (dbc->failStatements)
                return dbc->failDriver("HY014", "Limit on the number of handles exceeded");
            auto *stmt = new Statement(dbc);
            dbc->statements.append(stmt);
            *output = static_cast<Handle *>(stmt);
            return SQL_SUCCESS;
        });
    }
    default:
        return SQL_ERROR;
    }
}

SQLRETURN freeStatement(Statement *stmt)
{
    stmt->connection->statements.removeOne(stmt);
    delete stmt;
    return SQL_SUCCESS;
}

SQLRETURN connectNamed(Connection *dbc, const QString &dsn, const QString &user, const QString &password,
                       bool passwordGiven)
{
    ConnectRequest request;
    gatherRequest(dsn, {}, &request);
    if (!user.isNull())
        request.user = user;
    if (passwordGiven)
        request.password = password.toUtf8();
    return dbc->connect(request);
}

SQLRETURN connectDriver(Connection *dbc, const QString &connectionString)
{
    ConnectionPairs pairs;
    if (!parseConnectionString(connectionString, &pairs))
        return dbc->failDriver("08001", "Invalid connection string");
    QString dsn;
    for (const auto &[key, value] : pairs)
        if (key == u"DSN")
            dsn = value;
    ConnectRequest request;
    gatherRequest(dsn, pairs, &request);
    return dbc->connect(request);
}

// Texts of SQLGetInfo, SQLColAttribute and SQLGetDiagField: buffer and length count bytes in both
// forms. Returns true when the text was cut.
template <typename Unit>
bool writeInfoText(const QString &text, SQLPOINTER buffer, SQLSMALLINT capacity, SQLSMALLINT *length)
{
    bool cut = false;
    SQLSMALLINT full = 0;
    if constexpr (sizeof(Unit) == sizeof(SQLWCHAR)) {
        cut = toWide(text, static_cast<SQLWCHAR *>(buffer), capacity / SQLSMALLINT(sizeof(SQLWCHAR)), &full);
        full = static_cast<SQLSMALLINT>(full * sizeof(SQLWCHAR));
    } else {
        cut = toNarrow(text, static_cast<SQLCHAR *>(buffer), capacity, &full);
    }
    if (length)
        *length = full;
    return cut;
}

// SQLGetInfo: the few facts the driver manager and simple applications ask for.
struct InfoAnswer
{
    enum Kind { None, Text, Small, Integer } kind = None;
    QString text;
    quint32 number = 0;
};

InfoAnswer info(Connection *dbc, SQLUSMALLINT type)
{
    auto text = [](const QString &t) { return InfoAnswer{InfoAnswer::Text, t, 0}; };
    auto small = [](quint32 n) { return InfoAnswer{InfoAnswer::Small, {}, n}; };
    auto integer = [](quint32 n) { return InfoAnswer{InfoAnswer::Integer, {}, n}; };
    switch (type) {
    case SQL_DRIVER_NAME: return text(QString::fromLatin1(driverName));
    case SQL_DRIVER_VER: return text(QString::fromLatin1(driverVersion));
    case SQL_DRIVER_ODBC_VER: return text(QStringLiteral("03.80"));
    case SQL_DBMS_NAME: return text(QStringLiteral("Teradata"));
    case SQL_DBMS_VER: return text(QStringLiteral("17.20.0000 (local stand-in)"));
    case SQL_DATA_SOURCE_NAME: return text(dbc->dataSource);
    case SQL_SERVER_NAME: return text(dbc->connected() ? dbc->database->path() : QString());
    case SQL_USER_NAME: return text(dbc->user);
    case SQL_XOPEN_CLI_YEAR: return text(QStringLiteral("1995"));
    case SQL_IDENTIFIER_QUOTE_CHAR: return text(QStringLiteral("\""));
    case SQL_CATALOG_NAME_SEPARATOR: return text(QStringLiteral("."));
    case SQL_SEARCH_PATTERN_ESCAPE: return text(QString());
    case SQL_DATA_SOURCE_READ_ONLY: return text(QStringLiteral("N"));
    case SQL_TXN_CAPABLE: return small(SQL_TC_NONE);
    case SQL_CURSOR_COMMIT_BEHAVIOR:
    case SQL_CURSOR_ROLLBACK_BEHAVIOR: return small(SQL_CB_PRESERVE);
    case SQL_MAX_CONCURRENT_ACTIVITIES:
    case SQL_MAX_DRIVER_CONNECTIONS: return small(0);
    case SQL_MAX_COLUMN_NAME_LEN:
    case SQL_MAX_TABLE_NAME_LEN:
    case SQL_MAX_SCHEMA_NAME_LEN: return small(128);
    case SQL_GETDATA_EXTENSIONS: return integer(SQL_GD_ANY_COLUMN | SQL_GD_ANY_ORDER);
    case SQL_SCROLL_OPTIONS: return integer(SQL_SO_FORWARD_ONLY);
    case SQL_STATIC_CURSOR_ATTRIBUTES1:
    case SQL_STATIC_CURSOR_ATTRIBUTES2: return integer(0);
    case SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES1: return integer(SQL_CA1_NEXT);
    default: return {};
    }
}

template <typename Unit>
SQLRETURN getInfo(Connection *dbc, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT capacity, SQLSMALLINT *length)
{
    const InfoAnswer answer = info(dbc, type);
    switch (answer.kind) {
    case InfoAnswer::None:
        return dbc->failDriver("HY096", "Information type out of range");
    case InfoAnswer::Small:
        if (value)
            *static_cast<SQLUSMALLINT *>(value) = static_cast<SQLUSMALLINT>(answer.number);
        if (length)
            *length = sizeof(SQLUSMALLINT);
        return SQL_SUCCESS;
    case InfoAnswer::Integer:
        if (value)
            *static_cast<SQLUINTEGER *>(value) = answer.number;
        if (length)
            *length = sizeof(SQLUINTEGER);
        return SQL_SUCCESS;
    case InfoAnswer::Text: break;
    }
    if (capacity < 0)
        return invalidLength(dbc);
    return writeInfoText<Unit>(answer.text, value, capacity, length) ? truncated(dbc) : SQL_SUCCESS;
}

template <typename Unit>
SQLRETURN describeColumn(Statement *stmt, SQLUSMALLINT column, Unit *name, SQLSMALLINT capacity,
                         SQLSMALLINT *nameLength, SQLSMALLINT *type, SQLULEN *size, SQLSMALLINT *digits,
                         SQLSMALLINT *nullable)
{
    if (!stmt->cursorOpen())
        return stmt->failDriver("07005", "Prepared statement returns no result set");
    if (column == 0 || column > stmt->columns.size())
        return stmt->failDriver("07009", "Invalid descriptor index");
    if (capacity < 0)
        return invalidLength(stmt);
    const ResultColumn &c = stmt->columns.at(column - 1);
    bool cut = false;
    if constexpr (sizeof(Unit) == sizeof(SQLWCHAR))
        cut = toWide(c.name, name, capacity, nameLength);
    else
        cut = toNarrow(c.name, name, capacity, nameLength);
    if (type)
        *type = c.sqlType;
    if (size)
        *size = c.size;
    if (digits)
        *digits = c.digits;
    if (nullable)
        *nullable = c.nullable;
    return cut ? truncated(stmt) : SQL_SUCCESS;
}

template <typename Unit>
SQLRETURN colAttribute(Statement *stmt, SQLUSMALLINT column, SQLUSMALLINT field, SQLPOINTER text,
                       SQLSMALLINT capacity, SQLSMALLINT *length, SQLLEN *number)
{
    if (field == SQL_DESC_COUNT || field == SQL_COLUMN_COUNT) {
        if (number)
            *number = stmt->columns.size();
        return SQL_SUCCESS;
    }
    if (!stmt->cursorOpen())
        return stmt->failDriver("07005", "Prepared statement returns no result set");
    if (column == 0 || column > stmt->columns.size())
        return stmt->failDriver("07009", "Invalid descriptor index");
    const ResultColumn &c = stmt->columns.at(column - 1);
    auto textAnswer = [&](const QString &value) -> SQLRETURN {
        if (capacity < 0)
            return invalidLength(stmt);
        return writeInfoText<Unit>(value, text, capacity, length) ? truncated(stmt) : SQL_SUCCESS;
    };
    auto numberAnswer = [&](SQLLEN value) -> SQLRETURN {
        if (number)
            *number = value;
        return SQL_SUCCESS;
    };
    const bool text16 = c.sqlType == SQL_WVARCHAR || c.sqlType == SQL_WCHAR;
    switch (field) {
    case SQL_DESC_NAME:
    case SQL_DESC_LABEL:
    case SQL_DESC_BASE_COLUMN_NAME:
    case SQL_COLUMN_NAME: return textAnswer(c.name);
    case SQL_DESC_TYPE_NAME: return textAnswer(c.typeName);
    case SQL_DESC_TABLE_NAME:
    case SQL_DESC_BASE_TABLE_NAME:
    case SQL_DESC_SCHEMA_NAME:
    case SQL_DESC_CATALOG_NAME:
    case SQL_DESC_LITERAL_PREFIX:
    case SQL_DESC_LITERAL_SUFFIX:
    case SQL_DESC_LOCAL_TYPE_NAME: return textAnswer(QString());
    case SQL_DESC_TYPE:
    case SQL_DESC_CONCISE_TYPE: return numberAnswer(c.sqlType);
    case SQL_DESC_LENGTH:
    case SQL_DESC_PRECISION:
    case SQL_COLUMN_LENGTH:
    case SQL_COLUMN_PRECISION: return numberAnswer(SQLLEN(c.size));
    case SQL_DESC_DISPLAY_SIZE: return numberAnswer(c.displaySize);
    case SQL_DESC_OCTET_LENGTH: return numberAnswer(SQLLEN(c.size) * (text16 ? 2 : 1));
    case SQL_DESC_SCALE:
    case SQL_COLUMN_SCALE: return numberAnswer(c.digits);
    case SQL_DESC_NULLABLE:
    case SQL_COLUMN_NULLABLE: return numberAnswer(c.nullable);
    case SQL_DESC_UNSIGNED: return numberAnswer(text16 || c.sqlType == SQL_VARBINARY || c.sqlType == SQL_BINARY);
    case SQL_DESC_CASE_SENSITIVE: return numberAnswer(text16);
    case SQL_DESC_SEARCHABLE: return numberAnswer(SQL_PRED_SEARCHABLE);
    case SQL_DESC_UPDATABLE: return numberAnswer(SQL_ATTR_READONLY);
    case SQL_DESC_AUTO_UNIQUE_VALUE:
    case SQL_DESC_FIXED_PREC_SCALE: return numberAnswer(SQL_FALSE);
    case SQL_DESC_NUM_PREC_RADIX:
        return numberAnswer(c.sqlType == SQL_DOUBLE ? 2
                            : c.sqlType == SQL_TINYINT || c.sqlType == SQL_SMALLINT || c.sqlType == SQL_INTEGER
                                    || c.sqlType == SQL_BIGINT || c.sqlType == SQL_DECIMAL
                                ? 10
                                : 0);
    default: return stmt->failDriver("HY091", "Invalid descriptor field identifier");
    }
}

template <typename Unit>
SQLRETURN getDiagRec(SQLSMALLINT kind, SQLHANDLE handle, SQLSMALLINT record, Unit *state, SQLINTEGER *native,
                     Unit *message, SQLSMALLINT capacity, SQLSMALLINT *length)
{
    Handle *h = anyHandle(kind, handle);
    return guarded(h, [&]() -> SQLRETURN {
        if (record < 1 || capacity < 0)
            return SQL_ERROR;
        if (record > h->diagnostics.size())
            return SQL_NO_DATA;
        const Diagnostic &d = h->diagnostics.at(record - 1);
        if (native)
            *native = d.native;
        bool cut = false;
        if constexpr (sizeof(Unit) == sizeof(SQLWCHAR)) {
            toWide(d.state, state, 6, static_cast<SQLSMALLINT *>(nullptr));
            cut = toWide(d.message, message, capacity, length);
        } else {
            toNarrow(d.state, state, 6, static_cast<SQLSMALLINT *>(nullptr));
            cut = toNarrow(d.message, message, capacity, length);
        }
        return cut ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
    });
}

QString classOrigin(const QString &state)
{
    return state.startsWith(u"IM") || state.startsWith(u"HY") ? QStringLiteral("ODBC 3.0") : QStringLiteral("ISO 9075");
}

template <typename Unit>
SQLRETURN getDiagField(SQLSMALLINT kind, SQLHANDLE handle, SQLSMALLINT record, SQLSMALLINT field, SQLPOINTER value,
                       SQLSMALLINT capacity, SQLSMALLINT *length)
{
    Handle *h = anyHandle(kind, handle);
    return guarded(h, [&]() -> SQLRETURN {
        auto *stmt = kind == SQL_HANDLE_STMT ? static_cast<Statement *>(h) : nullptr;
        auto *dbc = kind == SQL_HANDLE_DBC ? static_cast<Connection *>(h)
                    : stmt                 ? stmt->connection
                                           : nullptr;
        auto textField = [&](const QString &text) -> SQLRETURN {
            if (capacity < 0)
                return SQL_ERROR;
            return writeInfoText<Unit>(text, value, capacity, length) ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
        };
        auto put = [&](auto number) -> SQLRETURN {
            if (value)
                std::memcpy(value, &number, sizeof number);
            return SQL_SUCCESS;
        };
        // Header fields.
        switch (field) {
        case SQL_DIAG_NUMBER: return put(SQLINTEGER(h->diagnostics.size()));
        case SQL_DIAG_RETURNCODE: return put(SQLRETURN(h->diagnostics.isEmpty() ? SQL_SUCCESS : SQL_ERROR));
        case SQL_DIAG_ROW_COUNT:
            return stmt ? put(SQLLEN(stmt->rowCount)) : SQL_ERROR;
        case SQL_DIAG_CURSOR_ROW_COUNT:
            return stmt ? put(SQLLEN(stmt->rows.size())) : SQL_ERROR;
        case SQL_DIAG_DYNAMIC_FUNCTION: return stmt ? textField(QString()) : SQL_ERROR;
        case SQL_DIAG_DYNAMIC_FUNCTION_CODE:
            return stmt ? put(SQLINTEGER(SQL_DIAG_UNKNOWN_STATEMENT)) : SQL_ERROR;
        default: break;
        }
        if (record < 1)
            return SQL_ERROR;
        if (record > h->diagnostics.size())
            return SQL_NO_DATA;
        const Diagnostic &d = h->diagnostics.at(record - 1);
        switch (field) {
        case SQL_DIAG_SQLSTATE: return textField(d.state);
        case SQL_DIAG_NATIVE: return put(SQLINTEGER(d.native));
        case SQL_DIAG_MESSAGE_TEXT: return textField(d.message);
        case SQL_DIAG_CLASS_ORIGIN:
        case SQL_DIAG_SUBCLASS_ORIGIN: return textField(classOrigin(d.state));
        case SQL_DIAG_CONNECTION_NAME:
        case SQL_DIAG_SERVER_NAME: return textField(dbc ? dbc->dataSource : QString());
        case SQL_DIAG_COLUMN_NUMBER: return put(SQLINTEGER(SQL_COLUMN_NUMBER_UNKNOWN));
        case SQL_DIAG_ROW_NUMBER: return put(SQLLEN(SQL_ROW_NUMBER_UNKNOWN));
        default: return SQL_ERROR;
        }
    });
}

SQLRETURN driverConnectOutput(Connection *dbc, SQLRETURN ret, const QString &connectionString, auto *out,
                              SQLSMALLINT capacity, SQLSMALLINT *outLength)
{
    if (!SQL_SUCCEEDED(ret))
        return ret;
    bool cut = false;
    if constexpr (sizeof(*out) == sizeof(SQLWCHAR))
        cut = toWide(connectionString, out, capacity, outLength);
    else
        cut = toNarrow(connectionString, out, capacity, outLength);
    if (cut)
        return truncated(dbc);
    return ret;
}

// The bodies of the entry points that have a wide and a narrow form: `Unit` is the form's code unit.

template <typename Unit>
SQLRETURN connectWith(SQLHDBC handle, Unit *server, SQLSMALLINT serverLength, Unit *userName, SQLSMALLINT userLength,
                      Unit *authentication, SQLSMALLINT authenticationLength)
{
    return with<Connection>(handle, [&](Connection *dbc) -> SQLRETURN {
        bool invalid = false;
        const QString dsn = inputText(server, serverLength, &invalid);
        const QString user = inputText(userName, userLength, &invalid);
        QString password = inputText(authentication, authenticationLength, &invalid);
        if (invalid)
            return invalidLength(dbc);
        const SQLRETURN ret = connectNamed(dbc, dsn, user, password, authentication != nullptr);
        password.fill(QChar(u'\0'));
        return ret;
    });
}

template <typename Unit>
SQLRETURN driverConnectWith(SQLHDBC handle, Unit *in, SQLSMALLINT inLength, Unit *out, SQLSMALLINT capacity,
                            SQLSMALLINT *outLength)
{
    return with<Connection>(handle, [&](Connection *dbc) -> SQLRETURN {
        bool invalid = false;
        QString text = inputText(in, inLength, &invalid);
        if (invalid || capacity < 0)
            return invalidLength(dbc);
        const SQLRETURN ret = driverConnectOutput(dbc, connectDriver(dbc, text), text, out, capacity, outLength);
        text.fill(QChar(u'\0'));
        return ret;
    });
}

// SQLPrepare only keeps the text: the stand-in database parses a request when it runs it, so errors in
// the text surface at SQLExecute.
template <typename Unit>
SQLRETURN requestWith(SQLHSTMT handle, Unit *text, SQLINTEGER length, bool prepareOnly)
{
    return with<Statement>(handle, [&](Statement *stmt) -> SQLRETURN {
        bool invalid = false;
        const QString sql = inputText(text, length, &invalid);
        if (invalid || !text)
            return invalidLength(stmt);
        if (!prepareOnly)
            return stmt->execDirect(sql);
        stmt->closeCursor();
        stmt->prepared = sql;
        stmt->hasPrepared = true;
        return SQL_SUCCESS;
    });
}

template <typename Unit>
SQLRETURN getInfoWith(SQLHDBC handle, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT capacity, SQLSMALLINT *length)
{
    return with<Connection>(handle, [&](Connection *dbc) { return getInfo<Unit>(dbc, type, value, capacity, length); });
}

template <typename Unit>
SQLRETURN describeColumnWith(SQLHSTMT handle, SQLUSMALLINT column, Unit *name, SQLSMALLINT capacity,
                             SQLSMALLINT *nameLength, SQLSMALLINT *type, SQLULEN *size, SQLSMALLINT *digits,
                             SQLSMALLINT *nullable)
{
    return with<Statement>(handle, [&](Statement *stmt) {
        return describeColumn(stmt, column, name, capacity, nameLength, type, size, digits, nullable);
    });
}

template <typename Unit>
SQLRETURN colAttributeWith(SQLHSTMT handle, SQLUSMALLINT column, SQLUSMALLINT field, SQLPOINTER text,
                           SQLSMALLINT capacity, SQLSMALLINT *length, SQLLEN *number)
{
    return with<Statement>(handle, [&](Statement *stmt) {
        return colAttribute<Unit>(stmt, column, field, text, capacity, length, number);
    });
}

constexpr SQLUSMALLINT supportedFunctions[] = {
    SQL_API_SQLALLOCHANDLE, SQL_API_SQLFREEHANDLE,  SQL_API_SQLSETENVATTR,     SQL_API_SQLGETENVATTR,
    SQL_API_SQLCONNECT,     SQL_API_SQLDRIVERCONNECT, SQL_API_SQLDISCONNECT,   SQL_API_SQLEXECDIRECT,
    SQL_API_SQLDESCRIBECOL, SQL_API_SQLNUMRESULTCOLS, SQL_API_SQLBINDCOL,      SQL_API_SQLFETCH,
    SQL_API_SQLGETDATA,     SQL_API_SQLGETDIAGREC,  SQL_API_SQLGETDIAGFIELD,   SQL_API_SQLGETINFO,
    SQL_API_SQLGETFUNCTIONS, SQL_API_SQLROWCOUNT,   SQL_API_SQLFREESTMT,       SQL_API_SQLCLOSECURSOR,
    SQL_API_SQLENDTRAN,     SQL_API_SQLSETCONNECTATTR, SQL_API_SQLPREPARE,      SQL_API_SQLEXECUTE,
    SQL_API_SQLCOLATTRIBUTE, SQL_API_SQLTABLES,     SQL_API_SQLCOLUMNS,       SQL_API_SQLPRIMARYKEYS,
    SQL_API_SQLGETTYPEINFO, SQL_API_SQLNUMPARAMS,   SQL_API_SQLBINDPARAMETER, SQL_API_SQLMORERESULTS,
    SQL_API_SQLGETCONNECTATTR, SQL_API_SQLSETSTMTATTR, SQL_API_SQLGETSTMTATTR, SQL_API_SQLCANCEL,
};

} // namespace

// Exported with default visibility; the version script (tdodbc.map) keeps everything else local.
#define TDODBC_EXPORT extern "C" __attribute__((visibility("default")))

TDODBC_EXPORT SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT HandleType, SQLHANDLE InputHandle, SQLHANDLE *OutputHandle)
{
    return allocHandle(HandleType, InputHandle, OutputHandle);
}

TDODBC_EXPORT SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT HandleType, SQLHANDLE Handle)
{
    switch (HandleType) {
    case SQL_HANDLE_ENV:
        if (auto *env = as<Environment>(Handle, SQL_HANDLE_ENV)) {
            delete env;
            return SQL_SUCCESS;
        }
        return SQL_INVALID_HANDLE;
    case SQL_HANDLE_DBC:
        if (auto *dbc = as<Connection>(Handle, SQL_HANDLE_DBC)) {
            delete dbc;
            return SQL_SUCCESS;
        }
        return SQL_INVALID_HANDLE;
    case SQL_HANDLE_STMT:
        if (auto *stmt = as<Statement>(Handle, SQL_HANDLE_STMT))
            return freeStatement(stmt);
        return SQL_INVALID_HANDLE;
    default:
        return SQL_ERROR;
    }
}

TDODBC_EXPORT SQLRETURN SQL_API SQLSetEnvAttr(SQLHENV EnvironmentHandle, SQLINTEGER Attribute, SQLPOINTER Value,
                                              SQLINTEGER)
{
    return with<Environment>(EnvironmentHandle, [&](Environment *env) -> SQLRETURN {
        const auto number = static_cast<SQLINTEGER>(reinterpret_cast<intptr_t>(Value));
        switch (Attribute) {
        case SQL_ATTR_ODBC_VERSION:
            if (number != SQL_OV_ODBC2 && number != SQL_OV_ODBC3 && number != SQL_OV_ODBC3_80)
                return env->failDriver("HY024", "Invalid attribute value");
            env->odbcVersion = number;
            return SQL_SUCCESS;
        case SQL_ATTR_OUTPUT_NTS:
            return number == SQL_TRUE ? SQL_SUCCESS
                                      : env->failDriver("HYC00", "Optional feature not implemented");
        default:
            return env->failDriver("HY092", "Invalid attribute/option identifier");
        }
    });
}

TDODBC_EXPORT SQLRETURN SQL_API SQLGetEnvAttr(SQLHENV EnvironmentHandle, SQLINTEGER Attribute, SQLPOINTER Value,
                                              SQLINTEGER, SQLINTEGER *StringLength)
{
    return with<Environment>(EnvironmentHandle, [&](Environment *env) -> SQLRETURN {
        SQLINTEGER answer = 0;
        switch (Attribute) {
        case SQL_ATTR_ODBC_VERSION: answer = env->odbcVersion; break;
        case SQL_ATTR_OUTPUT_NTS: answer = SQL_TRUE; break;
        default:
            return env->failDriver("HY092", "Invalid attribute/option identifier");
        }
        if (Value)
            *static_cast<SQLINTEGER *>(Value) = answer;
        if (StringLength)
            *StringLength = sizeof answer;
        return SQL_SUCCESS;
    });
}

TDODBC_EXPORT SQLRETURN SQL_API SQLConnectW(SQLHDBC ConnectionHandle, SQLWCHAR *ServerName, SQLSMALLINT NameLength1,
                                            SQLWCHAR *UserName, SQLSMALLINT NameLength2, SQLWCHAR *Authentication,
                                            SQLSMALLINT NameLength3)
{
    return connectWith(ConnectionHandle, ServerName, NameLength1, UserName, NameLength2, Authentication, NameLength3);
}

TDODBC_EXPORT SQLRETURN SQL_API SQLConnect(SQLHDBC ConnectionHandle, SQLCHAR *ServerName, SQLSMALLINT NameLength1,
                                           SQLCHAR *UserName, SQLSMALLINT NameLength2, SQLCHAR *Authentication,
                                           SQLSMALLINT NameLength3)
{
    return connectWith(ConnectionHandle, ServerName, NameLength1, UserName, NameLength2, Authentication, NameLength3);
}

TDODBC_EXPORT SQLRETURN SQL_API SQLDriverConnectW(SQLHDBC ConnectionHandle, SQLHWND, SQLWCHAR *InConnectionString,
                                                  SQLSMALLINT StringLength1, SQLWCHAR *OutConnectionString,
                                                  SQLSMALLINT BufferLength, SQLSMALLINT *StringLength2Ptr,
                                                  SQLUSMALLINT)
{
    return driverConnectWith(ConnectionHandle, InConnectionString, StringLength1, OutConnectionString, BufferLength,
                             StringLength2Ptr);
}

TDODBC_EXPORT SQLRETURN SQL_API SQLDriverConnect(SQLHDBC ConnectionHandle, SQLHWND, SQLCHAR *InConnectionString,
                                                 SQLSMALLINT StringLength1, SQLCHAR *OutConnectionString,
                                                 SQLSMALLINT BufferLength, SQLSMALLINT *StringLength2Ptr,
                                                 SQLUSMALLINT)
{
    return driverConnectWith(ConnectionHandle, InConnectionString, StringLength1, OutConnectionString, BufferLength,
                             StringLength2Ptr);
}

TDODBC_EXPORT SQLRETURN SQL_API SQLDisconnect(SQLHDBC ConnectionHandle)
{
    return with<Connection>(ConnectionHandle, [&](Connection *dbc) -> SQLRETURN {
        if (!dbc->connected())
            return dbc->failDriver("08003", "Connection not open");
        return dbc->disconnect();
    });
}

TDODBC_EXPORT SQLRETURN SQL_API SQLSetConnectAttr(SQLHDBC ConnectionHandle, SQLINTEGER Attribute, SQLPOINTER Value,
                                                  SQLINTEGER)
{
    return with<Connection>(ConnectionHandle, [&](Connection *dbc) -> SQLRETURN {
        const auto number = static_cast<SQLULEN>(reinterpret_cast<uintptr_t>(Value));
        switch (Attribute) {
        case SQL_ATTR_AUTOCOMMIT:
            // Every request is committed when it ends, as in Teradata session mode.
            if (number == SQL_AUTOCOMMIT_ON)
                return SQL_SUCCESS;
            break;
        case SQL_ATTR_LOGIN_TIMEOUT:
        case SQL_ATTR_CONNECTION_TIMEOUT:
        case SQL_ATTR_ACCESS_MODE:
        case SQL_ATTR_QUIET_MODE: return SQL_SUCCESS;
        default: break;
        }
        return dbc->failDriver("HYC00", "Optional feature not implemented");
    });
}

TDODBC_EXPORT SQLRETURN SQL_API SQLGetInfoW(SQLHDBC ConnectionHandle, SQLUSMALLINT InfoType, SQLPOINTER InfoValue,
                                            SQLSMALLINT BufferLength, SQLSMALLINT *StringLength)
{
    return getInfoWith<SQLWCHAR>(ConnectionHandle, InfoType, InfoValue, BufferLength, StringLength);
}

TDODBC_EXPORT SQLRETURN SQL_API SQLGetInfo(SQLHDBC ConnectionHandle, SQLUSMALLINT InfoType, SQLPOINTER InfoValue,
                                           SQLSMALLINT BufferLength, SQLSMALLINT *StringLength)
{
    return getInfoWith<SQLCHAR>(ConnectionHandle, InfoType, InfoValue, BufferLength, StringLength);
}

TDODBC_EXPORT SQLRETURN SQL_API SQLGetFunctions(SQLHDBC ConnectionHandle, SQLUSMALLINT FunctionId,
                                                SQLUSMALLINT *Supported)
{
    return with<Connection>(ConnectionHandle, [&](Connection *) -> SQLRETURN {
        if (!Supported)
            return SQL_ERROR;
        if (FunctionId == SQL_API_ODBC3_ALL_FUNCTIONS) {
            std::memset(Supported, 0, SQL_API_ODBC3_ALL_FUNCTIONS_SIZE * sizeof(SQLUSMALLINT));
            for (const SQLUSMALLINT f : supportedFunctions)
                Supported[f >> 4] |= static_cast<SQLUSMALLINT>(1U << (f & 0xF));
        } else if (FunctionId == SQL_API_ALL_FUNCTIONS) {
            std::memset(Supported, 0, 100 * sizeof(SQLUSMALLINT));
            for (const SQLUSMALLINT f : supportedFunctions)
                if (f < 100)
                    Supported[f] = SQL_TRUE;
        } else {
            *Supported = SQL_FALSE;
            for (const SQLUSMALLINT f : supportedFunctions)
                if (f == FunctionId)
                    *Supported = SQL_TRUE;
        }
        return SQL_SUCCESS;
    });
}

TDODBC_EXPORT SQLRETURN SQL_API SQLEndTran(SQLSMALLINT HandleType, SQLHANDLE Handle, SQLSMALLINT)
{
    // Requests are committed as they end; there is never an open transaction to end.
    return onHandle(anyHandle(HandleType, Handle), []() -> SQLRETURN { return SQL_SUCCESS; });
}

TDODBC_EXPORT SQLRETURN SQL_API SQLExecDirectW(SQLHSTMT StatementHandle, SQLWCHAR *StatementText, SQLINTEGER TextLength)
{
    return requestWith(StatementHandle, StatementText, TextLength, false);
}

TDODBC_EXPORT SQLRETURN SQL_API SQLExecDirect(SQLHSTMT StatementHandle, SQLCHAR *StatementText, SQLINTEGER TextLength)
{
    return requestWith(StatementHandle, StatementText, TextLength, false);
}

TDODBC_EXPORT SQLRETURN SQL_API SQLPrepareW(SQLHSTMT StatementHandle, SQLWCHAR *StatementText, SQLINTEGER TextLength)
{
    return requestWith(StatementHandle, StatementText, TextLength, true);
}

TDODBC_EXPORT SQLRETURN SQL_API SQLPrepare(SQLHSTMT StatementHandle, SQLCHAR *StatementText, SQLINTEGER TextLength)
{
    return requestWith(StatementHandle, StatementText, TextLength, true);
}

TDODBC_EXPORT SQLRETURN SQL_API SQLExecute(SQLHSTMT StatementHandle)
{
    return with<Statement>(StatementHandle, [&](Statement *stmt) -> SQLRETURN {
        if (!stmt->hasPrepared)
            return stmt->failDriver("HY010", "Function sequence error");
        return stmt->execDirect(stmt->prepared);
    });
}

TDODBC_EXPORT SQLRETURN SQL_API SQLNumResultCols(SQLHSTMT StatementHandle, SQLSMALLINT *ColumnCount)
{
    return with<Statement>(StatementHandle, [&](Statement *stmt) -> SQLRETURN {
        if (ColumnCount)
            *ColumnCount = static_cast<SQLSMALLINT>(stmt->columns.size());
        return SQL_SUCCESS;
    });
}

TDODBC_EXPORT SQLRETURN SQL_API SQLDescribeColW(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber,
                                                SQLWCHAR *ColumnName, SQLSMALLINT BufferLength,
                                                SQLSMALLINT *NameLength, SQLSMALLINT *DataType, SQLULEN *ColumnSize,
                                                SQLSMALLINT *DecimalDigits, SQLSMALLINT *Nullable)
{
    return describeColumnWith(StatementHandle, ColumnNumber, ColumnName, BufferLength, NameLength, DataType, ColumnSize,
                              DecimalDigits, Nullable);
}

TDODBC_EXPORT SQLRETURN SQL_API SQLDescribeCol(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber,
                                               SQLCHAR *ColumnName, SQLSMALLINT BufferLength, SQLSMALLINT *NameLength,
                                               SQLSMALLINT *DataType, SQLULEN *ColumnSize, SQLSMALLINT *DecimalDigits,
                                               SQLSMALLINT *Nullable)
{
    return describeColumnWith(StatementHandle, ColumnNumber, ColumnName, BufferLength, NameLength, DataType, ColumnSize,
                              DecimalDigits, Nullable);
}

TDODBC_EXPORT SQLRETURN SQL_API SQLColAttributeW(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber,
                                                  SQLUSMALLINT FieldIdentifier, SQLPOINTER CharacterAttribute,
                                                  SQLSMALLINT BufferLength, SQLSMALLINT *StringLength,
                                                  SQLLEN *NumericAttribute)
{
    return colAttributeWith<SQLWCHAR>(StatementHandle, ColumnNumber, FieldIdentifier, CharacterAttribute, BufferLength,
                                      StringLength, NumericAttribute);
}

TDODBC_EXPORT SQLRETURN SQL_API SQLColAttribute(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber,
                                                 SQLUSMALLINT FieldIdentifier, SQLPOINTER CharacterAttribute,
                                                 SQLSMALLINT BufferLength, SQLSMALLINT *StringLength,
                                                 SQLLEN *NumericAttribute)
{
    return colAttributeWith<SQLCHAR>(StatementHandle, ColumnNumber, FieldIdentifier, CharacterAttribute, BufferLength,
                                     StringLength, NumericAttribute);
}

TDODBC_EXPORT SQLRETURN SQL_API SQLBindCol(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber, SQLSMALLINT TargetType,
                                           SQLPOINTER TargetValue, SQLLEN BufferLength, SQLLEN *StrLen_or_Ind)
{
    return with<Statement>(StatementHandle, [&](Statement *stmt) -> SQLRETURN {
        return stmt->bindColumn(ColumnNumber, TargetType, TargetValue, BufferLength, StrLen_or_Ind);
    });
}

TDODBC_EXPORT SQLRETURN SQL_API SQLFetch(SQLHSTMT StatementHandle)
{
    return with<Statement>(StatementHandle, [&](Statement *stmt) -> SQLRETURN { return stmt->fetch(); });
}

TDODBC_EXPORT SQLRETURN SQL_API SQLGetData(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber, SQLSMALLINT TargetType,
                                           SQLPOINTER TargetValue, SQLLEN BufferLength, SQLLEN *StrLen_or_Ind)
{
    return with<Statement>(StatementHandle, [&](Statement *stmt) -> SQLRETURN {
        if (BufferLength < 0)
            return invalidLength(stmt);
        return stmt->getData(ColumnNumber, TargetType, TargetValue, BufferLength, StrLen_or_Ind);
    });
}

TDODBC_EXPORT SQLRETURN SQL_API SQLRowCount(SQLHSTMT StatementHandle, SQLLEN *RowCount)
{
    return with<Statement>(StatementHandle, [&](Statement *stmt) -> SQLRETURN {
        if (RowCount)
            *RowCount = stmt->rowCount;
        return SQL_SUCCESS;
    });
}

TDODBC_EXPORT SQLRETURN SQL_API SQLFreeStmt(SQLHSTMT StatementHandle, SQLUSMALLINT Option)
{
    return with<Statement>(StatementHandle, [&](Statement *stmt) -> SQLRETURN {
        switch (Option) {
        case SQL_CLOSE: stmt->closeCursor(); return SQL_SUCCESS;
        case SQL_UNBIND: stmt->bindings.clear(); return SQL_SUCCESS;
        case SQL_RESET_PARAMS: stmt->parameters.clear(); return SQL_SUCCESS;
        case SQL_DROP: return freeStatement(stmt);
        default:
            return stmt->failDriver("HY092", "Invalid attribute/option identifier");
        }
    });
}

TDODBC_EXPORT SQLRETURN SQL_API SQLCloseCursor(SQLHSTMT StatementHandle)
{
    return with<Statement>(StatementHandle, [&](Statement *stmt) -> SQLRETURN {
        if (!stmt->cursorOpen())
            return stmt->failDriver("24000", "Invalid cursor state");
        stmt->closeCursor();
        return SQL_SUCCESS;
    });
}

TDODBC_EXPORT SQLRETURN SQL_API SQLGetDiagRecW(SQLSMALLINT HandleType, SQLHANDLE Handle, SQLSMALLINT RecNumber,
                                               SQLWCHAR *Sqlstate, SQLINTEGER *NativeError, SQLWCHAR *MessageText,
                                               SQLSMALLINT BufferLength, SQLSMALLINT *TextLength)
{
    return getDiagRec(HandleType, Handle, RecNumber, Sqlstate, NativeError, MessageText, BufferLength, TextLength);
}

TDODBC_EXPORT SQLRETURN SQL_API SQLGetDiagRec(SQLSMALLINT HandleType, SQLHANDLE Handle, SQLSMALLINT RecNumber,
                                              SQLCHAR *Sqlstate, SQLINTEGER *NativeError, SQLCHAR *MessageText,
                                              SQLSMALLINT BufferLength, SQLSMALLINT *TextLength)
{
    return getDiagRec(HandleType, Handle, RecNumber, Sqlstate, NativeError, MessageText, BufferLength, TextLength);
}

TDODBC_EXPORT SQLRETURN SQL_API SQLGetDiagFieldW(SQLSMALLINT HandleType, SQLHANDLE Handle, SQLSMALLINT RecNumber,
                                                 SQLSMALLINT DiagIdentifier, SQLPOINTER DiagInfo,
                                                 SQLSMALLINT BufferLength, SQLSMALLINT *StringLength)
{
    return getDiagField<SQLWCHAR>(HandleType, Handle, RecNumber, DiagIdentifier, DiagInfo, BufferLength, StringLength);
}

TDODBC_EXPORT SQLRETURN SQL_API SQLGetDiagField(SQLSMALLINT HandleType, SQLHANDLE Handle, SQLSMALLINT RecNumber,
                                                SQLSMALLINT DiagIdentifier, SQLPOINTER DiagInfo,
                                                SQLSMALLINT BufferLength, SQLSMALLINT *StringLength)
{
    return getDiagField<SQLCHAR>(HandleType, Handle, RecNumber, DiagIdentifier, DiagInfo, BufferLength, StringLength);
}

// Catalog functions. Their texts arrive in either form; `Unit` is the code unit of the entry point.
namespace {

template <typename Unit>
SQLRETURN catalogCall(SQLHSTMT handle, SQLRETURN (*make)(Statement *, const CatalogArguments &), Unit *catalog,
                      SQLSMALLINT catalogLength, Unit *schema, SQLSMALLINT schemaLength, Unit *table,
                      SQLSMALLINT tableLength, Unit *fourth = nullptr, SQLSMALLINT fourthLength = 0,
                      bool fourthIsType = false)
{
    return with<Statement>(handle, [&](Statement *stmt) -> SQLRETURN {
        bool invalid = false;
        CatalogArguments a;
        a.catalog = inputText(catalog, catalogLength, &invalid);
        a.schema = inputText(schema, schemaLength, &invalid);
        a.table = inputText(table, tableLength, &invalid);
        (fourthIsType ? a.tableType : a.column) = inputText(fourth, fourthLength, &invalid);
        if (invalid)
            return invalidLength(stmt);
        if (!stmt->connection->connected())
            return stmt->failDriver("08003", "Connection not open");
        // The stand-in has no catalogs: a named one holds nothing.
        if (!a.catalog.isEmpty()) {
            stmt->setResult({}, {});
            a.table = QStringLiteral("\x01");
        }
        return make(stmt, a);
    });
}

SQLRETURN notImplemented(Handle *h)
{
    return h->failDriver("HYC00", "Optional feature not implemented");
}

} // namespace

TDODBC_EXPORT SQLRETURN SQL_API SQLTablesW(SQLHSTMT StatementHandle, SQLWCHAR *CatalogName, SQLSMALLINT NameLength1,
                                           SQLWCHAR *SchemaName, SQLSMALLINT NameLength2, SQLWCHAR *TableName,
                                           SQLSMALLINT NameLength3, SQLWCHAR *TableType, SQLSMALLINT NameLength4)
{
    return catalogCall(StatementHandle, catalogTables, CatalogName, NameLength1, SchemaName, NameLength2, TableName,
                       NameLength3, TableType, NameLength4, true);
}

TDODBC_EXPORT SQLRETURN SQL_API SQLTables(SQLHSTMT StatementHandle, SQLCHAR *CatalogName, SQLSMALLINT NameLength1,
                                          SQLCHAR *SchemaName, SQLSMALLINT NameLength2, SQLCHAR *TableName,
                                          SQLSMALLINT NameLength3, SQLCHAR *TableType, SQLSMALLINT NameLength4)
{
    return catalogCall(StatementHandle, catalogTables, CatalogName, NameLength1, SchemaName, NameLength2, TableName,
                       NameLength3, TableType, NameLength4, true);
}

TDODBC_EXPORT SQLRETURN SQL_API SQLColumnsW(SQLHSTMT StatementHandle, SQLWCHAR *CatalogName, SQLSMALLINT NameLength1,
                                            SQLWCHAR *SchemaName, SQLSMALLINT NameLength2, SQLWCHAR *TableName,
                                            SQLSMALLINT NameLength3, SQLWCHAR *ColumnName, SQLSMALLINT NameLength4)
{
    return catalogCall(StatementHandle, catalogColumns, CatalogName, NameLength1, SchemaName, NameLength2, TableName,
                       NameLength3, ColumnName, NameLength4);
}

TDODBC_EXPORT SQLRETURN SQL_API SQLColumns(SQLHSTMT StatementHandle, SQLCHAR *CatalogName, SQLSMALLINT NameLength1,
                                           SQLCHAR *SchemaName, SQLSMALLINT NameLength2, SQLCHAR *TableName,
                                           SQLSMALLINT NameLength3, SQLCHAR *ColumnName, SQLSMALLINT NameLength4)
{
    return catalogCall(StatementHandle, catalogColumns, CatalogName, NameLength1, SchemaName, NameLength2, TableName,
                       NameLength3, ColumnName, NameLength4);
}

TDODBC_EXPORT SQLRETURN SQL_API SQLPrimaryKeysW(SQLHSTMT StatementHandle, SQLWCHAR *CatalogName,
                                                SQLSMALLINT NameLength1, SQLWCHAR *SchemaName, SQLSMALLINT NameLength2,
                                                SQLWCHAR *TableName, SQLSMALLINT NameLength3)
{
    return catalogCall(StatementHandle, catalogPrimaryKeys, CatalogName, NameLength1, SchemaName, NameLength2,
                       TableName, NameLength3);
}

TDODBC_EXPORT SQLRETURN SQL_API SQLPrimaryKeys(SQLHSTMT StatementHandle, SQLCHAR *CatalogName, SQLSMALLINT NameLength1,
                                               SQLCHAR *SchemaName, SQLSMALLINT NameLength2, SQLCHAR *TableName,
                                               SQLSMALLINT NameLength3)
{
    return catalogCall(StatementHandle, catalogPrimaryKeys, CatalogName, NameLength1, SchemaName, NameLength2,
                       TableName, NameLength3);
}

namespace {

// Entry points with a wide and a narrow form that take no text call these: a call from one exported
// entry point to another would reach the driver manager's function of that name, not the driver's.
SQLRETURN getTypeInfo(SQLHSTMT handle, SQLSMALLINT type)
{
    return with<Statement>(handle, [&](Statement *stmt) -> SQLRETURN { return catalogTypeInfo(stmt, type); });
}

} // namespace

TDODBC_EXPORT SQLRETURN SQL_API SQLGetTypeInfoW(SQLHSTMT StatementHandle, SQLSMALLINT DataType)
{
    return getTypeInfo(StatementHandle, DataType);
}

TDODBC_EXPORT SQLRETURN SQL_API SQLGetTypeInfo(SQLHSTMT StatementHandle, SQLSMALLINT DataType)
{
    return getTypeInfo(StatementHandle, DataType);
}

TDODBC_EXPORT SQLRETURN SQL_API SQLNumParams(SQLHSTMT StatementHandle, SQLSMALLINT *ParameterCount)
{
    return with<Statement>(StatementHandle, [&](Statement *stmt) -> SQLRETURN {
        if (!stmt->hasPrepared)
            return stmt->failDriver("HY010", "Function sequence error");
        if (ParameterCount)
            *ParameterCount = static_cast<SQLSMALLINT>(tddb::countParameters(stmt->prepared));
        return SQL_SUCCESS;
    });
}

TDODBC_EXPORT SQLRETURN SQL_API SQLBindParameter(SQLHSTMT StatementHandle, SQLUSMALLINT ParameterNumber,
                                                 SQLSMALLINT InputOutputType, SQLSMALLINT ValueType,
                                                 SQLSMALLINT ParameterType, SQLULEN, SQLSMALLINT,
                                                 SQLPOINTER ParameterValuePtr, SQLLEN BufferLength,
                                                 SQLLEN *StrLen_or_IndPtr)
{
    return with<Statement>(StatementHandle, [&](Statement *stmt) -> SQLRETURN {
        return stmt->bindParameter(ParameterNumber, InputOutputType, ValueType, ParameterType, ParameterValuePtr,
                                   BufferLength, StrLen_or_IndPtr);
    });
}

// One request gives one result: there is never a further one.
TDODBC_EXPORT SQLRETURN SQL_API SQLMoreResults(SQLHSTMT StatementHandle)
{
    return with<Statement>(StatementHandle, [&](Statement *stmt) -> SQLRETURN {
        stmt->closeCursor();
        return SQL_NO_DATA;
    });
}

namespace {

// Connection attributes as SQLGetConnectAttr answers them; false for one the driver does not keep.
bool connectAttribute(Connection *dbc, SQLINTEGER attribute, SQLUINTEGER *number, QString *text, bool *isText)
{
    *isText = false;
    switch (attribute) {
    case SQL_ATTR_AUTOCOMMIT: *number = SQL_AUTOCOMMIT_ON; return true;
    case SQL_ATTR_LOGIN_TIMEOUT:
    case SQL_ATTR_CONNECTION_TIMEOUT: *number = 0; return true;
    case SQL_ATTR_ACCESS_MODE: *number = SQL_MODE_READ_WRITE; return true;
    case SQL_ATTR_TXN_ISOLATION: *number = SQL_TXN_SERIALIZABLE; return true;
    case SQL_ATTR_CONNECTION_DEAD: *number = dbc->connected() ? SQL_CD_FALSE : SQL_CD_TRUE; return true;
    case SQL_ATTR_CURRENT_CATALOG:
        *isText = true;
        text->clear();
        return true;
    default: return false;
    }
}

template <typename Unit>
SQLRETURN getConnectAttr(SQLHDBC handle, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER capacity, SQLINTEGER *length)
{
    return with<Connection>(handle, [&](Connection *dbc) -> SQLRETURN {
        SQLUINTEGER number = 0;
        QString text;
        bool isText = false;
        if (!connectAttribute(dbc, attribute, &number, &text, &isText))
            return notImplemented(dbc);
        if (isText) {
            SQLSMALLINT full = 0;
            const bool cut = writeInfoText<Unit>(text, value, SQLSMALLINT(std::min<SQLINTEGER>(capacity, 32767)), &full);
            if (length)
                *length = full;
            return cut ? truncated(dbc) : SQL_SUCCESS;
        }
        if (value)
            *static_cast<SQLUINTEGER *>(value) = number;
        if (length)
            *length = sizeof number;
        return SQL_SUCCESS;
    });
}

// Statement attributes: what a forward-only, read-only, one-row-at-a-time cursor keeps. Setting one of
// these to its only value succeeds; any other attribute or value is not implemented.
bool statementAttribute(SQLINTEGER attribute, SQLULEN *value)
{
    switch (attribute) {
    case SQL_ATTR_QUERY_TIMEOUT:
    case SQL_ATTR_MAX_ROWS:
    case SQL_ATTR_MAX_LENGTH:
    case SQL_ATTR_ROW_NUMBER: *value = 0; return true;
    case SQL_ATTR_NOSCAN: *value = SQL_NOSCAN_OFF; return true;
    case SQL_ATTR_CURSOR_TYPE: *value = SQL_CURSOR_FORWARD_ONLY; return true;
    case SQL_ATTR_CONCURRENCY: *value = SQL_CONCUR_READ_ONLY; return true;
    case SQL_ATTR_CURSOR_SCROLLABLE: *value = SQL_NONSCROLLABLE; return true;
    case SQL_ATTR_CURSOR_SENSITIVITY: *value = SQL_INSENSITIVE; return true;
    case SQL_ATTR_ROW_ARRAY_SIZE:
    case SQL_ROWSET_SIZE:
    case SQL_ATTR_PARAMSET_SIZE: *value = 1; return true;
    case SQL_ATTR_RETRIEVE_DATA: *value = SQL_RD_ON; return true;
    case SQL_ATTR_USE_BOOKMARKS: *value = SQL_UB_OFF; return true;
    default: return false;
    }
}

} // namespace

TDODBC_EXPORT SQLRETURN SQL_API SQLGetConnectAttrW(SQLHDBC ConnectionHandle, SQLINTEGER Attribute, SQLPOINTER Value,
                                                   SQLINTEGER BufferLength, SQLINTEGER *StringLength)
{
    return getConnectAttr<SQLWCHAR>(ConnectionHandle, Attribute, Value, BufferLength, StringLength);
}

TDODBC_EXPORT SQLRETURN SQL_API SQLGetConnectAttr(SQLHDBC ConnectionHandle, SQLINTEGER Attribute, SQLPOINTER Value,
                                                  SQLINTEGER BufferLength, SQLINTEGER *StringLength)
{
    return getConnectAttr<SQLCHAR>(ConnectionHandle, Attribute, Value, BufferLength, StringLength);
}

namespace {

SQLRETURN setStmtAttr(SQLHSTMT StatementHandle, SQLINTEGER Attribute, SQLPOINTER Value)
{
    return with<Statement>(StatementHandle, [&](Statement *stmt) -> SQLRETURN {
        SQLULEN only = 0;
        const auto number = static_cast<SQLULEN>(reinterpret_cast<uintptr_t>(Value));
        if (!statementAttribute(Attribute, &only))
            return notImplemented(stmt);
        // A timeout or a row limit is accepted and has nothing to bound: requests are local and short.
        if (Attribute == SQL_ATTR_QUERY_TIMEOUT || Attribute == SQL_ATTR_MAX_ROWS || Attribute == SQL_ATTR_MAX_LENGTH)
            return number == 0 ? SQL_SUCCESS : stmt->warnDriver("01S02", "Option value changed");
        return number == only ? SQL_SUCCESS : notImplemented(stmt);
    });
}

SQLRETURN getStmtAttr(SQLHSTMT StatementHandle, SQLINTEGER Attribute, SQLPOINTER Value, SQLINTEGER *StringLength)
{
    return with<Statement>(StatementHandle, [&](Statement *stmt) -> SQLRETURN {
        SQLULEN answer = 0;
        if (!statementAttribute(Attribute, &answer))
            return notImplemented(stmt);
        if (Value)
            *static_cast<SQLULEN *>(Value) = answer;
        if (StringLength)
            *StringLength = sizeof answer;
        return SQL_SUCCESS;
    });
}

} // namespace

TDODBC_EXPORT SQLRETURN SQL_API SQLSetStmtAttr(SQLHSTMT StatementHandle, SQLINTEGER Attribute, SQLPOINTER Value,
                                               SQLINTEGER)
{
    return setStmtAttr(StatementHandle, Attribute, Value);
}

TDODBC_EXPORT SQLRETURN SQL_API SQLSetStmtAttrW(SQLHSTMT StatementHandle, SQLINTEGER Attribute, SQLPOINTER Value,
                                                SQLINTEGER)
{
    return setStmtAttr(StatementHandle, Attribute, Value);
}

TDODBC_EXPORT SQLRETURN SQL_API SQLGetStmtAttr(SQLHSTMT StatementHandle, SQLINTEGER Attribute, SQLPOINTER Value,
                                               SQLINTEGER, SQLINTEGER *StringLength)
{
    return getStmtAttr(StatementHandle, Attribute, Value, StringLength);
}

TDODBC_EXPORT SQLRETURN SQL_API SQLGetStmtAttrW(SQLHSTMT StatementHandle, SQLINTEGER Attribute, SQLPOINTER Value,
                                                SQLINTEGER, SQLINTEGER *StringLength)
{
    return getStmtAttr(StatementHandle, Attribute, Value, StringLength);
}

// What the driver does not offer answers HYC00 on the handle, rather than the driver manager's IM001 of
// a missing entry point.
#define TDODBC_NOT_IMPLEMENTED(name, ...)                                                                    \
    TDODBC_EXPORT SQLRETURN SQL_API name(SQLHSTMT StatementHandle, __VA_ARGS__)                             \
    {                                                                                                         \
        return with<Statement>(StatementHandle, [](Statement *stmt) { return notImplemented(stmt); });       \
    }

TDODBC_NOT_IMPLEMENTED(SQLDescribeParam, SQLUSMALLINT, SQLSMALLINT *, SQLULEN *, SQLSMALLINT *, SQLSMALLINT *)
TDODBC_NOT_IMPLEMENTED(SQLSpecialColumns, SQLUSMALLINT, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT, SQLCHAR *,
                       SQLSMALLINT, SQLUSMALLINT, SQLUSMALLINT)
TDODBC_NOT_IMPLEMENTED(SQLSpecialColumnsW, SQLUSMALLINT, SQLWCHAR *, SQLSMALLINT, SQLWCHAR *, SQLSMALLINT, SQLWCHAR *,
                       SQLSMALLINT, SQLUSMALLINT, SQLUSMALLINT)
TDODBC_NOT_IMPLEMENTED(SQLStatistics, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT,
                       SQLUSMALLINT, SQLUSMALLINT)
TDODBC_NOT_IMPLEMENTED(SQLStatisticsW, SQLWCHAR *, SQLSMALLINT, SQLWCHAR *, SQLSMALLINT, SQLWCHAR *, SQLSMALLINT,
                       SQLUSMALLINT, SQLUSMALLINT)
TDODBC_NOT_IMPLEMENTED(SQLForeignKeys, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT,
                       SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT)
TDODBC_NOT_IMPLEMENTED(SQLForeignKeysW, SQLWCHAR *, SQLSMALLINT, SQLWCHAR *, SQLSMALLINT, SQLWCHAR *, SQLSMALLINT,
                       SQLWCHAR *, SQLSMALLINT, SQLWCHAR *, SQLSMALLINT, SQLWCHAR *, SQLSMALLINT)
TDODBC_NOT_IMPLEMENTED(SQLProcedures, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT)
TDODBC_NOT_IMPLEMENTED(SQLProceduresW, SQLWCHAR *, SQLSMALLINT, SQLWCHAR *, SQLSMALLINT, SQLWCHAR *, SQLSMALLINT)
TDODBC_NOT_IMPLEMENTED(SQLProcedureColumns, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT,
                       SQLCHAR *, SQLSMALLINT)
TDODBC_NOT_IMPLEMENTED(SQLProcedureColumnsW, SQLWCHAR *, SQLSMALLINT, SQLWCHAR *, SQLSMALLINT, SQLWCHAR *,
                       SQLSMALLINT, SQLWCHAR *, SQLSMALLINT)
TDODBC_NOT_IMPLEMENTED(SQLTablePrivileges, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT)
TDODBC_NOT_IMPLEMENTED(SQLTablePrivilegesW, SQLWCHAR *, SQLSMALLINT, SQLWCHAR *, SQLSMALLINT, SQLWCHAR *,
                       SQLSMALLINT)
TDODBC_NOT_IMPLEMENTED(SQLColumnPrivileges, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT,
                       SQLCHAR *, SQLSMALLINT)
TDODBC_NOT_IMPLEMENTED(SQLColumnPrivilegesW, SQLWCHAR *, SQLSMALLINT, SQLWCHAR *, SQLSMALLINT, SQLWCHAR *,
                       SQLSMALLINT, SQLWCHAR *, SQLSMALLINT)
TDODBC_NOT_IMPLEMENTED(SQLFetchScroll, SQLSMALLINT, SQLLEN)
TDODBC_NOT_IMPLEMENTED(SQLSetPos, SQLSETPOSIROW, SQLUSMALLINT, SQLUSMALLINT)
TDODBC_NOT_IMPLEMENTED(SQLBulkOperations, SQLSMALLINT)
TDODBC_NOT_IMPLEMENTED(SQLParamData, SQLPOINTER *)
TDODBC_NOT_IMPLEMENTED(SQLPutData, SQLPOINTER, SQLLEN)
TDODBC_NOT_IMPLEMENTED(SQLGetCursorName, SQLCHAR *, SQLSMALLINT, SQLSMALLINT *)
TDODBC_NOT_IMPLEMENTED(SQLGetCursorNameW, SQLWCHAR *, SQLSMALLINT, SQLSMALLINT *)
TDODBC_NOT_IMPLEMENTED(SQLSetCursorName, SQLCHAR *, SQLSMALLINT)
TDODBC_NOT_IMPLEMENTED(SQLSetCursorNameW, SQLWCHAR *, SQLSMALLINT)

// Requests are local and short: there is never one to cancel.
TDODBC_EXPORT SQLRETURN SQL_API SQLCancel(SQLHSTMT StatementHandle)
{
    return with<Statement>(StatementHandle, [&](Statement *) -> SQLRETURN { return SQL_SUCCESS; });
}

TDODBC_EXPORT SQLRETURN SQL_API SQLNativeSqlW(SQLHDBC ConnectionHandle, SQLWCHAR *, SQLINTEGER, SQLWCHAR *, SQLINTEGER,
                                              SQLINTEGER *)
{
    return with<Connection>(ConnectionHandle, [&](Connection *dbc) -> SQLRETURN { return notImplemented(dbc); });
}

TDODBC_EXPORT SQLRETURN SQL_API SQLNativeSql(SQLHDBC ConnectionHandle, SQLCHAR *, SQLINTEGER, SQLCHAR *, SQLINTEGER,
                                             SQLINTEGER *)
{
    return with<Connection>(ConnectionHandle, [&](Connection *dbc) -> SQLRETURN { return notImplemented(dbc); });
}
