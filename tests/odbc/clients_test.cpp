// The Teradata ODBC driver stand-in as real clients use it: unixODBC's isql and Python's pyodbc as child
// processes (connect, catalog calls, parameters, long and non-BMP texts, errors), and through the driver
// manager the calls those clients make: SQLGetData in pieces, sizes from declared types, what is not
// implemented.
#include "odbctestenv.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QVector>
#include <gtest/gtest.h>
#include <sqlext.h>
#include <sqlucode.h>

using namespace odbctest;

namespace {

struct Session
{
    RawConnection connection{QString::fromLatin1(tdSource), QString::fromLatin1(tdUser), QString::fromLatin1(tdPassword)};
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    Session()
    {
        EXPECT_EQ(connection.connectResult, SQL_SUCCESS);
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, connection.dbc, &stmt), SQL_SUCCESS);
    }
    SQLRETURN exec(const QString &sql)
    {
        SQLFreeStmt(stmt, SQL_CLOSE);
        return SQLExecDirectW(stmt, wide(sql), SQL_NTS);
    }
    std::string why() { return diagnostics(SQL_HANDLE_STMT, stmt).value(0).message.toStdString(); }
};

struct ProcessResult
{
    QString output;
    int exitCode = -1;
};

ProcessResult run(const QString &program, const QStringList &args, const QByteArray &input)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    ProcessResult r;
    if (!p.waitForStarted(30000))
        return r;
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(5000);
        r.output = QStringLiteral("<timed out> ");
    }
    r.output += QString::fromUtf8(p.readAll());
    r.exitCode = p.exitCode();
    return r;
}

// isql and python3 cannot load a driver built with AddressSanitizer or ThreadSanitizer (their runtime must
// come first in the process); the plain build runs the client tests.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SKIP_CLIENT_PROCESSES() GTEST_SKIP() << "a sanitized driver loads only into sanitized programs"
#else
#define SKIP_CLIENT_PROCESSES() (void)0
#endif

// A text of ASCII, two-byte, three-byte and four-byte (surrogate pair) characters.
const QString mixed = QStringLiteral("a\u00e9\u20ac\U0001F600").repeated(40);

} // namespace

// A cut piece fills the buffer (as ODBC defines: clients take the whole buffer as the piece), every call
// delivers something, and the pieces put together are the text whatever the buffer size, with surrogate
// pairs and UTF-8 sequences across piece boundaries.
TEST(TdOdbcClients, GetDataInPiecesNeverStallsInsideACharacter)
{
    Session s;
    ASSERT_EQ(s.exec(QStringLiteral("CREATE TABLE pieces_odbc (t VARCHAR(1000))")), SQL_SUCCESS) << s.why();
    ASSERT_EQ(s.exec(QStringLiteral("INSERT INTO pieces_odbc VALUES ('%1')").arg(mixed)), SQL_SUCCESS) << s.why();
    for (const SQLSMALLINT cType : {SQLSMALLINT(SQL_C_WCHAR), SQLSMALLINT(SQL_C_CHAR)}) {
        for (const SQLLEN bytes : {SQLLEN(4), SQLLEN(5), SQLLEN(6), SQLLEN(7), SQLLEN(9), SQLLEN(64)}) {
            SCOPED_TRACE((cType == SQL_C_WCHAR ? "wide, " : "narrow, ") + std::to_string(bytes) + " bytes");
            ASSERT_EQ(s.exec(QStringLiteral("SELECT t FROM pieces_odbc")), SQL_SUCCESS) << s.why();
            ASSERT_EQ(SQLFetch(s.stmt), SQL_SUCCESS);
            QByteArray whole;
            QVector<char> buffer(bytes);
            SQLLEN indicator = 0;
            SQLRETURN ret = SQL_SUCCESS_WITH_INFO;
            int calls = 0;
            while (ret == SQL_SUCCESS_WITH_INFO && ++calls < 10000) {
                ret = SQLGetData(s.stmt, 1, cType, buffer.data(), bytes, &indicator);
                ASSERT_TRUE(SQL_SUCCEEDED(ret)) << s.why();
                const qsizetype got = cType == SQL_C_WCHAR
                                        ? qsizetype(std::char_traits<char16_t>::length(reinterpret_cast<char16_t *>(buffer.data()))) * 2
                                        : qsizetype(std::strlen(buffer.data()));
                ASSERT_GT(got, 0) << "a call that delivers nothing stalls the client";
                whole.append(buffer.data(), got);
            }
            EXPECT_EQ(SQLGetData(s.stmt, 1, cType, buffer.data(), bytes, &indicator), SQL_NO_DATA);
            const QString text = cType == SQL_C_WCHAR
                                   ? QString::fromUtf16(reinterpret_cast<const char16_t *>(whole.constData()), whole.size() / 2)
                                   : QString::fromUtf8(whole);
            EXPECT_EQ(text, mixed);
        }
    }
    ASSERT_EQ(s.exec(QStringLiteral("DROP TABLE pieces_odbc")), SQL_SUCCESS);
}

