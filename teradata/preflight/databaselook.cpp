/*
 * Answers questions about one table over ODBC, each with a single SQL statement. A question checks
 * the table name, then ask() connects if that has not been tried yet, runs the statement and reads
 * the first column of the first row as text. When the statement fails, the native error code of
 * the first diagnostic record decides between a locked table, a missing one and an unknown state.
 * The connection is tried once per object, its handles stay open until the destructor, and a
 * failure is remembered and given as the reason for later questions. Mind the return values:
 * connect() returns true on success, ask() returns true on failure.
 */
#include "databaselook.h"

#include "preflightmessages.h"
#include "odbc/odbcapi.h"
#include "teradata/teradatasettings.h"

#include <QRegularExpression>
#include <QSettings>

#include <vector>

namespace {

constexpr int beingLoaded = 2652;
constexpr int objectMissing = 3807;

// The closing zero is needed because the callers pass SQL_NTS instead of a length. The result is a
// writable copy, as the ODBC calls take non-const pointers.
std::vector<SQLWCHAR> wide(const QString &text)
{
    std::vector<SQLWCHAR> out(text.utf16(), text.utf16() + text.size());
    out.push_back(0);
    return out;
}

QString fromWide(const SQLWCHAR *p, qsizetype n)
{
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(p), n);
}

// A connection-string value in braces, "}" doubled, so that ';' and '}' in a password mean nothing.
QString braced(const QString &value)
{
    QString v = value;
    v.replace(QLatin1Char('}'), QLatin1String("}}"));
    return QLatin1Char('{') + v + QLatin1Char('}');
}

// The first diagnostic record of a handle: its message and native code.
QString diagnostic(SQLSMALLINT type, SQLHANDLE handle, int *nativeCode)
{
    SQLWCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLWCHAR message[1024] = {};
    SQLSMALLINT length = 0;
    // Without a record *nativeCode keeps the caller's value, so a caller that tests the code must
    // set it beforehand, as ask() does with 0.
    if (!SQL_SUCCEEDED(SQLGetDiagRecW(type, handle, 1, state, &native, message, 1024, &length)))
        return QStringLiteral("no diagnostic");
    if (nativeCode)
        *nativeCode = int(native);
    // ODBC reports the full length of the message even when it was cut to fit. A message of 2000
    // characters leaves 1023 and a closing zero in the buffer, so the length must be capped before
    // it is used for reading.
    return fromWide(message, std::min<qsizetype>(length, 1023));
}

} // namespace

DatabaseLook::DatabaseLook(const TeradataWriterSettings &settings) : settings(settings) {}

DatabaseLook::~DatabaseLook()
{
    // A non-null dbc means a logged-on connection, since connect() stores the handles only after
    // success. The order is fixed: disconnect, free the connection, then free the environment it
    // belongs to.
    if (dbc) {
        SQLDisconnect(SQLHDBC(dbc));
        SQLFreeHandle(SQL_HANDLE_DBC, SQLHDBC(dbc));
    }
    if (env)
        SQLFreeHandle(SQL_HANDLE_ENV, SQLHENV(env));
}

QString DatabaseLook::driverName()
{
    return QSettings(QStringLiteral("Korvi"), QStringLiteral("Ombrix"))
        .value(QStringLiteral("teradataOdbcDriver"), QStringLiteral("Teradata"))
        .toString();
}

bool DatabaseLook::connect()
{
    if (tried)
        return dbc != nullptr;
    // Set before the attempt, so that a failed logon is not repeated for each question; repeated
    // bad logons can lock a database user.
    tried = true;
    SQLHENV e = SQL_NULL_HENV;
    SQLHDBC c = SQL_NULL_HDBC;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &e))) {
        connectReason = QStringLiteral("no ODBC driver manager");
        return false;
    }
    // The version has to be set before a connection handle is allocated from this environment; the
    // driver manager refuses the allocation otherwise.
    SQLSetEnvAttr(e, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, e, &c))) {
        connectReason = diagnostic(SQL_HANDLE_ENV, e, nullptr);
        SQLFreeHandle(SQL_HANDLE_ENV, e);
        return false;
    }
    const QString driver = driverName();
    // The four values go in through one arg() call, which fills the places in a single pass, so a
    // "%1" inside a password stays as it is. With braced(), a password a;b}c arrives as {a;b}}c}.
    std::vector<SQLWCHAR> text = wide(QStringLiteral("DRIVER=%1;DBCNAME=%2;UID=%3;PWD=%4")
                                          .arg(braced(driver), braced(settings.tdPID), braced(settings.login),
                                               braced(settings.password)));
    // With SQL_DRIVER_NOPROMPT a missing or wrong value makes the call fail rather than open a
    // dialog.
    const SQLRETURN rc = SQLDriverConnectW(c, nullptr, text.data(), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    // This buffer holds the password, so it is overwritten as soon as the driver has read it, on
    // success and failure alike.
    std::fill(text.begin(), text.end(), SQLWCHAR(0));
    if (!SQL_SUCCEEDED(rc)) {
        // The diagnostic record belongs to the connection handle and has to be read before that
        // handle is freed.
        connectReason = PreflightText::text(PreflightText::noOdbcDriver).arg(driver, diagnostic(SQL_HANDLE_DBC, c, nullptr));
        SQLFreeHandle(SQL_HANDLE_DBC, c);
        SQLFreeHandle(SQL_HANDLE_ENV, e);
        return false;
    }
    env = e;
    dbc = c;
    return true;
}

