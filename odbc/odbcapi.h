// The ODBC call-level interface headers, in the order the platform needs: on Windows the driver
// manager's headers expect <windows.h> before them; with unixODBC they stand alone.
#pragma once
#include "platform/odbcsystemheaders.h"
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>
