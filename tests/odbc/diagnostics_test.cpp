// logODBCDiagnostics over real diagnostic records: the stand-in driver answers a logon with the warnings
// its TESTCONNECTINFO option names (native code and message length of each).
#include "odbctestenv.h"

#include "odbc/odbcconnection.h"

#include <gtest/gtest.h>
#include <sqlucode.h>

using namespace odbctest;

namespace {

constexpr char context[] = "Probe";

QString connectionString(const QString &warnings)
{
    return QStringLiteral("DRIVER={%1};DATABASEFILE=%2;UID=%3;PWD=%4;TESTCONNECTINFO=%5")
        .arg(QString::fromLatin1(tdDriver), tdDatabaseFile(), QString::fromLatin1(tdUser),
             QString::fromLatin1(tdPassword), warnings);
}

QString formatted(const DiagRecord &r)
{
    return QStringLiteral("State:%1, Native Error Code:%2, Error Text: %3")
        .arg(r.state, QString::number(quint32(r.native), 16).toUpper(), r.message);
}

// Connects with the given warnings and logs the connection's records.
struct Logged
{
    QList<DiagRecord> records;    // as the driver manager hands them out
    QList<QPair<int, QString>> lines;
};

Logged logWarnings(const QString &warnings)
{
    RawConnection c(connectionString(warnings));
    EXPECT_EQ(c.connectResult, SQL_SUCCESS_WITH_INFO);
    Logged out;
    out.records = diagnostics(SQL_HANDLE_DBC, c.dbc);
    LogCapture log;
    logODBCDiagnostics(QString::fromLatin1(context), SQL_HANDLE_DBC, c.dbc);
    out.lines = log.lines;
    return out;
}

} // namespace

TEST(LogODBCDiagnostics, RecordsThatFitShareOneLine)
{
    struct Case
    {
        const char *warnings;
        const char *severity;
    } cases[] = {
        {"0:30", "Warning"},
        {"0:40,0:40,0:40", "Warning"},
        {"3807:40", "Error"},
        {"0:40,8017:40", "Error"},
        {"-1:40", "Error"},    // the native code is shown as its 32 bits: FFFFFFFF
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.warnings);
        const Logged logged = logWarnings(QString::fromLatin1(c.warnings));
        ASSERT_EQ(logged.records.size(), QString::fromLatin1(c.warnings).count(u',') + 1);
        QStringList texts;
        for (const DiagRecord &r : logged.records)
            texts.append(formatted(r));
        const QString expected = QStringLiteral("ODBC %1 'Probe':").arg(QString::fromLatin1(c.severity)) + texts.join(u'\n');
        ASSERT_EQ(logged.lines.size(), 1);
        EXPECT_EQ(logged.lines[0].first, 2);
        EXPECT_EQ(logged.lines[0].second, expected);
    }
    EXPECT_TRUE(logWarnings(QStringLiteral("-1:40")).lines.value(0).second.contains(
        QStringLiteral("Native Error Code:FFFFFFFF, ")));
}

TEST(LogODBCDiagnostics, HandleWithoutRecordsGivesOneBareLine)
{
    RawConnection c(connectionString(QString()));
    ASSERT_EQ(c.connectResult, SQL_SUCCESS);
    for (const auto &[type, handle] : {std::pair<SQLSMALLINT, SQLHANDLE>{SQL_HANDLE_ENV, c.env},
                                       std::pair<SQLSMALLINT, SQLHANDLE>{SQL_HANDLE_DBC, c.dbc}}) {
        LogCapture log;
        logODBCDiagnostics(QString::fromLatin1(context), type, handle);
        ASSERT_EQ(log.lines.size(), 1);
        EXPECT_EQ(log.lines[0], qMakePair(2, QStringLiteral("ODBC Warning 'Probe':")));
    }
}

// Two records of 100 characters fit in a line (146 + 146 + 1 < 390), a third does not: it opens the next
// line, marked as continued, and nothing is lost.
TEST(LogODBCDiagnostics, RecordThatDoesNotFitOpensTheNextLine)
{
    const Logged logged = logWarnings(QStringLiteral("0:100,0:100,0:100,0:100,0:100"));
    ASSERT_EQ(logged.records.size(), 5);
    QStringList f;
    for (const DiagRecord &r : logged.records)
        f.append(formatted(r));
    const QList<QPair<int, QString>> expected = {
        {2, QStringLiteral("ODBC Warning 'Probe':") + f[0] + u'\n' + f[1]},
        {2, QStringLiteral("ODBC Warning 'Probe': continued:") + f[2] + u'\n' + f[3]},
        {2, QStringLiteral("ODBC Warning 'Probe': continued:") + f[4]},
    };
    EXPECT_EQ(logged.lines, expected);
}

// A record longer than a line is cut at the limit (388 characters, so that the line stays under 390);
// the next record still gets its own line.
TEST(LogODBCDiagnostics, RecordLongerThanALineIsCutNotLost)
{
    const Logged logged = logWarnings(QStringLiteral("0:500,0:20,0:600"));
    ASSERT_EQ(logged.records.size(), 3);
    const QString first = formatted(logged.records[0]);
    ASSERT_GT(first.size(), 389);
    const QList<QPair<int, QString>> lines = logged.lines;
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].second, QStringLiteral("ODBC Warning 'Probe':") + first.left(388));
    EXPECT_EQ(lines[1].second, QStringLiteral("ODBC Warning 'Probe': continued:") + formatted(logged.records[1]));
    // The third message is longer than the 511 characters the logger asks for: cut there first.
    EXPECT_EQ(lines[2].second, QStringLiteral("ODBC Warning 'Probe': continued:") + formatted(logged.records[2]).left(388));
}

// What the retrieve tool logs when its SHOW TABLE fails.
TEST(LogODBCDiagnostics, StatementFailureOfTheDriverStandIn)
{
    RawConnection c(QString::fromLatin1(tdSource), QString::fromLatin1(tdUser), QString::fromLatin1(tdPassword));
    ASSERT_EQ(c.connectResult, SQL_SUCCESS);
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, c.dbc, &stmt), SQL_SUCCESS);
    ASSERT_EQ(SQLExecDirectW(stmt, wide(QStringLiteral("SHOW TABLE nowhere;")), SQL_NTS), SQL_ERROR);
    LogCapture log;
    logODBCDiagnostics(QStringLiteral("ExecDirect"), SQL_HANDLE_STMT, stmt);
    const QList<QPair<int, QString>> expected = {
        {2, QStringLiteral("ODBC Error 'ExecDirect':State:42S02, Native Error Code:EDF, Error Text: "
                           "[Teradata Database] Object 'nowhere' does not exist.")}};
    EXPECT_EQ(log.lines, expected);
}
