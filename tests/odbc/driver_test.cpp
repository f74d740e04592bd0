// The Teradata ODBC driver stand-in through the driver manager: logons, SHOW TABLE as the retrieve tool
// reads it, other statements, and the Teradata-like diagnostics.
#include "odbctestenv.h"

#include <QVector>
#include <gtest/gtest.h>
#include <sqlext.h>
#include <sqlucode.h>

using namespace odbctest;

namespace {

QString latin(const char *text)
{
    return QString::fromLatin1(text);
}

struct Session
{
    RawConnection connection{latin(tdSource), latin(tdUser), latin(tdPassword)};
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    Session()
    {
        EXPECT_EQ(connection.connectResult, SQL_SUCCESS);
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, connection.dbc, &stmt), SQL_SUCCESS);
    }
    SQLRETURN exec(const QString &sql) { return SQLExecDirectW(stmt, wide(sql), SQL_NTS); }
};

// SHOW answers the stored statement with its ';', as Teradata does.
QString shown(const QString &stored)
{
    return stored + u';';
}

// The retrieve tool's reading: the column size n of column 1 sizes a text of n characters, bound as wide
// characters with 2n bytes; the last character is dropped.
struct ShowAnswer
{
    SQLULEN size = 0;
    QString statement;
};

ShowAnswer readAsRetrieveToolDoes(SQLHSTMT stmt)
{
    ShowAnswer answer;
    SQLWCHAR name[200] = {};
    SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
    EXPECT_EQ(SQLDescribeColW(stmt, 1, name, 200, &nameLength, &type, &answer.size, &digits, &nullable), SQL_SUCCESS);
    QVector<char16_t> text(qsizetype(answer.size), u' ');
    SQLLEN indicator = 0;
    EXPECT_EQ(SQLBindCol(stmt, 1, SQL_C_WCHAR, text.data(), SQLLEN(2 * answer.size), &indicator), SQL_SUCCESS);
    EXPECT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    EXPECT_EQ(indicator, SQLLEN(2 * (answer.size - 1)));
    answer.statement = QString::fromUtf16(text.data(), text.size() - 1);
    EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA);
    return answer;
}

} // namespace

TEST(TdOdbcDriver, ShowTableAnswersTheStoredStatementWithItsLengthPlusOne)
{
    struct Case
    {
        QString sql;
        QString stored;
    } cases[] = {
        {QStringLiteral("SHOW TABLE sales;"), salesCreateText()},
        {QStringLiteral("show table SALES;"), salesCreateText()},
        {QStringLiteral("  Show\tTable   \"sales\"  ;  "), salesCreateText()},
        {QStringLiteral("SHOW TABLE retail.items;"), itemsCreateText()},
        {QStringLiteral("SHOW TABLE kunden"), unicodeCreateText()},
    };
    Session s;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql.toStdString());
        ASSERT_EQ(s.exec(c.sql), SQL_SUCCESS) << diagnostics(SQL_HANDLE_STMT, s.stmt).value(0).message.toStdString();
        SQLSMALLINT columns = 0;
        SQLNumResultCols(s.stmt, &columns);
        EXPECT_EQ(columns, 1);
        const ShowAnswer answer = readAsRetrieveToolDoes(s.stmt);
        EXPECT_EQ(answer.size, SQLULEN(shown(c.stored).size() + 1));
        EXPECT_EQ(answer.statement, shown(c.stored));
        SQLFreeStmt(s.stmt, SQL_UNBIND);
        SQLCloseCursor(s.stmt);
    }
}

TEST(TdOdbcDriver, FailuresCarryTeradataStatesCodesAndMessages)
{
    struct Case
    {
        QString sql;
        const char *state;
        SQLINTEGER native;
        QString messageStart;
    } cases[] = {
        {QStringLiteral("SHOW TABLE nowhere;"), "42S02", 3807,
         QStringLiteral("[Teradata Database] Object 'nowhere' does not exist.")},
        {QStringLiteral("SHOW TABLE retail.nowhere;"), "42S02", 3807,
         QStringLiteral("[Teradata Database] Object 'retail.nowhere' does not exist.")},
        {QStringLiteral("SHOW TABL sales;"), "42000", 3706, QStringLiteral("[Teradata Database] Syntax error: ")},
        {QStringLiteral("SHOW TABLE sales'; DROP TABLE sales; --"), "42000", 3706,
         QStringLiteral("[Teradata Database] Syntax error: ")},
    };
    Session s;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql.toStdString());
        EXPECT_EQ(s.exec(c.sql), SQL_ERROR);
        const QList<DiagRecord> records = diagnostics(SQL_HANDLE_STMT, s.stmt);
        ASSERT_EQ(records.size(), 1);
        EXPECT_EQ(records[0].state, latin(c.state));
        EXPECT_EQ(records[0].native, c.native);
        EXPECT_TRUE(records[0].message.startsWith(c.messageStart)) << records[0].message.toStdString();
    }
    // Nothing of the refused requests ran.
    ASSERT_EQ(s.exec(QStringLiteral("SHOW TABLE sales;")), SQL_SUCCESS);
}

