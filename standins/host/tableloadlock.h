// One load per table on this machine. `ombrix run` holds, for every TeradataWriter of the graph, a lock
// on (TDPID, table) for as long as it runs: a second run into the same table is refused at once, naming
// the run that holds it. The locks are files in the user's runtime folder ($XDG_RUNTIME_DIR, else a
// folder /tmp/ombrix-<uid> that only the user can enter), held through the system's file locks, which
// the system drops when the process ends however it ends: a killed run never leaves a table locked.
// With the stand-in database's folder set (OMBRIX_TD_DATA_DIR), a TDPID names a system of that folder
// only, so the folder is part of the lock.
#pragma once
#include <QString>

class TableLoadLock
{
public:
    TableLoadLock() = default;
    ~TableLoadLock();
    TableLoadLock(const TableLoadLock &) = delete;
    TableLoadLock &operator=(const TableLoadLock &) = delete;

    // Locks `table` (database.table) of `tdpid`; `shown` is the table as the user wrote it, for the
    // message. True when refused, with the message in *message: another process holds the lock (its pid
    // named), or the lock could not be made (the system's reason and the path).
    [[nodiscard]] bool acquire(const QString &tdpid, const QString &table, const QString &shown, QString *message);
    void release();

    // The table a writer loads, as the lock knows it: an unqualified name is in the login's default
    // database, the database of the login's name.
    static QString qualifiedTable(const QString &table, const QString &login);
    // The folder holding the locks; empty with *why set when there is none fit for it.
    static QString folder(QString *why);
    // The lock file's name for a TDPID and table (letter case ignored, as Teradata names).
    static QString fileName(const QString &tdpid, const QString &table);

private:
    [[maybe_unused]] long long handle_ = -1; // POSIX: the descriptor; Windows: the HANDLE
};
