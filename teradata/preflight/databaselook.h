// What only SQL can tell about a table before a load: how many rows it holds, and whether a load that did
// not finish holds it (RDBMS error 2652). FastLoad cannot answer either before BEGIN LOADING, so this asks
// through Teradata's ODBC driver, with the writer's own system, user and password, reading only.
//
// The driver is the one registered under the user setting "teradataOdbcDriver" (organisation "Korvi",
// application "Ombrix"; default "Teradata"). Runs on the caller's thread and blocks it for the look.
#pragma once
#include <QString>

struct TeradataWriterSettings;

struct TableState
{
    enum Kind {
        Unknown,   // the look could not be made (no driver, no logon): `reason` says why
        Missing,   // 3807
        Rows,      // the table answered: `rows` rows
        Locked,    // 2652: a load holds it
    };
    Kind kind = Unknown;
    qint64 rows = 0;
    QString reason;
};

class DatabaseLook
{
public:
    explicit DatabaseLook(const TeradataWriterSettings &settings);
    ~DatabaseLook();
    DatabaseLook(const DatabaseLook &) = delete;
    DatabaseLook &operator=(const DatabaseLook &) = delete;

    // Connects on the first question; a failed connection answers every question with Unknown.
    // state counts the rows (SELECT COUNT(*)); lockState asks only whether a load holds the table, with a
    // request that reads no row (a condition that is never true), so a large table costs nothing: Rows
    // then means "not locked", with 0 rows.
    TableState state(const QString &table);
    TableState lockState(const QString &table);
    // The stored CREATE TABLE text (SHOW TABLE); empty, with *reason, when it cannot be read.
    QString createText(const QString &table, QString *reason);

    static QString driverName();
    // A table name that can go into a request as it stands: NAME or DATABASE.NAME, each part a plain
    // name (letters, digits, _, $, #; not starting with a digit) or a quoted one ("..." with "" for a
    // quote). Anything else (a semicolon, a blank, a comment) could make the request do more than ask.
    static bool isPlainTableName(const QString &name);

private:
    bool connect();
    TableState count(const QString &table, const QString &condition);
    bool ask(const QString &sql, QString *value, int *nativeCode, QString *reason);

    const TeradataWriterSettings &settings;
    void *env = nullptr;
    void *dbc = nullptr;
    bool tried = false;
    QString connectReason;
};
