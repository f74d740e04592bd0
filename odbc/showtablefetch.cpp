#include "showtablefetch.h"

#include "odbcconnection.h"
#include "odbcmessages.h"

#include <sqlext.h>
#include <sqlucode.h>
#include <algorithm>
#include <vector>

namespace {

constexpr SQLSMALLINT columnNameCapacity = 200;

std::vector<SQLWCHAR> toSqlText(const QString &text)
{
    std::vector<SQLWCHAR> out(text.utf16(), text.utf16() + text.size());
    out.push_back(0);
    return out;
}

} // namespace

bool fetchCreateTableStatement(const QString &linkName, const GlobalParameters *globalParameters,
                               const QString &tableName, QString *statement, QString *message)
{
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (openODBCConnection(linkName, globalParameters, &env, &dbc, &stmt)) {
        *message = QString::fromLatin1(OdbcText::showTableCannotInitialize);
        return true;
    }
    std::vector<SQLWCHAR> query = toSqlText(QStringLiteral("SHOW TABLE ") + tableName + QLatin1Char(';'));
    if (SQLExecDirectW(stmt, query.data(), SQL_NTS) != SQL_SUCCESS) {
        logODBCDiagnostics(QString::fromLatin1(OdbcText::contextExecDirect), SQL_HANDLE_STMT, stmt);
        closeODBCConnection(&dbc, env);
        *message = QString::fromLatin1(OdbcText::showTableExecutionFailed);
        return true;
    }

    SQLWCHAR columnName[columnNameCapacity] = {};
    SQLSMALLINT nameLength = 0, dataType = 0, digits = 0, nullable = 0;
    SQLULEN columnSize = 0;
    SQLDescribeColW(stmt, 1, columnName, columnNameCapacity, &nameLength, &dataType, &columnSize, &digits,
                    &nullable);

    // The driver reports the statement's length plus one; the value is read at the length it returns
    // (or up to its terminating null), never from what the buffer held before.
    const size_t capacity = columnSize > 0 ? static_cast<size_t>(columnSize) : 1;
    std::vector<SQLWCHAR> buffer(capacity + 1, 0);
    SQLLEN returned = SQL_NULL_DATA;
    SQLBindCol(stmt, 1, SQL_C_WCHAR, buffer.data(), static_cast<SQLLEN>(capacity * sizeof(SQLWCHAR)), &returned);
    const SQLRETURN fetched = SQLFetch(stmt);
    closeODBCConnection(&dbc, env);

    size_t length = 0;
    if (SQL_SUCCEEDED(fetched) && returned != SQL_NULL_DATA) {
        // Whole characters that fit the buffer, less the last one of the buffer (its terminator).
        const size_t available = capacity > 0 ? capacity - 1 : 0;
        length = returned >= 0 ? std::min(static_cast<size_t>(returned) / sizeof(SQLWCHAR), available) : available;
        for (size_t i = 0; i < length; ++i)
            if (buffer[i] == 0) {
                length = i;
                break;
            }
    }
    *statement = QString::fromUtf16(reinterpret_cast<const char16_t *>(buffer.data()), static_cast<qsizetype>(length));
    return false;
}
