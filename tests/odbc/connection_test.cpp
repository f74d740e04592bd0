// openODBCConnection and closeODBCConnection through the driver manager, against the Teradata driver
// stand-in and the SQLite ODBC driver.
#include "odbctestenv.h"

#include "odbc/odbcconnection.h"
#include "odbc/odbcmessages.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <sqlext.h>
#include <sqlucode.h>

using namespace odbctest;

namespace {

ConnectionDef namedLink(const QString &name, const QString &dsn, const QString &user, const QString &password,
                        bool hasPass = true)
{
    ConnectionDef def;
    def.name = name;
    def.kind = 0;
    def.link = dsn;
    def.login = user;
    def.password = password;
    def.hasPass = hasPass;
    return def;
}

ConnectionDef driverLink(const QString &name, const QString &connectionString)
{
    ConnectionDef def;
    def.name = name;
    def.kind = 1;
    def.cstring = connectionString;
    def.password = QStringLiteral("not used by driver links");
    return def;
}

QString latin(const char *text)
{
    return QString::fromLatin1(text);
}

// The handles of one open, with sentinels that show whether the outputs were written.
struct Opened
{
    SQLHENV env = reinterpret_cast<SQLHENV>(0x1);
    SQLHDBC dbc = reinterpret_cast<SQLHDBC>(0x2);
    SQLHSTMT stmt = reinterpret_cast<SQLHSTMT>(0x3);
    bool failed = true;

    bool untouched() const
    {
        return env == reinterpret_cast<SQLHENV>(0x1) && dbc == reinterpret_cast<SQLHDBC>(0x2)
               && stmt == reinterpret_cast<SQLHSTMT>(0x3);
    }
    void close()
    {
        if (!failed)
            closeODBCConnection(&dbc, env);
    }
};

Opened open(const GlobalParameters &gp, const QString &name, bool withStatement = true)
{
    Opened o;
    o.failed = openODBCConnection(name, &gp, &o.env, &o.dbc, withStatement ? &o.stmt : nullptr);
    return o;
}

QString firstValue(SQLHSTMT stmt, const QString &sql)
{
    if (!SQL_SUCCEEDED(SQLExecDirectW(stmt, wide(sql), SQL_NTS)) || !SQL_SUCCEEDED(SQLFetch(stmt)))
        return QStringLiteral("<no row>");
    SQLWCHAR value[256] = {};
    SQLLEN length = 0;
    SQLGetData(stmt, 1, SQL_C_WCHAR, value, sizeof value, &length);
    SQLCloseCursor(stmt);
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(value));
}

} // namespace

