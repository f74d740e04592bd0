#pragma once

#include "tderror.h"
#include "tdloadholder.h"
#include "tdschema.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

struct sqlite3;

namespace tddb {

// The rows a statement answered. Values are null QVariants for NULL, qint64 for integer columns, double for
// FLOAT, QString for CHAR/VARCHAR/DECIMAL/DATE and QByteArray for VARBYTE.
struct ResultSet
{
    QStringList columnNames;
    // Per column, the declared type of the table column it shows (typeKnown false for an expression or an
    // answer of SHOW/HELP): drivers size their columns by it, not by the longest value.
    QList<ColumnDef> columnTypes;
    QList<bool> typeKnown;
    QList<QVariantList> rows;
    qint64 activityCount = 0; // rows answered, inserted, updated or deleted
};

// Where the database of a TDPID lives: the folder in OMBRIX_TD_DATA_DIR, else
// $XDG_DATA_HOME/ombrix/teradata (~/.local/share/ombrix/teradata), holding "<tdpid>.sqlite" with the TDPID
// in lower case.
inline constexpr const char *dataDirEnvironmentVariable = "OMBRIX_TD_DATA_DIR";
[[nodiscard]] QString dataDirectory();
// Empty when the TDPID is not a plain name (letters, digits, '_', '-', '.'; not starting with '.'), so that
// a TDPID can never name a file outside the data folder.
[[nodiscard]] QString fileForTdpid(const QString &tdpid);

// A FastLoad that began loading a table and has not ended with END LOADING: the target and its two error
// tables are locked until the load ends or is restarted, or the tables are dropped. While the job that
// holds it runs, the load is running: nothing else may touch the three tables, not even DROP TABLE. Once
// that job has ended without END LOADING (also when it was killed) the load is paused.
struct LoadLock
{
    QString target;
    QString errorTable1;
    QString errorTable2;
    QString user; // who began the load; names the database of an unqualified table in messages
    ProcessIdentity holder; // the job's process; pid 0 once the job has paused the load

    [[nodiscard]] bool running() const { return processRuns(holder); }

    // "<db>.<table>" as Teradata names the object in message 2652.
    [[nodiscard]] QString qualified(const QString &table) const;
};

// One Teradata system stand-in: one SQLite file. Not copyable; one object per thread. Every operation that
// can fail returns true on failure and leaves the cause in lastError().
class Database
{
public:
    Database();
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    enum class OpenMode { ExistingOnly, CreateIfMissing };
    // Opens the file; with ExistingOnly a missing file fails (LocalStorage). A file that is not a stand-in
    // database (no catalog) fails the same way unless it is created here.
    [[nodiscard]] bool open(const QString &path, OpenMode mode = OpenMode::ExistingOnly);
    [[nodiscard]] bool openTdpid(const QString &tdpid);
    void close();
    [[nodiscard]] bool isOpen() const { return db != nullptr; }
    [[nodiscard]] QString path() const { return filePath; }

    // Users. Names compare without letter case; the password is kept as a salted hash only.
    [[nodiscard]] bool addUser(const QString &user, const QByteArray &password);
    [[nodiscard]] bool setPassword(const QString &user, const QByteArray &password);
    // 8017 for an unknown user or a wrong password (the same answer for both).
    [[nodiscard]] bool checkLogon(const QString &user, const QByteArray &password);
    [[nodiscard]] QStringList users();

    // Databases. Every user has a database of its name; CREATE DATABASE makes others (the stand-in keeps
    // no access rights: every user may use every database). Names ignore letter case. The default
    // database of unqualified table names is the session's: the logged-on user's, or the one a DATABASE
    // statement chose; without a logon the first user's (DBC while there is none).
    [[nodiscard]] bool createDatabase(const QString &name);
    [[nodiscard]] bool databaseExists(const QString &name, QString *canonical = nullptr);
    [[nodiscard]] bool setDefaultDatabase(const QString &name); // 3802 when it does not exist
    [[nodiscard]] QString defaultDatabase();
    // The stored name "<database>.<table>" of the table `name` (`t` or `db.t`); 3802 when the database
    // does not exist. A stored name is its own stored name. A table name cannot hold a '.'.
    [[nodiscard]] bool resolve(const QString &name, QString *stored);
    // The stored name of `name` taken in the database of the stored name `of` when unqualified (the
    // error tables of a load are in the database of its target).
    [[nodiscard]] static QString inDatabaseOf(const QString &of, const QString &name);

    // Tables. Every name is a Teradata name (`t` or `db.t`); a definition's name is its stored name.
    [[nodiscard]] bool tableExists(const QString &name);
    // The definition and the stored CREATE TABLE text; 3807 when missing.
    [[nodiscard]] bool table(const QString &name, TableDef *def);
    [[nodiscard]] bool showTable(const QString &name, QString *createText);
    // Parses and creates; 3706 on a syntax error, 3803 when the table exists.
    [[nodiscard]] bool createTable(const QString &createText, TableDef *created = nullptr);
    // Creates from a definition (its createText is stored; empty means the canonical text).
    [[nodiscard]] bool createTable(const TableDef &def);
    [[nodiscard]] bool dropTable(const QString &name);
    // The stored names of all tables ("db.t"); with a database, the names of its tables alone (unqualified).
    [[nodiscard]] QStringList tableNames(const QString &database = QString());
    [[nodiscard]] qint64 rowCount(const QString &name); // -1 on failure
    // All rows of a table in insertion order.
    [[nodiscard]] bool tableRows(const QString &name, ResultSet *out);

