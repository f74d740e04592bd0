// What the system's ODBC headers need before them: on Windows the driver manager's headers use the types
// of <windows.h> without including it; unixODBC's headers stand alone. Include this first, then
// <sql.h>, <sqlext.h>, <sqlucode.h>.
#pragma once
#if defined(_WIN32)
#include <windows.h>
#endif