// Every field of a link goes through the graph's parameters; both link kinds reach both drivers.
TEST(OpenODBCConnection, ConnectsWithBothLinkKindsToBothDrivers)
{
    GlobalParameters gp;
    gp.parameters = {{QStringLiteral("DSN"), latin(tdSource)},
                     {QStringLiteral("USER"), latin(tdUser)},
                     {QStringLiteral("PASS"), latin(tdPassword)},
                     {QStringLiteral("TDFILE"), tdDatabaseFile()},
                     {QStringLiteral("DRIVER"), latin(tdDriver)},
                     {QStringLiteral("LITE"), latin(sqliteSource)},
                     {QStringLiteral("LITEFILE"), sqliteDatabaseFile()}};
    gp.odbcConnections = {
        namedLink(QStringLiteral("td named"), QStringLiteral("${DSN}"), QStringLiteral("${USER}"),
                  QStringLiteral("${PASS}")),
        driverLink(QStringLiteral("td driver"),
                   QStringLiteral("DRIVER={${DRIVER}};DATABASEFILE=${TDFILE};UID=${USER};PWD=${PASS}")),
        driverLink(QStringLiteral("td tdpid"),
                   QStringLiteral("DRIVER={%1};DBCNAME=%2;UID=${USER};PWD=${PASS}").arg(latin(tdDriver), latin(tdTdpid))),
        namedLink(QStringLiteral("sqlite named"), QStringLiteral("${LITE}"), QString(), QString(), false),
        driverLink(QStringLiteral("sqlite driver"), QStringLiteral("DRIVER={SQLite3};Database=${LITEFILE}")),
    };
    struct Case
    {
        const char *link;
        const char *query;
        const char *expected;
    } cases[] = {
        {"td named", "SHOW TABLE retail.items;", nullptr},
        {"td driver", "SHOW TABLE retail.items;", nullptr},
        {"td tdpid", "SHOW TABLE retail.items;", nullptr},
        {"sqlite named", "SELECT 'lite' || 1", "lite1"},
        {"sqlite driver", "SELECT 'lite' || 2", "lite2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.link);
        LogCapture log;
        Opened o = open(gp, latin(c.link));
        ASSERT_FALSE(o.failed) << log.texts().join(u'|').toStdString();
        EXPECT_TRUE(log.lines.isEmpty());
        EXPECT_NE(o.env, nullptr);
        EXPECT_NE(o.dbc, nullptr);
        EXPECT_NE(o.stmt, nullptr);
        EXPECT_EQ(firstValue(o.stmt, latin(c.query)), c.expected ? latin(c.expected) : itemsCreateText() + u';');
        o.close();
        EXPECT_EQ(o.dbc, nullptr);
    }
}

TEST(OpenODBCConnection, WithoutStatementRequestLeavesNoStatement)
{
    GlobalParameters gp;
    gp.odbcConnections = {namedLink(QStringLiteral("td"), latin(tdNoStatementSource), latin(tdUser), latin(tdPassword))};
    LogCapture log;
    // This data source refuses statement handles, so success shows that none was asked for.
    Opened o = open(gp, QStringLiteral("td"), false);
    EXPECT_FALSE(o.failed);
    EXPECT_EQ(o.stmt, reinterpret_cast<SQLHSTMT>(0x3));
    EXPECT_TRUE(log.lines.isEmpty());
    o.close();
}

// The guest's password is empty: the link's password is wrong for it, so the logon succeeds only when
// no password is sent.
TEST(OpenODBCConnection, SendsNoPasswordWhenHasPassIsClear)
{
    GlobalParameters gp;
    gp.odbcConnections = {
        namedLink(QStringLiteral("clear"), latin(tdSource), latin(tdGuest), QStringLiteral("wrong"), false),
        namedLink(QStringLiteral("set"), latin(tdSource), latin(tdGuest), QStringLiteral("wrong"), true),
    };
    {
        LogCapture log;
        Opened o = open(gp, QStringLiteral("clear"));
        EXPECT_FALSE(o.failed) << log.texts().join(u'|').toStdString();
        o.close();
    }
    LogCapture log;
    Opened o = open(gp, QStringLiteral("set"));
    EXPECT_TRUE(o.failed);
    ASSERT_EQ(log.lines.size(), 1);
    EXPECT_TRUE(log.lines[0].second.contains(QStringLiteral("Native Error Code:1F51")));    // 8017
}

TEST(OpenODBCConnection, UndefinedLinkLogsOnceAndTouchesNothing)
{
    GlobalParameters gp;
    gp.odbcConnections = {namedLink(QStringLiteral("known"), latin(tdSource), latin(tdUser), latin(tdPassword))};
    for (const GlobalParameters *parameters : {static_cast<const GlobalParameters *>(&gp),
                                               static_cast<const GlobalParameters *>(nullptr)}) {
        LogCapture log;
        Opened o;
        o.failed = openODBCConnection(QStringLiteral("unknown"), parameters, &o.env, &o.dbc, &o.stmt);
        EXPECT_TRUE(o.failed);
        EXPECT_TRUE(o.untouched());
        ASSERT_EQ(log.lines.size(), 1);
        EXPECT_EQ(log.lines[0].first, 1);
        EXPECT_EQ(log.lines[0].second, QStringLiteral("ERROR ODBC: ODBC link 'unknown' is undefined."));
    }
}

// Every attempt fails the logon: diagnostics after each, and between attempts the sleeping and retrying
// messages with the attempts left counting down to 0.
TEST(OpenODBCConnection, RetriesAFailedConnectionAndReleasesEverything)
{
    struct Case
    {
        int retryCount;
        int delay;
        int kind;
    } cases[] = {{0, 0, 0}, {2, 0, 0}, {2, 1, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "retries " << c.retryCount << " delay " << c.delay << " kind " << c.kind);
        GlobalParameters gp;
        gp.odbcRetryCount = c.retryCount;
        gp.odbcRetryDelay = c.delay;
        gp.odbcConnections = {
            c.kind == 0 ? namedLink(QStringLiteral("bad"), latin(tdSource), latin(tdUser), QStringLiteral("nope"))
                        : driverLink(QStringLiteral("bad"),
                                     QStringLiteral("DSN=%1;UID=%2;PWD=nope").arg(latin(tdSource), latin(tdUser)))};
        LogCapture log;
        QElapsedTimer clock;
        clock.start();
        Opened o = open(gp, QStringLiteral("bad"));
        const qint64 elapsed = clock.elapsed();
        EXPECT_TRUE(o.failed);
        EXPECT_EQ(o.env, nullptr);
        EXPECT_EQ(o.dbc, nullptr);
        EXPECT_EQ(o.stmt, nullptr);

        // The driver manager prefixes what SQLConnect answered with "[unixODBC]", not what
        // SQLDriverConnect answered.
        const QString diagnostic =
            QStringLiteral("ODBC Error '%1':State:28000, Native Error Code:1F51, Error Text: %2"
                           "[Teradata Database] The UserId, Password or Account is invalid.")
                .arg(latin(c.kind == 0 ? OdbcText::contextConnectionNamed : OdbcText::contextConnectionDriver),
                     c.kind == 0 ? QStringLiteral("[unixODBC]") : QString());
        QStringList expected = {diagnostic};
        for (int left = c.retryCount - 1; left >= 0; --left) {
            expected.append(QStringLiteral("ODBC Connection Failed: Sleeping for %1 seconds...").arg(c.delay));
            expected.append(QStringLiteral("ODBC: Retrying connection (#attempts left:%1)...").arg(left));
            expected.append(diagnostic);
        }
        EXPECT_EQ(log.texts(), expected);
        for (const auto &line : log.lines)
            EXPECT_EQ(line.first, 2);
        EXPECT_GE(elapsed, qint64(c.retryCount) * c.delay * 1000);
    }
}

TEST(OpenODBCConnection, NegativeRetrySettingsMeanOneAttemptWithoutPause)
{
    GlobalParameters gp;
    gp.odbcRetryCount = -3;
    gp.odbcRetryDelay = -1;
    gp.odbcConnections = {namedLink(QStringLiteral("bad"), latin(tdSource), latin(tdUser), QStringLiteral("nope"))};
    LogCapture log;
    Opened o = open(gp, QStringLiteral("bad"));
    EXPECT_TRUE(o.failed);
    EXPECT_EQ(log.lines.size(), 1);
}

// The logon answers with three warnings (SQL_SUCCESS_WITH_INFO): connected, nothing logged.
TEST(OpenODBCConnection, SuccessWithInformationCountsAsConnected)
{
    GlobalParameters gp;
    gp.odbcConnections = {
        namedLink(QStringLiteral("info named"), latin(tdInfoSource), latin(tdUser), latin(tdPassword)),
        driverLink(QStringLiteral("info driver"), QStringLiteral("DRIVER={%1};DATABASEFILE=%2;UID=%3;PWD=%4;"
                                                                 "TESTCONNECTINFO=8017:20")
                                                      .arg(latin(tdDriver), tdDatabaseFile(), latin(tdUser),
                                                           latin(tdPassword)))};
    for (const char *name : {"info named", "info driver"}) {
        SCOPED_TRACE(name);
        LogCapture log;
        // Without a statement handle, whose allocation would clear the connection's records.
        Opened o = open(gp, latin(name), false);
        EXPECT_FALSE(o.failed);
        EXPECT_TRUE(log.lines.isEmpty());
        // The warnings are there: the driver did answer with information.
        EXPECT_FALSE(diagnostics(SQL_HANDLE_DBC, o.dbc).isEmpty());
        o.close();
    }
}

TEST(OpenODBCConnection, RefusedStatementHandleClosesTheConnection)
{
    GlobalParameters gp;
    gp.odbcConnections = {namedLink(QStringLiteral("td"), latin(tdNoStatementSource), latin(tdUser), latin(tdPassword))};
    LogCapture log;
    Opened o = open(gp, QStringLiteral("td"));
    EXPECT_TRUE(o.failed);
    EXPECT_TRUE(o.untouched());
    ASSERT_EQ(log.lines.size(), 1);
    EXPECT_EQ(log.lines[0].first, 2);
    EXPECT_TRUE(log.lines[0].second.startsWith(QStringLiteral("ODBC Warning 'AllocStatementHandle':State:HY014, ")))
        << log.lines[0].second.toStdString();
}

TEST(CloseODBCConnection, NullConnectionLeavesTheEnvironmentAlone)
{
    SQLHENV env = SQL_NULL_HENV;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
    ASSERT_EQ(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), SQL_IS_INTEGER),
              SQL_SUCCESS);
    SQLHDBC dbc = SQL_NULL_HDBC;
    closeODBCConnection(&dbc, env);
    closeODBCConnection(nullptr, env);
    // Still a live environment.
    SQLHDBC probe = SQL_NULL_HDBC;
    EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &probe), SQL_SUCCESS);
    SQLFreeHandle(SQL_HANDLE_DBC, probe);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, env), SQL_SUCCESS);
}
