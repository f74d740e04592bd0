#include "odbctestenv.h"

#include "standins/tddb/tddatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <sqlext.h>
#include <sqlucode.h>

namespace odbctest {

namespace {

QTemporaryDir &folder()
{
    static QTemporaryDir dir;
    return dir;
}

QString sqliteDriverLibrary()
{
    for (const char *path : {"/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so", "/usr/lib/aarch64-linux-gnu/odbc/libsqlite3odbc.so",
                             "/usr/lib/odbc/libsqlite3odbc.so", "/usr/lib64/libsqlite3odbc.so"}) {
        if (QFileInfo::exists(QString::fromLatin1(path)))
            return QString::fromLatin1(path);
    }
    return QString();
}

bool writeFile(const QString &path, const QString &text, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text.toUtf8()) < 0) {
        *error = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    return true;
}

bool createTdDatabase(QString *error)
{
    tddb::Database db;
    auto failed = [&](const char *what) {
        *error = QStringLiteral("%1: %2").arg(QString::fromLatin1(what), db.lastError().message);
        return false;
    };
    if (db.open(tdDatabaseFile(), tddb::Database::OpenMode::CreateIfMissing))
        return failed("creating the stand-in database");
    if (db.addUser(QString::fromLatin1(tdUser), tdPassword) || db.addUser(QString::fromLatin1(tdGuest), QByteArray()))
        return failed("adding the users");
    if (db.createDatabase(QStringLiteral("retail")))
        return failed("creating database retail");
    for (const QString &text : {salesCreateText(), itemsCreateText(), unicodeCreateText()}) {
        if (db.createTable(text))
            return failed("creating a table");
    }
    return true;
}

} // namespace

QString salesCreateText()
{
    return QStringLiteral("CREATE MULTISET TABLE sales ,NO FALLBACK\n"
                          "     (\n"
                          "      id INTEGER NOT NULL,\n"
                          "      region CHAR(4),\n"
                          "      amount DECIMAL(12,2))\n"
                          "PRIMARY INDEX ( id )");
}

QString itemsCreateText()
{
    return QStringLiteral("CREATE SET TABLE retail.items (code VARCHAR(20) NOT NULL, price FLOAT) "
                          "UNIQUE PRIMARY INDEX (code)");
}

QString unicodeCreateText()
{
    return QStringLiteral("CREATE TABLE kunden (\"Straße\" VARCHAR(40), \"prénom\" VARCHAR(20))");
}

QString tdDatabaseFile()
{
    return folder().filePath(QStringLiteral("td1.sqlite"));
}

QString sqliteDatabaseFile()
{
    return folder().filePath(QStringLiteral("plain.db"));
}

bool setUp(QString *error)
{
    if (!folder().isValid()) {
        *error = QStringLiteral("no temporary folder");
        return false;
    }
    const QString sqliteLibrary = sqliteDriverLibrary();
    if (sqliteLibrary.isEmpty()) {
        *error = QStringLiteral("the SQLite ODBC driver (libsqliteodbc) is not installed");
        return false;
    }
    const QString standIn = QStringLiteral(OMBRIX_BIN_DIR "/libtdodbc.so");
    // DontDLClose keeps each driver loaded between connections, so that leak checkers can still name
    // the module of any allocation.
    const QString drivers = QStringLiteral("[%1]\nDriver = %2\nDontDLClose = 1\n\n[%3]\nDriver = %4\nDontDLClose = 1\n")
                                .arg(QString::fromLatin1(tdDriver), standIn, QString::fromLatin1(sqliteDriver),
                                     sqliteLibrary);
    const QString sources =
        QStringLiteral("[%1]\nDriver = %2\nDATABASEFILE = %3\n\n"
                       "[%4]\nDriver = %2\nDATABASEFILE = %3\nTESTCONNECTINFO = 0:40,0:40,0:40\n\n"
                       "[%5]\nDriver = %2\nDATABASEFILE = %3\nTESTFAILSTATEMENT = 1\n\n"
                       "[%6]\nDriver = %7\nDatabase = %8\n")
            .arg(QString::fromLatin1(tdSource), QString::fromLatin1(tdDriver), tdDatabaseFile(),
                 QString::fromLatin1(tdInfoSource), QString::fromLatin1(tdNoStatementSource),
                 QString::fromLatin1(sqliteSource), QString::fromLatin1(sqliteDriver), sqliteDatabaseFile());
    const QString dir = folder().path();
    if (!writeFile(dir + QStringLiteral("/odbcinst.ini"), drivers, error)
        || !writeFile(dir + QStringLiteral("/odbc.ini"), sources, error) || !createTdDatabase(error))
        return false;
    // DBCNAME=td1 finds td1.sqlite in the stand-in's data folder.
    qputenv(tddb::dataDirEnvironmentVariable, QFile::encodeName(dir));
    qputenv("ODBCSYSINI", QFile::encodeName(dir));
    qputenv("ODBCINI", QFile::encodeName(dir + QStringLiteral("/odbc.ini")));
    return true;
}

LogCapture::LogCapture()
{
    MainUI::setLogSink([this](int level, const QString &text) { lines.append({level, text}); });
}

LogCapture::~LogCapture()
{
    MainUI::setLogSink({});
}

QStringList LogCapture::texts() const
{
    QStringList out;
    for (const auto &line : lines)
        out.append(line.second);
    return out;
}

SQLWCHAR *wide(const QString &text)
{
    return reinterpret_cast<SQLWCHAR *>(const_cast<char16_t *>(reinterpret_cast<const char16_t *>(text.utf16())));
}

static void allocate(RawConnection *c)
{
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &c->env);
    SQLSetEnvAttr(c->env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), SQL_IS_INTEGER);
    SQLAllocHandle(SQL_HANDLE_DBC, c->env, &c->dbc);
}

RawConnection::RawConnection(const QString &connectionString)
{
    allocate(this);
    SQLSMALLINT outLength = 0;
    connectResult = SQLDriverConnectW(dbc, nullptr, wide(connectionString), SQL_NTS, nullptr, 0, &outLength,
                                      SQL_DRIVER_NOPROMPT);
}

RawConnection::RawConnection(const QString &dataSource, const QString &user, const QString &password)
{
    allocate(this);
    connectResult = SQLConnectW(dbc, wide(dataSource), SQL_NTS, wide(user), SQL_NTS, wide(password), SQL_NTS);
}

RawConnection::~RawConnection()
{
    if (SQL_SUCCEEDED(connectResult))
        SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
}

QList<DiagRecord> diagnostics(SQLSMALLINT handleType, SQLHANDLE handle)
{
    QList<DiagRecord> out;
    for (SQLSMALLINT i = 1;; ++i) {
        SQLWCHAR state[6] = {};
        SQLWCHAR message[1024] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        if (!SQL_SUCCEEDED(SQLGetDiagRecW(handleType, handle, i, state, &native, message, 1024, &length)))
            break;
        out.append({QString::fromUtf16(reinterpret_cast<const char16_t *>(state)), native,
                    QString::fromUtf16(reinterpret_cast<const char16_t *>(message))});
    }
    return out;
}

} // namespace odbctest
