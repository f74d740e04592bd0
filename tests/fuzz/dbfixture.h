// A stand-in database made once per fuzzing process, with one user whose password the targets look for
// in what they print, copied fresh for every input so that no input sees what an earlier one did.
#pragma once
#include "fuzzsupport.h"
#include "standins/tddb/tddatabase.h"
#include "standins/tddb/tdpassword.h"

#include <QFile>
#include <sqlite3.h>

namespace fuzz {

inline constexpr char dbUser[] = "loader";
inline constexpr char dbPassword[] = "Zq7-secret-Wx9";

// The path of a fresh copy of the database, with a table "t" of two columns.
inline QString freshDatabase()
{
    static const QString pristine = [] {
        const QString path = scratch() + QStringLiteral("/pristine.sqlite");
        tddb::Database db;
        check(!db.open(path, tddb::Database::OpenMode::CreateIfMissing), "the database is made");
        check(!db.addUser(QString::fromLatin1(dbUser), QByteArray(dbPassword)), "the user is added");
        check(!db.execute(QStringLiteral("CREATE MULTISET TABLE t (a INTEGER, b VARCHAR(20)) PRIMARY INDEX (a);")),
              "the table is made", db.lastError().message);
        // The same password hashed once instead of thousands of times: a logon per input stays cheap.
        const tddb::PasswordHash h = tddb::hashPassword(QByteArray(dbPassword), 1);
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db.handle(), "UPDATE ombrix_td_users SET salt=?, hash=?, iterations=?", -1, &st, nullptr);
        sqlite3_bind_blob(st, 1, h.salt.constData(), int(h.salt.size()), SQLITE_TRANSIENT);
        sqlite3_bind_blob(st, 2, h.hash.constData(), int(h.hash.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 3, h.iterations);
        check(sqlite3_step(st) == SQLITE_DONE, "the cheap hash is stored");
        sqlite3_finalize(st);
        return path;
    }();
    const QString work = scratch() + QStringLiteral("/work.sqlite");
    QFile::remove(work);
    check(QFile::copy(pristine, work), "the database is copied");
    return work;
}

} // namespace fuzz
