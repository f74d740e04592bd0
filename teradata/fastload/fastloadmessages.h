// The fixed texts of the FastLoad part: the command line, the log line of FastLoad's output, and the
// messages that judge how FastLoad ended. Each text is written here once (QString::arg-style
// placeholders %1, %2, ... are filled by the caller). All texts are plain ASCII.
#pragma once
#include <QString>

namespace FastLoadText {

inline QString text(const char *latin1) { return QString::fromLatin1(latin1); }

// ---- The script template's placeholders, in the order they are replaced.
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

// ---- Start of FastLoad.
// The command text: a double quote, the fastLoadPath setting, a double quote, the options, flOptions.
inline constexpr char commandQuote[] = "\"";
inline constexpr char commandCharacterSets[] = " -i UTF8 -c UTF8 ";
inline constexpr char startFailed[] = "Cannot run FastLoad: Check your path to \"FastLoad.exe\"";
// Diagnostic line beside it (level 4): %1 the fastLoadPath setting, %2 the system's reason.
inline constexpr char startFailedDetail[] = "FastLoad: cannot start '%1': %2";

// ---- FastLoad's output (level 3, only with the debug setting), followed by the output as UTF-8.
inline constexpr char fastLoadOutput[] = "FastLoad output=\n";

// ---- FastLoad gone while records still wait in the window (level 1; the run fails).
// %1 FastLoad's exit code; %2 the number of records committed to the window.
inline constexpr char fastLoadExitedEarly[] =
    "TeradataWriter Error: FastLoad ended with exit code %1 before it had read all the records "
    "(%2 sent to it): the load is incomplete.";
// The same when FastLoad's leading reason is the database's: %1 that reason without its final full stop
// ("RDBMS error 2636: t must be empty for Fast Loading"), %2 the exit code, %3 the records committed.
inline constexpr char fastLoadExitedEarlyWithReason[] =
    "TeradataWriter Error: %1; FastLoad ended with exit code %2 before it had read all the records "
    "(%3 sent to it): the load is incomplete.";
// %1 the signal or exit code Qt reports for a crashed process; %2 as above.
inline constexpr char fastLoadCrashedEarly[] =
    "TeradataWriter Error: FastLoad crashed (exit code %1) before it had read all the records "
    "(%2 sent to it): the load is incomplete.";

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
// FastLoad reported an error (return code 8 or more) but END LOADING completed: the run fails and says
// what is in the table. %1 the rows FastLoad loaded, %2 its leading reason (or noReasonGiven), %3 its
// exit code, %4 the highest return code.
inline constexpr char loadCompletedWithErrors[] =
    "TeradataWriter Error: the load completed with errors: %1 rows are in the table; FastLoad reported: %2 "
    "(exit code %3, highest return code %4).";
inline constexpr char noReasonGiven[] = "no reason in its output";
// FastLoad could not log on (the database refused the user or the password): the message leads with
// the database's reason. %1 the reason without its final full stop ("RDBMS error 8017: The UserId,
// Password or Account is invalid"), %2 the login, %3 the TDPID, %4 FastLoad's exit code.
inline constexpr char logonRefused[] =
    "TeradataWriter Error: %1: check the user and password (login '%2' on '%3'); FastLoad ended with exit "
    "code %4 and loaded nothing.";
// FastLoad could not reach the Teradata system to log on: the message leads with its reason. %1 the
// reason without its final full stop ("CLI error: ..."), %2 the TDPID, %3 FastLoad's exit code.
inline constexpr char systemUnreachable[] =
    "TeradataWriter Error: %1: check the TDPID '%2' (the Teradata system the writer logs on to); FastLoad ended "
    "with exit code %3 and loaded nothing.";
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
// Rows FastLoad sent to the database but neither loaded nor put into an error table (level 2, after
// the report): %1 the row count.
inline constexpr char duplicateRowsDropped[] =
    "%1 duplicate rows were not loaded: FastLoad never loads a row twice; a column that tells rows apart, "
    "such as the line number, keeps them";

// ---- A FastLoad that takes no record while records wait for it.
// Level 2, every 60 s: %1 the seconds since FastLoad last took a record, %2 the records waiting.
inline constexpr char fastLoadStalled[] =
    "TeradataWriter Warning: FastLoad has taken no record for %1 s while %2 records wait for it.";
// Level 1, the run fails: %1 the stall time-out in seconds.
inline constexpr char fastLoadStallTimeout[] =
    "TeradataWriter Error: FastLoad has taken no record for %1 s, the stall time-out of this run: the run "
    "is stopped and FastLoad ended.";

} // namespace FastLoadText
