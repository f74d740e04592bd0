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
inline constexpr char defineVarChar[] = "C%1(VARCHAR(%2)),";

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
// A VARCHAR field holds at most 64000 bytes (its length is two bytes); %1 the column name, %2 the width.
inline constexpr char columnVarCharTooWide[] =
    "TeradataWriter Error: Cannot insert column '%1' because its declared VARCHAR width (%2) is above 64000 "
    "bytes, the most a VARCHAR field holds.";
// The fields of one record do not fit in a 32-bit length; %1 the column name that overflows.
inline constexpr char recordTooLong[] =
    "TeradataWriter Error: Cannot insert column '%1' because the record would be longer than 2147483647 bytes.";
// Diagnostic line (level 4); %1 the record length.
inline constexpr char rowSize[] = "FastLoad: RowSize=%1 Bytes";

// ---- Script assembly (the placeholders and the default template: teradata/fastload).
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
// The INMOD module's file name without the system's suffix ("OmbrixTeradata.dll" on Windows,
// "OmbrixTeradata.so" on Linux: platform/filenaming.h).
inline constexpr char inmodModuleName[] = "OmbrixTeradata";


// ==== Load run and its end (loadrun.cpp, runrelease.cpp); FastLoad's own texts: teradata/fastload. ====

// ---- Setup of the first accepted row: failures (level 1).
// Followed by the testCol name, then testColumnNotFoundEnd.
inline constexpr char testColumnNotFoundBegin[] = "ERROR Teradata Writer: cannot find column '";
inline constexpr char testColumnNotFoundEnd[] = "' to test\n";
// Run log line once FastLoad runs (level 3), followed by the tableName setting.
inline constexpr char fastLoadStarted[] = "FastLoad ";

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

// ---- The window's counters failed while waiting for a slot (a failure of the kernel objects).
inline constexpr char windowSlotFailed[] =
    "TeradataWriter Error: the shared memory window failed while waiting for a free slot.";

// The error table names of the default script, after the tableName setting.
inline constexpr char errorTable1Suffix[] = "_Ombrix_error_1";
inline constexpr char errorTable2Suffix[] = "_Ombrix_error_2";

// ---- Rows the encoders rejected, after the report (level 2): one line per status code that occurred.
// %1 the row count, %2 the meaning (rowStatusMeaning), %3 the status code.
inline constexpr char rejectedRows[] = "%1 rows rejected: %2 (status %3)";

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
