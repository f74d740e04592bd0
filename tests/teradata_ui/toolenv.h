// The outside world of the panel's tools for this test program: a local Teradata stand-in database
// (TDPID "tdtools" in a temporary data folder) with a user and one table, the `fastload` stand-in, and
// an ODBC set-up (odbcinst.ini / odbc.ini in a temporary folder) whose data source "TdTools" reaches the
// same database through the driver stand-in. main() builds it before the first ODBC call.
#pragma once
#include <QString>

namespace toolenv {

inline constexpr char tdpid[] = "tdtools";
inline constexpr char user[] = "loader";
inline constexpr char password[] = "Tool-Secret-7";
inline constexpr char dataSource[] = "TdTools";
inline constexpr char existingTable[] = "SALES";

bool setUp(QString *error);
QString databaseFile();
QString fastLoadPath();
QString salesCreateText();

} // namespace toolenv
