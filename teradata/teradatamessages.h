// The fixed texts of the Teradata writer: log lines, warnings, failure messages and script pieces.
// Each text is written here once; code builds its messages from these constants (QString::arg-style
// placeholders %1, %2, ... are filled by the caller). All texts are plain ASCII.
#pragma once
#include <QLatin1String>
#include <QString>

namespace TeradataText {

// Builds a QString from one of the constants below.
inline QString text(const char *latin1) { return QString::fromLatin1(latin1); }

// ---- Column encoders: warnings (log level 4), throttled to 100 per run.
// %1 row number, %2 the key value, %3 the column name.
inline constexpr char keyTooLargeByteInt[] =
    "Fastload Warning: Number in Column \"%3\"(key) on row %1 is too large (%2) for the declared type(BYTEINT).";
inline constexpr char keyTooLargeSmallInt[] =
    "Fastload Warning: Number in Column \"%3\"(key) on row %1 is too large (%2) for the declared type(SMALLINT).";
inline constexpr char keyTooLargeInteger[] =
    "Fastload Warning: Number in Column \"%3\"(key) on row %1 is too large (%2) for the declared type(INTEGER).";
// %1 row number, %2 the width, %3 the column name.
inline constexpr char charTooWide[] =
    "Fastload Warning: Column \"%3\"(char) on row %1 is too large for the declared width(%2).";
// %1 row number, %2 the number of code units, %3 the width, %4 the column name.
inline constexpr char numberTooWide[] =
    "Fastload Warning: Column \"%4\"(number) on row %1 is too large for the declared width(%2>%3).";
// %1 row number, %2 the column name.
inline constexpr char numberBadCharacter[] =
    "Fastload Warning: Column \"%2\" on row %1 contains non-numbers characters.";
// %1 row number, %3 the column name (there is no %2).
inline constexpr char notAFloat[] = "Fastload Warning: Column \"%3\" on row %1 is not a floating-point number.";
// Closing lines of the throttle, after the 100th warning.
inline constexpr char moreWarnings[] = "Fastload: Some More Warnings won't be reported...";
inline constexpr char moreErrors[] = "Some More Errors won't be reported...";

// ---- Encoder selection: DEFINE fragments (%1 the 1-based record column, %2 the CHAR width).
inline constexpr char defineByteInt[] = "C%1(BYTEINT),";
inline constexpr char defineSmallInt[] = "C%1(SMALLINT),";
inline constexpr char defineInteger[] = "C%1(INTEGER),";
inline constexpr char defineBigInt[] = "C%1(BIGINT),";
inline constexpr char defineFloat[] = "C%1(FLOAT),";
inline constexpr char defineChar[] = "C%1(CHAR(%2)),";

// ---- Record column preparation: failures (the load run logs them at level 1).
inline constexpr char columnWithoutName[] = "TeradataWriter Error: One column has no name?";
// %1 the character, %2 the column name.
inline constexpr char columnSpecialCharacter[] =
    "TeradataWriter Error: Cannot insert column '%2' because it contains a special character ('%1') that might "
    "not be supported by Teradata.";
inline constexpr char columnStartsWithNumber[] =
    "TeradataWriter Error: Cannot insert column '%1' because it starts with a number: This is not supported by "
    "Teradata.";
inline constexpr char columnReservedWord[] =
    "TeradataWriter Error: Cannot insert column '%1' because it is a Reserved Teradata Keyword.";
// Followed by the name, then columnNotFoundEnd.
inline constexpr char columnNotFoundBegin[] = "FastLoad: Error: cannot find column '";
inline constexpr char columnNotFoundEnd[] = "' to insert\n";
// A CHAR field must hold at least one byte; %1 the column name, %2 the width.
inline constexpr char columnWidthBelowOne[] =
    "TeradataWriter Error: Cannot insert column '%1' because its declared width (%2) is below 1 byte.";
// The fields of one record do not fit in a 32-bit length; %1 the column name that overflows.
inline constexpr char recordTooLong[] =
    "TeradataWriter Error: Cannot insert column '%1' because the record would be longer than 2147483647 bytes.";
// Diagnostic line (level 4); %1 the record length.
inline constexpr char rowSize[] = "FastLoad: RowSize=%1 Bytes";

// ---- Script assembly: placeholders, in the order they are replaced.
inline constexpr char placeholderMaxSession[] = "<MaxSession>";
inline constexpr char placeholderMinSession[] = "<MinSession>";
inline constexpr char placeholderTDPID[] = "<TDPID>";
inline constexpr char placeholderLogin[] = "<Login>";
inline constexpr char placeholderTableName[] = "<TableName>";
inline constexpr char placeholderCreateTable[] = "<CreateTable>";
inline constexpr char placeholderDefines[] = "<Defines>";
inline constexpr char placeholderInsert[] = "<Insert>";
inline constexpr char placeholderNotify[] = "<Notify>";
inline constexpr char placeholderPassword[] = "<Password>";
// Script pieces.
inline constexpr char allSessions[] = "*";
inline constexpr char defineBegin[] = "define ";
inline constexpr char defineInmod[] = " inmod=";
inline constexpr char statementEnd[] = ";\n";
inline constexpr char insertBegin[] = "insert into ";
inline constexpr char insertNames[] = " (";
inline constexpr char insertValues[] = ") values (";
inline constexpr char insertEnd[] = ");";
inline constexpr char insertValue[] = ":C%1,";
inline constexpr char notifyBegin[] = "NOTIFY HIGH EXIT ";
inline constexpr char notifyText[] = " TEXT \"";
inline constexpr char notifyEnd[] = "\";\n";
inline constexpr char scriptLogHeading[] = "FastLoad Script:\n";
// The INMOD and notification-exit module, next to the host's executable.
inline constexpr char inmodModuleWindows[] = "OmbrixTeradata.dll";
inline constexpr char inmodModuleLinux[] = "OmbrixTeradata.so";


// ==== Load run and FastLoad supervision (loadrun.cpp, fastloadsupervision.cpp). ====

// ---- Setup of the first accepted row: failures (level 1).
// Followed by the testCol name, then testColumnNotFoundEnd.
inline constexpr char testColumnNotFoundBegin[] = "ERROR Teradata Writer: cannot find column '";
inline constexpr char testColumnNotFoundEnd[] = "' to test\n";
// Run log line once FastLoad runs (level 3), followed by the tableName setting.
inline constexpr char fastLoadStarted[] = "FastLoad ";

// ---- Start of FastLoad.
// The command text: a double quote, the fastLoadPath setting, a double quote, the options, flOptions.
inline constexpr char commandQuote[] = "\"";
inline constexpr char commandCharacterSets[] = " -i UTF8 -c UTF8 ";
inline constexpr char startFailed[] = "Cannot run FastLoad: Check your path to \"FastLoad.exe\"";
// Diagnostic line beside it (level 4): %1 the fastLoadPath setting, %2 the system's reason.
inline constexpr char startFailedDetail[] = "FastLoad: cannot start '%1': %2";

// ---- FastLoad's output (level 3, only with the debug setting), followed by the output as UTF-8.
inline constexpr char fastLoadOutput[] = "FastLoad output=\n";

// ---- Report at the end of data (level 3): reportBegin, a double quote, tableName, a double quote, then
// one of the two tails.
inline constexpr char reportBegin[] = "FastLoading ";
inline constexpr char reportQuote[] = "\"";
// %1..%8 the eight loadStatistics counts, %9 FastLoad's exit code, %10 rowNumber, %11 skippedRows,
// %12 rejectedRows, %13 sentRows.
inline constexpr char longReport[] =
    ":\n  Records in Ombrix=%10\n  Records Skipped by Ombrix=%11\n  Records with Errors detected by Ombrix=%12\n"
    "  Records sent to FastLoad=%13\n  Records Read=%1\n  Records Skipped=%2\n  Records Rejected=%3\n"
    "  Records Sent=%4\n  Records Loaded=%5\n  Rows in Error Table1 (Records dropped)=%6\n"
    "  Rows in Error Table2 (Records dropped)=%7\n  Highest FastLoad Return Code=%8\n"
    "  FastLoad Process ExitCode=%9";
// No row reached the setup: %2 rowNumber, %3 skippedRows, %4 rejectedRows, %5 sentRows.
inline constexpr char shortReport[] =
    ":\n  Records in Ombrix=%2\n  Records Skipped by Ombrix=%3\n  Records with Errors detected by Ombrix=%4\n"
    "  Records sent to FastLoad=%5";

// ---- close(): run log line (level 3); %1 sentRows.
inline constexpr char sentRowsLine[] = "%1 sent rows";

// ---- FastLoad gone while records still wait in the window (level 1; the run fails).
// %1 FastLoad's exit code; %2 the number of records committed to the window.
inline constexpr char fastLoadExitedEarly[] =
    "TeradataWriter Error: FastLoad ended with exit code %1 before it had read all the records "
    "(%2 sent to it): the load is incomplete.";
// %1 the signal or exit code Qt reports for a crashed process; %2 as above.
inline constexpr char fastLoadCrashedEarly[] =
    "TeradataWriter Error: FastLoad crashed (exit code %1) before it had read all the records "
    "(%2 sent to it): the load is incomplete.";
// The window's counters failed while waiting for a slot (a failure of the kernel objects).
inline constexpr char windowSlotFailed[] =
    "TeradataWriter Error: the shared memory window failed while waiting for a free slot.";

// ---- How FastLoad ended (after the report). FastLoad's own failure fails the run (level 1); its
// reasons follow the message on further lines, taken from the last lines of its listing.
// %1 FastLoad's exit code, %2 the highest return code it reported.
inline constexpr char fastLoadFailed[] =
    "TeradataWriter Error: FastLoad ended with exit code %1 (highest return code %2): the load failed.";
// %1 the exit code or signal Qt reports for a crashed process.
inline constexpr char fastLoadCrashed[] =
    "TeradataWriter Error: FastLoad crashed (exit code %1) after the last record: the load is incomplete.";
// %1 the tableName setting, %2 FastLoad's exit code.
inline constexpr char fastLoadPaused[] =
    "TeradataWriter Error: FastLoad paused the load of table '%1' (exit code %2): the script logs off "
    "before END LOADING, so nothing was applied to the table.";
// Heading of the reason lines under a failure message, then one line each.
inline constexpr char fastLoadSaid[] = "FastLoad's last messages:";
inline constexpr char reasonLineIndent[] = "  ";
// A LOGON line shown in the reasons: everything after the comma that precedes the password goes.
inline constexpr char maskedPassword[] = "********";
// Exit code 4 after a completed load (level 2): %1 the highest return code, then one errorTableRows
// per error table.
inline constexpr char fastLoadWarning[] =
    "TeradataWriter Warning: FastLoad ended with return code %1: the load completed, but rows went to its "
    "error tables:";
// %1 the row count, %2 the table name.
inline constexpr char errorTableRows[] = " %1 rows in %2";
inline constexpr char errorTableSeparator[] = ",";
// The error table names of the default script, after the tableName setting.
inline constexpr char errorTable1Suffix[] = "_Ombrix_error_1";
inline constexpr char errorTable2Suffix[] = "_Ombrix_error_2";

// ---- Rows the encoders rejected, after the report (level 2): one line per status code that occurred.
// %1 the row count, %2 the meaning (rowStatusMeaning), %3 the status code.
inline constexpr char rejectedRows[] = "%1 rows rejected: %2 (status %3)";

// ---- A FastLoad that takes no record while records wait for it.
// Level 2, every 60 s: %1 the seconds since FastLoad last took a record, %2 the records waiting.
inline constexpr char fastLoadStalled[] =
    "TeradataWriter Warning: FastLoad has taken no record for %1 s while %2 records wait for it.";
// Level 1, the run fails: %1 the stall time-out in seconds.
inline constexpr char fastLoadStallTimeout[] =
    "TeradataWriter Error: FastLoad has taken no record for %1 s, the stall time-out of this run: the run "
    "is stopped and FastLoad ended.";

// ---- Checks of the settings and the script before FastLoad starts (level 1; nothing is dropped or
// created, no window is made).
inline constexpr char noTableName[] =
    "TeradataWriter Error: no table name is set: enter the table to load in the Table Name setting.";
// %1 the table name.
inline constexpr char scriptDropsTable[] =
    "TeradataWriter Error: the script drops table '%1' and does not create it again, because the Create "
    "Table setting is empty: nothing was run, the table is kept. Enter the table's Create Table statement, "
    "or remove the DROP TABLE %1 statement from the script.";
inline constexpr char scriptWithoutBeginLoading[] =
    "TeradataWriter Error: the script has no BEGIN LOADING statement, so FastLoad would load nothing: "
    "nothing was run. Put the BEGIN LOADING statement back into the script.";
inline constexpr char scriptWithoutEndLoading[] =
    "TeradataWriter Error: the script has no END LOADING statement, so FastLoad would pause the load and "
    "apply nothing: nothing was run. Put the END LOADING statement back into the script.";

} // namespace TeradataText
