// The ODBC driver stand-in's statement entry, its code linked in-process and called through its own
// entry points: any statement text (wide, with its length) on a connection to a fresh database. Every
// answer is a return code ODBC has; an error carries a diagnostic record with a five-character state;
// every row of a result can be fetched and read; and whatever ran, the stand-in's catalog is as it was
// (the user still logs on with the same password, no user came or went).
//
// Every statement runs; what SQLite itself cannot run safely is bounded, not skipped, on every connection
// (sqlite3_auto_extension), so that the driver's answer to a statement SQLite stops is fuzzed too:
//   - time: a recursive query (WITH RECURSIVE, or a common table expression that names itself) may
//     never end; a progress handler interrupts a statement after a budget of virtual-machine steps;
//   - memory: zeroblob(), randomblob(), printf()/format() widths, replace() and concatenation make
//     values of any size from a short text; SQLite's length limit refuses a value above 1 MB.
// One thing is left out, as SQLite cannot bound it: printf() or format() with a width or precision
// given by '*' or by seven digits or more. SQLite loops once per character of the width inside the
// function, past its length limit and out of the progress handler's reach (2e9 takes seconds).
// Statement texts above 2000 bytes are left out only to keep each run short.
#include "tests/fuzz/dbfixture.h"
#include "standins/tddb/tddatabase.h"

#include <sql.h>
#include <sqlext.h>

#include <QRegularExpression>
#include <sqlite3.h>
#include <vector>

namespace {

constexpr int stepsPerProgressCall = 1000;
constexpr int progressCallsPerInput = 2000;   // 2 million steps: far beyond any bounded statement here
constexpr int valueLengthLimit = 1 << 20;
int progressCalls = 0;

int interruptWhenSpent(void *)
{
    return ++progressCalls > progressCallsPerInput;
}

int boundConnection(sqlite3 *db, const char **, const struct sqlite3_api_routines *)
{
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, valueLengthLimit);
    sqlite3_progress_handler(db, stepsPerProgressCall, interruptWhenSpent, nullptr);
    return SQLITE_OK;
}

std::vector<SQLWCHAR> wide(const QString &s)
{
    std::vector<SQLWCHAR> w(size_t(s.size()) + 1, 0);
    for (qsizetype i = 0; i < s.size(); ++i)
        w[size_t(i)] = SQLWCHAR(s.at(i).unicode());
    return w;
}

void checkDiagnostic(SQLSMALLINT kind, SQLHANDLE handle)
{
    SQLWCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLWCHAR message[1024];
    SQLSMALLINT length = 0;
    const SQLRETURN r = SQLGetDiagRecW(kind, handle, 1, state, &native, message, 1024, &length);
    fuzz::check(r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO, "an error has a diagnostic record");
    for (int i = 0; i < 5; ++i)
        fuzz::check(state[i] != 0, "a diagnostic's state has five characters");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString sql = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    static const QRegularExpression formatting(QStringLiteral("\\b(printf|format)\\s*\\("), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression unboundedWidth(QStringLiteral("\\*|\\d{7}"));
    if (size > 2000 || (sql.contains(formatting) && sql.contains(unboundedWidth)))
        return 0;
    static const bool bounded = [] {
        return sqlite3_auto_extension(reinterpret_cast<void (*)()>(&boundConnection)) == SQLITE_OK;
    }();
    fuzz::check(bounded, "every connection is bounded");
    progressCalls = 0;
    const QString path = fuzz::freshDatabase();

    SQLHENV env = nullptr;
    SQLHDBC dbc = nullptr;
    SQLHSTMT stmt = nullptr;
    fuzz::check(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)), "an environment");
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    fuzz::check(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc)), "a connection");
    auto connection = wide(QStringLiteral("DATABASEFILE={%1};UID=%2;PWD={%3}")
                               .arg(path, QLatin1String(fuzz::dbUser), QLatin1String(fuzz::dbPassword)));
    SQLWCHAR out[1024];
    SQLSMALLINT outLength = 0;
    const SQLRETURN connected = SQLDriverConnectW(dbc, nullptr, connection.data(), SQL_NTS, out, 1024, &outLength,
                                                  SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(connected))
        checkDiagnostic(SQL_HANDLE_DBC, dbc);
    fuzz::check(SQL_SUCCEEDED(connected), "the driver connects");
    fuzz::check(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt)), "a statement");

    std::vector<SQLWCHAR> text = wide(sql);
    const SQLRETURN r = SQLExecDirectW(stmt, text.data(), SQLINTEGER(sql.size()));
    fuzz::check(r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO || r == SQL_ERROR || r == SQL_NO_DATA,
                "SQLExecDirectW answers an ODBC return code", QString::number(r));
    if (r == SQL_ERROR)
        checkDiagnostic(SQL_HANDLE_STMT, stmt);
    if (SQL_SUCCEEDED(r)) {
        SQLSMALLINT columns = 0;
        fuzz::check(SQL_SUCCEEDED(SQLNumResultCols(stmt, &columns)), "the result's columns are counted");
        for (int row = 0; columns > 0 && row < 10000; ++row) {
            const SQLRETURN f = SQLFetch(stmt);
            if (f == SQL_NO_DATA)
                break;
            fuzz::check(SQL_SUCCEEDED(f), "every row fetches", QString::number(f));
            for (SQLUSMALLINT c = 1; c <= SQLUSMALLINT(columns); ++c) {
                SQLWCHAR cell[64];
                SQLLEN indicator = 0;
                SQLRETURN g;
                int parts = 0;
                do
                    g = SQLGetData(stmt, c, SQL_C_WCHAR, cell, sizeof cell, &indicator);
                while (g == SQL_SUCCESS_WITH_INFO && ++parts < 100000);
                fuzz::check(SQL_SUCCEEDED(g) || g == SQL_NO_DATA, "every cell reads", QString::number(g));
            }
        }
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);

    tddb::Database db;
    fuzz::check(!db.open(path), "the database still opens");
    fuzz::check(db.users() == QStringList{QString::fromLatin1(fuzz::dbUser)}, "no user came or went");
    fuzz::check(!db.checkLogon(QString::fromLatin1(fuzz::dbUser), QByteArray(fuzz::dbPassword)),
                "the user still logs on with the same password");
    return 0;
}
