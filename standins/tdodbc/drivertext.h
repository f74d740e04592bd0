// Text exchange between the driver and the driver manager: UTF-16 for the wide entry points, UTF-8 for
// the others, with the ODBC rules for lengths (SQL_NTS), truncation and the terminating null.
#pragma once
#include <QString>
#include <sql.h>
#include <sqlucode.h>

namespace tdodbc {

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "the driver manager's SQLWCHAR must be UTF-16");

// Input texts. A null pointer gives a null QString; `length` is in characters (wide) or bytes (narrow), or
// SQL_NTS. A negative length other than SQL_NTS gives a null QString and sets *invalid.
QString fromWide(const SQLWCHAR *text, SQLINTEGER length, bool *invalid = nullptr);
QString fromNarrow(const SQLCHAR *text, SQLINTEGER length, bool *invalid = nullptr);

// Output texts into a buffer of `capacity` characters (wide) or bytes (narrow), terminator included. The
// full length (characters or bytes) goes to *fullLength when given. Returns true when the text was cut.
bool toWide(const QString &text, SQLWCHAR *buffer, SQLLEN capacity, SQLLEN *fullLength);
bool toNarrow(const QString &text, SQLCHAR *buffer, SQLLEN capacity, SQLLEN *fullLength);

// The same for the many outputs whose length is a SQLSMALLINT.
bool toWide(const QString &text, SQLWCHAR *buffer, SQLLEN capacity, SQLSMALLINT *fullLength);
bool toNarrow(const QString &text, SQLCHAR *buffer, SQLLEN capacity, SQLSMALLINT *fullLength);

} // namespace tdodbc
