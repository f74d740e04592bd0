#include "odbcconnection.h"
#include "odbcmessages.h"

#include "standins/ombrixcore/globalparameters.h"
#include "standins/ombrixcore/mainui.h"

#include <QThread>

#include <algorithm>
#include <utility>

// unixODBC and the Windows driver manager both use 16-bit SQLWCHAR, so a QString's UTF-16 is passed
// as it stands.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "SQLWCHAR must be a UTF-16 code unit");

namespace {

// A line of the log holds fewer than this many characters (the buffer of the line holds 391 and its
// terminator).
constexpr qsizetype diagnosticLineLimit = 390;
constexpr SQLSMALLINT stateChars = 6;
constexpr SQLSMALLINT messageChars = 512;

SQLWCHAR *wide(const QString &text)
{
    // utf16() of a QString is null-terminated; the driver manager only reads input texts.
    return reinterpret_cast<SQLWCHAR *>(const_cast<char16_t *>(reinterpret_cast<const char16_t *>(text.utf16())));
}

QString fromWide(const SQLWCHAR *text, qsizetype capacity)
{
    const auto *units = reinterpret_cast<const char16_t *>(text);
    const qsizetype length = std::find(units, units + capacity, u'\0') - units;
    return QString::fromUtf16(units, length);
}

// Overwrites a text that held a secret before its memory goes back to the heap.
void wipe(QString &secret)
{
    secret.fill(QChar(u'\0'));
    secret.clear();
}

SQLRETURN connectOnce(SQLHDBC dbc, const ConnectionDef &link, const GlobalParameters &gp)
{
    if (link.kind != 0) {
        QString connectionString = gp.expandString2(link.cstring);
        SQLSMALLINT outLength = 0;
        const SQLRETURN ret = SQLDriverConnectW(dbc, nullptr, wide(connectionString), SQL_NTS, nullptr, 0,
                                                &outLength, SQL_DRIVER_NOPROMPT);
        wipe(connectionString);    // a connection string may carry a password
        return ret;
    }
    const QString dataSource = gp.expandString2(link.link);
    const QString user = gp.expandString2(link.login);
    if (!link.hasPass)
        return SQLConnectW(dbc, wide(dataSource), SQL_NTS, wide(user), SQL_NTS, nullptr, 0);
    QString password = gp.expandString2(link.password);
    const SQLRETURN ret =
        SQLConnectW(dbc, wide(dataSource), SQL_NTS, wide(user), SQL_NTS, wide(password), SQL_NTS);
    wipe(password);
    return ret;
}

} // namespace

bool openODBCConnection(const QString &linkName, const GlobalParameters *gp, SQLHENV *env, SQLHDBC *dbc,
                        SQLHSTMT *stmt)
{
    const int index = gp ? gp->getIdxODBCConnection(linkName) : -1;
    if (index < 0 || index >= gp->odbcConnections.size()) {
        MainUI::addLog(MainUI::Error, QString::fromLatin1(OdbcText::linkUndefined).arg(linkName));
        return true;
    }
    const ConnectionDef &link = gp->odbcConnections.at(index);

    SQLHENV newEnv = SQL_NULL_HENV;
    if (SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &newEnv) != SQL_SUCCESS) {
        MainUI::addLog(MainUI::Error, QString::fromLatin1(OdbcText::cannotAllocateEnvironment));
        if (newEnv != SQL_NULL_HENV)
            SQLFreeHandle(SQL_HANDLE_ENV, newEnv);
        return true;
    }
    if (SQLSetEnvAttr(newEnv, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), SQL_IS_INTEGER)
        != SQL_SUCCESS) {
        MainUI::addLog(MainUI::Error, QString::fromLatin1(OdbcText::cannotSetEnvironmentAttribute));
        SQLFreeHandle(SQL_HANDLE_ENV, newEnv);
        return true;
    }
    SQLHDBC newDbc = SQL_NULL_HDBC;
    if (SQLAllocHandle(SQL_HANDLE_DBC, newEnv, &newDbc) != SQL_SUCCESS) {
        logODBCDiagnostics(QString::fromLatin1(OdbcText::contextAllocConnection), SQL_HANDLE_ENV, newEnv);
        if (newDbc != SQL_NULL_HDBC)
            SQLFreeHandle(SQL_HANDLE_DBC, newDbc);
        SQLFreeHandle(SQL_HANDLE_ENV, newEnv);
        return true;
    }

    const QString context = QString::fromLatin1(link.kind != 0 ? OdbcText::contextConnectionDriver
                                                               : OdbcText::contextConnectionNamed);
    // A negative count or delay from the host would otherwise mean endless attempts or an endless
    // pause; both count as 0.
    int attemptsLeft = std::max(gp->odbcRetryCount, 0);
    const int delay = std::max(gp->odbcRetryDelay, 0);
    for (;;) {
        if (SQL_SUCCEEDED(connectOnce(newDbc, link, *gp)))
            break;
        logODBCDiagnostics(context, SQL_HANDLE_DBC, newDbc);
        if (attemptsLeft == 0) {
            SQLFreeHandle(SQL_HANDLE_DBC, newDbc);
            SQLFreeHandle(SQL_HANDLE_ENV, newEnv);
            *env = SQL_NULL_HENV;
            *dbc = SQL_NULL_HDBC;
            if (stmt)
                *stmt = SQL_NULL_HSTMT;
            return true;
        }
        --attemptsLeft;
        MainUI::addLog(MainUI::Odbc, QString::fromLatin1(OdbcText::sleeping).arg(delay));
        QThread::msleep(static_cast<unsigned long>(delay) * 1000UL);
        MainUI::addLog(MainUI::Odbc, QString::fromLatin1(OdbcText::retrying).arg(attemptsLeft));
    }

    SQLHSTMT newStmt = SQL_NULL_HSTMT;
    if (stmt && SQLAllocHandle(SQL_HANDLE_STMT, newDbc, &newStmt) != SQL_SUCCESS) {
        logODBCDiagnostics(QString::fromLatin1(OdbcText::contextAllocStatement), SQL_HANDLE_DBC, newDbc);
        if (newStmt != SQL_NULL_HSTMT)
            SQLFreeHandle(SQL_HANDLE_STMT, newStmt);
        SQLDisconnect(newDbc);
        SQLFreeHandle(SQL_HANDLE_DBC, newDbc);
        SQLFreeHandle(SQL_HANDLE_ENV, newEnv);
        return true;
    }
    *env = newEnv;
    *dbc = newDbc;
    if (stmt)
        *stmt = newStmt;
    return false;
}