TEST(TdOdbcDriver, WrongPasswordAndUnknownUserAreTheSameLogonFailure)
{
    for (const auto &[user, password] : {std::pair{latin(tdUser), QStringLiteral("wrong")},
                                         std::pair{QStringLiteral("nobody"), latin(tdPassword)}}) {
        RawConnection c(latin(tdSource), user, password);
        EXPECT_EQ(c.connectResult, SQL_ERROR);
        const QList<DiagRecord> records = diagnostics(SQL_HANDLE_DBC, c.dbc);
        ASSERT_EQ(records.size(), 1);
        EXPECT_EQ(records[0].state, QStringLiteral("28000"));
        EXPECT_EQ(records[0].native, 8017);
        // The driver manager puts its own prefix before what a logon answered.
        EXPECT_EQ(records[0].message,
                  QStringLiteral("[unixODBC][Teradata Database] The UserId, Password or Account is invalid."));
    }
}

TEST(TdOdbcDriver, ConnectionStringNeedsADatabase)
{
    struct Case
    {
        QString connectionString;
        const char *state;
    } cases[] = {
        {QStringLiteral("DRIVER={%1};UID=%2;PWD=%3").arg(latin(tdDriver), latin(tdUser), latin(tdPassword)), "08001"},
        {QStringLiteral("DRIVER={%1};DATABASEFILE=/nonexistent/td.sqlite;UID=%2;PWD=%3")
             .arg(latin(tdDriver), latin(tdUser), latin(tdPassword)),
         "08001"},
        {QStringLiteral("DRIVER={%1};DBCNAME=../escape;UID=%2;PWD=%3").arg(latin(tdDriver), latin(tdUser), latin(tdPassword)),
         "08001"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.connectionString.toStdString());
        RawConnection connection(c.connectionString);
        EXPECT_EQ(connection.connectResult, SQL_ERROR);
        EXPECT_EQ(diagnostics(SQL_HANDLE_DBC, connection.dbc).value(0).state, latin(c.state));
    }
}

TEST(TdOdbcDriver, OtherStatementsRunOnTheLocalDatabase)
{
    Session s;
    ASSERT_EQ(s.exec(QStringLiteral("CREATE TABLE scratch_odbc (n INTEGER, t VARCHAR(10));")), SQL_SUCCESS)
        << diagnostics(SQL_HANDLE_STMT, s.stmt).value(0).message.toStdString();
    ASSERT_EQ(s.exec(QStringLiteral("INSERT INTO scratch_odbc VALUES (7, 'seven');")), SQL_SUCCESS)
        << diagnostics(SQL_HANDLE_STMT, s.stmt).value(0).message.toStdString();
    SQLLEN rows = 0;
    SQLRowCount(s.stmt, &rows);
    EXPECT_EQ(rows, 1);
    ASSERT_EQ(s.exec(QStringLiteral("SELECT n, t FROM scratch_odbc;")), SQL_SUCCESS);
    SQLINTEGER n = 0;
    SQLCHAR t[16] = {};
    SQLLEN nLength = 0, tLength = 0;
    SQLBindCol(s.stmt, 1, SQL_C_SLONG, &n, 0, &nLength);
    SQLBindCol(s.stmt, 2, SQL_C_CHAR, t, sizeof t, &tLength);
    ASSERT_EQ(SQLFetch(s.stmt), SQL_SUCCESS);
    EXPECT_EQ(n, 7);
    EXPECT_STREQ(reinterpret_cast<char *>(t), "seven");
    EXPECT_EQ(SQLFetch(s.stmt), SQL_NO_DATA);
    SQLFreeStmt(s.stmt, SQL_UNBIND);
    SQLCloseCursor(s.stmt);
    ASSERT_EQ(s.exec(QStringLiteral("DROP TABLE scratch_odbc;")), SQL_SUCCESS);
}

// The narrow entry points (as isql uses them) answer the same as the wide ones.
TEST(TdOdbcDriver, NarrowEntryPointsAnswerTheSame)
{
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), SQL_IS_INTEGER);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    const QByteArray dsn(tdSource), user(tdUser), password(tdPassword);
    ASSERT_EQ(SQLConnect(dbc, (SQLCHAR *)dsn.constData(), SQL_NTS, (SQLCHAR *)user.constData(), SQL_NTS,
                         (SQLCHAR *)password.constData(), SQL_NTS),
              SQL_SUCCESS);
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
    ASSERT_EQ(SQLPrepare(stmt, (SQLCHAR *)"show table sales;", SQL_NTS), SQL_SUCCESS);
    ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS);
    SQLCHAR name[200] = {};
    SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    ASSERT_EQ(SQLDescribeCol(stmt, 1, name, sizeof name, &nameLength, &type, &size, &digits, &nullable), SQL_SUCCESS);
    EXPECT_STREQ(reinterpret_cast<char *>(name), "Request Text");
    EXPECT_EQ(size, SQLULEN(shown(salesCreateText()).size() + 1));
    QByteArray text(qsizetype(size), '\0');
    SQLLEN indicator = 0;
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    ASSERT_EQ(SQLGetData(stmt, 1, SQL_C_CHAR, text.data(), text.size(), &indicator), SQL_SUCCESS);
    EXPECT_EQ(QString::fromUtf8(text.constData()), shown(salesCreateText()));

    SQLCloseCursor(stmt);
    EXPECT_EQ(SQLExecDirect(stmt, (SQLCHAR *)"SHOW TABLE nowhere;", SQL_NTS), SQL_ERROR);
    SQLCHAR state[6] = {};
    SQLCHAR message[256] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    ASSERT_EQ(SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, state, &native, message, sizeof message, &length), SQL_SUCCESS);
    EXPECT_STREQ(reinterpret_cast<char *>(state), "42S02");
    EXPECT_EQ(native, 3807);
    EXPECT_STREQ(reinterpret_cast<char *>(message), "[Teradata Database] Object 'nowhere' does not exist.");
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
}
