// The catalog functions' results. Each makes the statement's result set and answers SQL_SUCCESS.
#pragma once
#include "driverhandles.h"

namespace tdodbc {

// The arguments of SQLTables / SQLColumns / SQLPrimaryKeys; a null QString for a null pointer. The
// catalog is always empty; the schema of every table is the connection's user (its default database).
struct CatalogArguments
{
    QString catalog;
    QString schema;
    QString table;
    QString column;    // SQLColumns
    QString tableType; // SQLTables: a list such as "'TABLE','VIEW'"
};

SQLRETURN catalogTables(Statement *stmt, const CatalogArguments &arguments);
SQLRETURN catalogColumns(Statement *stmt, const CatalogArguments &arguments);
SQLRETURN catalogPrimaryKeys(Statement *stmt, const CatalogArguments &arguments);
SQLRETURN catalogTypeInfo(Statement *stmt, SQLSMALLINT sqlType);

} // namespace tdodbc
