// The ODBC call-level interface headers, in the order the platform needs: on Windows the driver
// manager's headers expect <windows.h> before them; with unixODBC they stand alone.
#pragma once
#if defined(_WIN32)
#include <windows.h>
#endif
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>