// Sizes come from the declared types, also for a table without rows.
TEST(TdOdbcClients, ColumnAndDisplaySizesComeFromTheDeclaredTypes)
{
    Session s;
    ASSERT_EQ(s.exec(QStringLiteral("CREATE TABLE sizes_odbc (b BIGINT, f FLOAT, v VARCHAR(7), y VARBYTE(5), d DECIMAL(12,3))")),
              SQL_SUCCESS) << s.why();
    ASSERT_EQ(s.exec(QStringLiteral("SELECT b, f, v, y, d FROM sizes_odbc")), SQL_SUCCESS) << s.why();
    struct Expected
    {
        SQLSMALLINT type;
        SQLULEN size;
        SQLLEN display;
    } expected[] = {{SQL_BIGINT, 19, 20}, {SQL_DOUBLE, 15, 22}, {SQL_WVARCHAR, 7, 7}, {SQL_VARBINARY, 5, 10}, {SQL_DECIMAL, 12, 14}};
    for (SQLUSMALLINT c = 1; c <= 5; ++c) {
        SQLWCHAR name[64];
        SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        ASSERT_EQ(SQLDescribeColW(s.stmt, c, name, 64, &nameLength, &type, &size, &digits, &nullable), SQL_SUCCESS);
        SQLLEN display = 0;
        ASSERT_EQ(SQLColAttributeW(s.stmt, c, SQL_DESC_DISPLAY_SIZE, nullptr, 0, nullptr, &display), SQL_SUCCESS);
        EXPECT_EQ(type, expected[c - 1].type) << c;
        EXPECT_EQ(size, expected[c - 1].size) << c;
        EXPECT_EQ(display, expected[c - 1].display) << c;
    }
    ASSERT_EQ(s.exec(QStringLiteral("DROP TABLE sizes_odbc")), SQL_SUCCESS);
}