bool DatabaseLook::ask(const QString &sql, QString *value, int *nativeCode, QString *reason)
{
    *nativeCode = 0;
    // A failed connection leaves *nativeCode at 0, so count() reports Unknown and not Locked or
    // Missing.
    if (!connect()) {
        *reason = connectReason;
        return true;
    }
    SQLHSTMT st = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, SQLHDBC(dbc), &st))) {
        *reason = diagnostic(SQL_HANDLE_DBC, SQLHDBC(dbc), nativeCode);
        return true;
    }
    std::vector<SQLWCHAR> query = wide(sql);
    if (!SQL_SUCCEEDED(SQLExecDirectW(st, query.data(), SQL_NTS))) {
        *reason = diagnostic(SQL_HANDLE_STMT, st, nativeCode);
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        return true;
    }
    bool failed = true;
    if (SQL_SUCCEEDED(SQLFetch(st))) {
        QString out;
        std::vector<SQLWCHAR> buffer(4096);
        // SQLGetData hands out a long value in parts, one per call, each closed by a zero. A text
        // of 10000 characters comes as 4095, 4095 and 1810: the first two calls return
        // SQL_SUCCESS_WITH_INFO, the last one SQL_SUCCESS, which ends the loop.
        for (;;) {
            SQLLEN got = 0;
            const SQLRETURN r = SQLGetData(st, 1, SQL_C_WCHAR, buffer.data(), SQLLEN(buffer.size() * sizeof(SQLWCHAR)), &got);
            if (!SQL_SUCCEEDED(r))
                break;
            if (got == SQL_NULL_DATA)
                break;
            const qsizetype room = qsizetype(buffer.size()) - 1;
            // The driver reports the bytes still to come before this call, or SQL_NO_TOTAL, not
            // what fitted. With 20000 bytes reported, 10000 units exceed the room, so 4095 are
            // taken.
            const qsizetype n = got == SQL_NO_TOTAL || got / qsizetype(sizeof(SQLWCHAR)) > room ? room : got / qsizetype(sizeof(SQLWCHAR));
            out += fromWide(buffer.data(), n);
            if (r == SQL_SUCCESS)
                break;
        }
        *value = out;
        failed = false;
    } else {
        *reason = QStringLiteral("no answer");
    }
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    return failed;
}

bool DatabaseLook::isPlainTableName(const QString &name)
{
    static const QRegularExpression plain(QStringLiteral(
        "^(?:\"(?:[^\"]|\"\")+\"|[A-Za-z_$#][A-Za-z0-9_$#]*)(?:\\.(?:\"(?:[^\"]|\"\")+\"|[A-Za-z_$#][A-Za-z0-9_$#]*))?$"));
    // The quoted form of the pattern would let a semicolon through, as in "a;b", so it is refused
    // separately.
    return plain.match(name).hasMatch() && !name.contains(QLatin1Char(';'));
}

TableState DatabaseLook::state(const QString &table)
{
    return count(table, QString());
}

TableState DatabaseLook::lockState(const QString &table)
{
    // A COUNT over no rows still returns one row holding 0, so ask() gets an answer to read when
    // the table is free.
    return count(table, QStringLiteral(" WHERE 1=0"));
}

TableState DatabaseLook::count(const QString &table, const QString &condition)
{
    TableState s;
    if (!isPlainTableName(table)) {
        s.reason = PreflightText::text(PreflightText::notPlainName).arg(table);
        return s;
    }
    QString value;
    int code = 0;
    if (!ask(QStringLiteral("SELECT COUNT(*) FROM ") + table + condition, &value, &code, &s.reason)) {
        bool ok = false;
        // An SQL NULL or other text that is not a number ends as Unknown, with the text quoted in
        // the reason.
        s.rows = value.trimmed().toLongLong(&ok);
        s.kind = ok ? TableState::Rows : TableState::Unknown;
        if (!ok)
            s.reason = QStringLiteral("the row count came back as '%1'").arg(value);
        return s;
    }
    // Other codes leave the kind at Unknown; ask() has already put the driver's message into
    // s.reason.
    if (code == beingLoaded)
        s.kind = TableState::Locked;
    else if (code == objectMissing)
        s.kind = TableState::Missing;
    return s;
}

QString DatabaseLook::createText(const QString &table, QString *reason)
{
    QString value;
    int code = 0;
    if (!isPlainTableName(table)) {
        *reason = PreflightText::text(PreflightText::notPlainName).arg(table);
        return QString();
    }
    if (ask(QStringLiteral("SHOW TABLE ") + table, &value, &code, reason))
        return QString();
    return value;
}
