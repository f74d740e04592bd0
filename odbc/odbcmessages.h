// The fixed texts of the ODBC access layer: log lines and the context words of logODBCDiagnostics.
// Written once here; the code and the tests use these names.
#pragma once

namespace OdbcText {

// openODBCConnection, level 1.
inline constexpr char linkUndefined[] = "ERROR ODBC: ODBC link '%1' is undefined.";
inline constexpr char cannotAllocateEnvironment[] = "ODBC Error: cannot allocate SQL handle\n";
inline constexpr char cannotSetEnvironmentAttribute[] = "ODBC Error: cannot set Environment Attribute\n";

// openODBCConnection, level 2, around the pause before a further attempt.
inline constexpr char sleeping[] = "ODBC Connection Failed: Sleeping for %1 seconds...";
inline constexpr char retrying[] = "ODBC: Retrying connection (#attempts left:%1)...";

// logODBCDiagnostics, level 2.
inline constexpr char diagnosticPrefix[] = "ODBC %1 '%2':";      // %1 severity word, %2 context word
inline constexpr char diagnosticContinued[] = " continued:";
inline constexpr char diagnosticRecord[] = "State:%1, Native Error Code:%2, Error Text: %3";
inline constexpr char severityError[] = "Error";
inline constexpr char severityWarning[] = "Warning";

// Context words passed to logODBCDiagnostics.
inline constexpr char contextAllocConnection[] = "AllocConnectionHandle";
inline constexpr char contextConnectionDriver[] = "ConnectionDriver";
inline constexpr char contextConnectionNamed[] = "ConnectionNamed";
inline constexpr char contextAllocStatement[] = "AllocStatementHandle";
inline constexpr char contextExecDirect[] = "ExecDirect";

// fetchCreateTableStatement: the texts the retrieve tool shows in its message box.
inline constexpr char showTableCannotInitialize[] = "ERROR: Cannot initialize ODBC";
inline constexpr char showTableExecutionFailed[] = "ERROR executing statement: check log window.";

} // namespace OdbcText