// SHOW TABLE takes comments around it and a database-qualified name; what the driver does not offer
// answers HYC00 on the handle (not the driver manager's IM001).
TEST(TdOdbcClients, ShowTableWithCommentsAndWhatIsNotImplemented)
{
    Session s;
    ASSERT_EQ(s.exec(QStringLiteral("/* the definition */ SHOW TABLE retail.items; -- done")), SQL_SUCCESS) << s.why();
    QVector<char16_t> text(2000);
    SQLLEN indicator = 0;
    ASSERT_EQ(SQLFetch(s.stmt), SQL_SUCCESS);
    ASSERT_EQ(SQLGetData(s.stmt, 1, SQL_C_WCHAR, text.data(), SQLLEN(text.size() * 2), &indicator), SQL_SUCCESS);
    EXPECT_EQ(QString::fromUtf16(text.data()), itemsCreateText() + u';');

    SQLFreeStmt(s.stmt, SQL_CLOSE);
    EXPECT_EQ(SQLStatisticsW(s.stmt, nullptr, 0, nullptr, 0, wide(QStringLiteral("sales")), SQL_NTS, SQL_INDEX_ALL,
                             SQL_QUICK),
              SQL_ERROR);
    EXPECT_EQ(diagnostics(SQL_HANDLE_STMT, s.stmt).value(0).state, QStringLiteral("HYC00"));
    EXPECT_EQ(SQLSetStmtAttrW(s.stmt, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_STATIC), 0), SQL_ERROR);
    EXPECT_EQ(diagnostics(SQL_HANDLE_STMT, s.stmt).value(0).state, QStringLiteral("HYC00"));
    EXPECT_EQ(SQLSetStmtAttrW(s.stmt, SQL_ATTR_QUERY_TIMEOUT, nullptr, 0), SQL_SUCCESS);
    SQLUINTEGER autocommit = 0;
    EXPECT_EQ(SQLGetConnectAttrW(s.connection.dbc, SQL_ATTR_AUTOCOMMIT, &autocommit, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(autocommit, SQLUINTEGER(SQL_AUTOCOMMIT_ON));
}

// unixODBC's isql: requests, a catalog call (its "help"), a refusal with Teradata's code.
TEST(TdOdbcClients, IsqlRunsRequestsCatalogCallsAndShowsRefusals)
{
    SKIP_CLIENT_PROCESSES();
    const QString isql = QStandardPaths::findExecutable(QStringLiteral("isql"));
    ASSERT_FALSE(isql.isEmpty()) << "unixODBC's isql is missing (package unixodbc)";
    const QByteArray input = "CREATE TABLE isql_odbc (id INTEGER, amount DECIMAL(10,2), name VARCHAR(20))\n"
                             "INSERT INTO isql_odbc VALUES (1, -12.5, 'Zo\xc3\xab')\n"
                             "SELECT amount, name FROM isql_odbc\n"
                             "help isql_odbc\n"
                             "INSERT INTO isql_odbc VALUES (2, 123456789012, 'x')\n"
                             "DROP TABLE isql_odbc\n";
    // The guest user's password is empty: no secret on the command line.
    const ProcessResult r = run(isql, {QString::fromLatin1(tdSource), QString::fromLatin1(tdGuest), QStringLiteral("-b"),
                                       QStringLiteral("-v")},
                                input);
    EXPECT_TRUE(r.output.contains(QStringLiteral("-12.50"))) << r.output.toStdString();
    EXPECT_TRUE(r.output.contains(QStringLiteral("Zo\u00eb")));
    EXPECT_TRUE(r.output.contains(QRegularExpression(QStringLiteral("\\| *isql_odbc *\\| *amount *\\| *3 *\\| *DECIMAL"))))
        << r.output.toStdString();
    EXPECT_TRUE(r.output.contains(QStringLiteral("[22003][Teradata Database] Numeric overflow occurred during computation.")))
        << r.output.toStdString();
    EXPECT_FALSE(r.output.contains(QStringLiteral("IM001")));
}

// pyodbc: the catalog, parameters of the common types, a long text of non-BMP characters read back in
// pieces, exact decimals, FLOAT's -0.0, and refusals as Python exceptions with SQLSTATE and code.
TEST(TdOdbcClients, PyodbcConnectsQueriesWithParametersAndReadsLongTexts)
{
    SKIP_CLIENT_PROCESSES();
    const QString python = QStringLiteral("/usr/bin/python3");
    const ProcessResult probe = run(python, {QStringLiteral("-c"), QStringLiteral("import pyodbc")}, {});
    ASSERT_EQ(probe.exitCode, 0) << "python3-pyodbc is missing: " << probe.output.toStdString();
    const QString script = QStringLiteral(R"(
import sys, pyodbc
pw = sys.stdin.readline().rstrip('\n')
c = pyodbc.connect('DSN=%1;UID=%2;PWD=' + pw, autocommit=True)
cur = c.cursor()
cur.execute('CREATE TABLE py_odbc (id INTEGER NOT NULL, txt VARCHAR(64000), d DECIMAL(38,10), f FLOAT, b VARBYTE(4)) UNIQUE PRIMARY INDEX (id)')
print('tables', 'py_odbc' in [r.table_name for r in cur.tables(table='py%')])
print('columns', [(r.column_name, r.type_name, r.column_size) for r in cur.columns(table='py_odbc')])
print('keys', [r.column_name for r in cur.primaryKeys('py_odbc')])
print('types', len(cur.getTypeInfo().fetchall()) > 5)
long = '\U0001F600' * 3000 + '\u00e9'
cur.execute('INSERT INTO py_odbc VALUES (?, ?, ?, ?, ?)', 1, long, '12345678901234567890.0123456789', -0.0, b'\x01\x02')
row = cur.execute('SELECT txt, d, f, b FROM py_odbc WHERE id = ?', 1).fetchone()
print('long', row[0] == long, 'decimal', row[1], 'float', repr(row[2]), 'bytes', row[3].hex())
for bad in [(2, 'x', '1' + '0' * 28, 1.0, None), (1, 'y', '1', 1.0, None)]:
    try:
        cur.execute('INSERT INTO py_odbc VALUES (?, ?, ?, ?, ?)', *bad)
        print('accepted', bad)
    except pyodbc.Error as e:
        print('refused', e.args[0], e.args[1])
cur.execute('DROP TABLE py_odbc')
)").arg(QLatin1String(tdSource), QLatin1String(tdUser));
    const ProcessResult r = run(python, {QStringLiteral("-c"), script}, QByteArray(tdPassword) + '\n');
    ASSERT_EQ(r.exitCode, 0) << r.output.toStdString();
    const QStringList expected = {
        QStringLiteral("tables True"),
        QStringLiteral("columns [('id', 'INTEGER', 10), ('txt', 'VARCHAR', 64000), ('d', 'DECIMAL', 38), ('f', 'FLOAT', 15), "
                       "('b', 'VARBYTE', 4)]"),
        QStringLiteral("keys ['id']"),
        QStringLiteral("types True"),
        QStringLiteral("long True decimal 12345678901234567890.0123456789 float -0.0 bytes 0102"),
        QStringLiteral("refused 22003 [22003] [Teradata Database] Numeric overflow occurred during computation. (2616) (SQLExecDirectW)"),
        QStringLiteral("refused 23000 [23000] [Teradata Database] Duplicate unique prime key error in %1.py_odbc. (2801) (SQLExecDirectW)")
            .arg(QLatin1String(tdUser)),
    };
    EXPECT_EQ(r.output.trimmed().split(QLatin1Char('\n')), expected) << r.output.toStdString();
}