    // Load locks. loadHolding: the lock of the load `name` is the target or an error table of, false when
    // none (or on failure, with lastError set). lockForLoad records a new lock (committed at once, outside
    // any transaction of the caller); releaseLoad removes the lock of the load of `target`.
    [[nodiscard]] bool loadHolding(const QString &name, LoadLock *lock);
    [[nodiscard]] bool lockForLoad(const LoadLock &lock);
    [[nodiscard]] bool releaseLoad(const QString &target);

    // The steps of a FastLoad job, each one transaction, so that two jobs can never both pass a check.
    // beginLoad: the target exists and is empty, no running load holds any of the three tables, the error
    // tables do not exist; then they are created and the lock is recorded with this process as holder.
    // A paused load of the same three tables is restarted instead: its rows and error tables go first.
    struct BeginResult
    {
        enum Refusal { None, Database, TargetNotEmpty, ErrorTableExists } refusal = None;
        QString table;          // TargetNotEmpty, ErrorTableExists: which table
        bool restarted = false; // a paused load was taken up again
    };
    [[nodiscard]] bool beginLoad(const LoadLock &lock, const TableDef &errorTable1, const TableDef &errorTable2,
                                 BeginResult *result);
    // pauseLoad: the rows the load took are removed from the three tables; the lock stays, held by no
    // process (paused). endLoad: the error tables are dropped as asked, the lock goes; the rows stay.
    [[nodiscard]] bool pauseLoad(const LoadLock &lock);
    [[nodiscard]] bool endLoad(const LoadLock &lock, bool dropErrorTable1, bool dropErrorTable2);
    // How long a statement waits for another session's lock before it fails with Busy (9902): the
    // milliseconds in OMBRIX_TD_LOCK_WAIT_MS, else 10 s.
    [[nodiscard]] static int lockWaitMs();

    // Runs one or more statements (split at ';'). Understood in Teradata's form: CREATE [SET|MULTISET]
    // TABLE, DROP TABLE, SHOW TABLE (one row, column "Request Text"), HELP TABLE; the rest (SEL/SELECT,
    // INSERT, UPDATE, DELETE, ...) runs on SQLite over the loaded tables. The stand-in's own catalog cannot
    // be read or changed this way. `out` holds the result of the last statement.
    // `parameters` give the values of the ? marks, in order over the whole request: null QVariant for
    // NULL, qint64, double, QString (text) or QByteArray (bytes). INSERT ... VALUES is converted by the
    // value rules the FastLoad path uses (tdvalues.h), checked against NOT NULL, the unique primary index
    // (2801) and, for a SET table, duplicate rows (2802).
    [[nodiscard]] bool execute(const QString &sql, ResultSet *out = nullptr, const QVariantList &parameters = {});

    // Transactions for bulk work (the `fastload` stand-in).
    [[nodiscard]] bool begin();
    [[nodiscard]] bool commit();
    void rollback();

    // The SQLite handle for prepared bulk inserts; owned by this object.
    [[nodiscard]] sqlite3 *handle() const { return db; }

    [[nodiscard]] const TdError &lastError() const { return error; }
    // Sets lastError from SQLite's current message (LocalStorage) and returns true.
    bool storageFailure(const QString &what);

private:
    bool fail(const TdError &e);
    bool notOpen(); // true, with the error set, when no file is open
    bool createOwnerOnly(const QString &path);   // a new file (and its new folder); true on failure
    bool ensureCatalog(bool create);
    bool moveUnqualifiedTables();
    bool executeOne(const QString &statement, ResultSet *out, const QVariantList &parameters);
    bool insertRow(const QString &statement, ResultSet *out, const QVariantList &parameters);
    bool updateRows(const QString &statement, ResultSet *out, const QVariantList &parameters);
    bool runSqlite(const QString &statement, ResultSet *out, bool guarded, const QVariantList &parameters = {});
    QString qualified(const QString &table) const;
    bool refuseLocked(const QString &name); // true, with 2652 set, when a load holds the table
    // True, with 2652 set, when a running load of another process holds the table.
    bool refuseRunningLoad(const QString &name);
    bool dropTableAsHolder(const QString &name);
    bool deleteRows(const QString &table);
    bool writeLock(const LoadLock &lock);
    // Runs `writes` (true on failure) as one unit: all of it or, on a failure, none, with lastError set.
    bool inSavepoint(const QString &what, const std::function<bool()> &writes);

    sqlite3 *db = nullptr;
    QString filePath;
    QString sessionUser;     // the user of the last successful logon
    QString sessionDatabase; // the default database (empty: the first user's)
    TdError error;
};

// A value in the text form the admin command prints: NULL as "?", FLOAT in the shortest text that reads
// back to the same double.
[[nodiscard]] QString displayText(const QVariant &value);

} // namespace tddb