void closeODBCConnection(SQLHDBC *dbc, SQLHENV env)
{
    if (!dbc || *dbc == SQL_NULL_HDBC)
        return;
    const SQLHDBC connection = *dbc;
    *dbc = SQL_NULL_HDBC;
    SQLDisconnect(connection);
    SQLFreeHandle(SQL_HANDLE_DBC, connection);
    if (env != SQL_NULL_HENV)
        SQLFreeHandle(SQL_HANDLE_ENV, env);
}

void logODBCDiagnostics(const QString &context, SQLSMALLINT handleType, SQLHANDLE handle)
{
    SQLSMALLINT recordNumber = 1;
    bool nonZeroNative = false;
    bool continued = false;
    bool recordsEnded = false;
    QString pending;    // a record that did not fit in the previous line
    while (!recordsEnded) {
        QString line;
        for (;;) {
            QString record;
            if (!pending.isNull()) {
                record = std::exchange(pending, QString());
            } else {
                SQLWCHAR state[stateChars] = {};
                SQLWCHAR message[messageChars] = {};
                SQLINTEGER native = 0;
                SQLSMALLINT messageLength = 0;
                const SQLRETURN ret = SQLGetDiagRecW(handleType, handle, recordNumber, state, &native, message,
                                                     messageChars - 1, &messageLength);
                if (ret == SQL_NO_DATA || ret == SQL_ERROR || ret == SQL_INVALID_HANDLE) {
                    recordsEnded = true;
                    break;
                }
                ++recordNumber;
                nonZeroNative = nonZeroNative || native != 0;
                record = QString::fromLatin1(OdbcText::diagnosticRecord)
                             .arg(fromWide(state, stateChars),
                                  QString::number(static_cast<quint32>(native), 16).toUpper(),
                                  fromWide(message, messageChars));
            }
            if (record.size() + line.size() + 1 >= diagnosticLineLimit) {
                if (!line.isEmpty()) {
                    pending = record;    // it opens the next line
                    break;
                }
                // Too long for a line of its own: keep what fits rather than lose the record. No
                // further record fits beside it, so the next one fetched opens the next line.
                line = record.left(diagnosticLineLimit - 2);
                continue;
            }
            if (!line.isEmpty())
                line += u'\n';
            line += record;
        }
        QString text = QString::fromLatin1(OdbcText::diagnosticPrefix)
                           .arg(QString::fromLatin1(nonZeroNative ? OdbcText::severityError
                                                                  : OdbcText::severityWarning),
                                context);
        if (continued)
            text += QString::fromLatin1(OdbcText::diagnosticContinued);
        MainUI::addLog(MainUI::Odbc, text + line);
        continued = true;
    }
}
