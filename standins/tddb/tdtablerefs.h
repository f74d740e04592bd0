// The table names of a statement that runs on SQLite, in Teradata's form: `t` is a table of the
// session's default database, `db.t` one of database db. SQLite keeps each table under its stored name
// "db.t" (one quoted identifier), so every table reference of the statement (after FROM, JOIN, INTO,
// UPDATE and in a FROM list) is written as that name, with the name the statement used as its alias
// unless it gives one: `SELECT o.id FROM sales.orders o`, `SELECT orders.id FROM orders` and
// `DELETE FROM orders WHERE orders.id = 1` keep working. Everything else (strings, comments, columns,
// functions, subqueries) stays as written.
#pragma once

#include "tderror.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace tddb {

// Gives the stored name of the table named by `parts` (one or two names, quotes removed). False, with
// the error set, when the statement must be refused (a database that does not exist: 3802).
using TableResolver = std::function<bool(const QStringList &parts, QString *stored, TdError *error)>;

// True on failure (the resolver's error in *error); *out is the statement to give SQLite.
[[nodiscard]] bool rewriteTableReferences(const QString &statement, const TableResolver &resolve, QString *out,
                                          TdError *error);

} // namespace tddb
