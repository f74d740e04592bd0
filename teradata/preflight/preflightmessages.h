// The fixed texts of the pre-flight check and of the look at a locked table: every line the user sees
// from them is built here from these constants (QString::arg placeholders filled by the caller).
#pragma once
#include <QString>

namespace PreflightText {

inline QString text(const char *latin1) { return QString::fromLatin1(latin1); }

// ---- The report: one line per finding. Problems are logged at level 1, notes at level 3.
inline constexpr char heading[] = "Check of TeradataWriter %1 (table %2):";
inline constexpr char verdictClean[] = "Check: no problem found; the load would start cleanly";
inline constexpr char verdictProblems[] = "Check: %1 problem(s) found; the load would fail or lose rows";

// ---- The panel's Check button: a message box of the findings.
inline constexpr char panelTitle[] = "Check";
inline constexpr char panelProblem[] = "Problem: %1";
inline constexpr char panelNote[] = "%1";

// ---- Logon (FastLoad started to log on and ask, no BEGIN LOADING).
inline constexpr char logonRefused[] =
    "Logon: %1/%2 was refused: %3; correct the login or the password of the writer";
inline constexpr char systemUnreachable[] =
    "Logon: the Teradata system '%1' cannot be reached: %2; correct the TDPID of the writer";
inline constexpr char logonFailedNoReason[] =
    "Logon: FastLoad did not log on (return code %1) and gave no reason; run the graph with debug on to see "
    "its output";
inline constexpr char logonAccepted[] = "Logon: %1/%2 accepted";
inline constexpr char logonNotTried[] = "Logon: not tried, since FastLoad cannot be started (see Machine)";
inline constexpr char tableChecksSkipped[] =
    "Table: not looked at, since FastLoad did not log on";

// ---- The target table and its error tables.
inline constexpr char tableMissingCreated[] = "Table %1: does not exist; the script creates it";
inline constexpr char tableMissingNotCreated[] =
    "Table %1: does not exist and the script does not create it; BEGIN LOADING would fail (RDBMS error "
    "3807); put a CREATE TABLE in the writer's CreateTable setting, or create the table";
inline constexpr char tableEmpty[] = "Table %1: exists and is empty";
inline constexpr char tableRowsDropped[] =
    "Table %1: holds %2 row(s); the script drops it first, so the load replaces them";
inline constexpr char tableRowsKept[] =
    "Table %1: holds %2 row(s) and the script does not drop it: FastLoad loads only an empty table; let the "
    "script drop and create it (the default script does), or empty the table first";
inline constexpr char tableExistsDropped[] =
    "Table %1: exists; the script drops it first, so the load replaces whatever it holds";
inline constexpr char tableExistsUnknownRows[] =
    "Table %1: exists and the script does not drop it; FastLoad cannot tell before loading whether it is "
    "empty, and no ODBC driver answered (%2): FastLoad loads only an empty table";
// %1 table; %2 what the script does about it; the two ways out follow.
inline constexpr char tableLocked[] =
    "Table %1: left locked by a load that did not finish (RDBMS error 2652; a load running now from another "
    "machine looks the same; how many records it had acquired FastLoad tells only when it takes the load up "
    "again); %2; `ombrix run %3 --resume` "
    "finishes that load, `ombrix run %3 --restart` drops it and loads from the first row";
inline constexpr char lockedScriptDrops[] = "this script drops it and loads again from the first row";
inline constexpr char lockedScriptKeeps[] = "this script keeps it, so FastLoad resumes that load";
inline constexpr char errorTableLeftDropped[] =
    "Error table %1: left from an earlier load%2; the script drops it before loading";
inline constexpr char errorTableLeftKept[] =
    "Error table %1: left from an earlier load%2 and the script does not drop it: BEGIN LOADING needs it "
    "gone; look at its rows, then drop it (or let the script drop it)";
inline constexpr char errorTableRows[] = " (%1 row(s))";
inline constexpr char databaseLookFailed[] = "Table %1: its rows could not be counted: %2";

// ---- The script.
inline constexpr char scriptNoTableName[] = "Script: the writer has no table name; set tableName";
inline constexpr char scriptNoBegin[] =
    "Script: there is no BEGIN LOADING statement, so FastLoad would load nothing; restore it (the default "
    "script has one)";
inline constexpr char scriptNoEnd[] =
    "Script: there is no END LOADING statement, so FastLoad would pause the load and apply nothing; "
    "restore it (the default script has one)";
inline constexpr char scriptDropWithoutCreate[] =
    "Script: it drops table %1 and does not create it again, so the table would be gone; put its CREATE "
    "TABLE in the writer's CreateTable setting";
// %1 field, %2 its type, %3 column, %4 the column's type.
// %1 field, %2 its type, %3 column, %4 the column's type, %5 the most UTF-8 bytes the column's characters
// can take.
inline constexpr char fieldWiderThanColumn[] =
    "Script: DEFINE field %1 (%2) for column \"%3\" is wider than the column can take (%4, at most %5 "
    "bytes of UTF-8); values longer than the column land in error table 1: give the column a Def of width "
    "%5 or less (or use the optimize tool)";
inline constexpr char textFieldIntoNumber[] =
    "Script: DEFINE field %1 (%2) sends text into the numeric column \"%3\" (%4); values that are not numbers "
    "land in error table 1: read the source column as a key or float, or give it a number Def";
inline constexpr char columnNotFilled[] =
    "Script: column \"%1\" of table %2 is NOT NULL without a default and the INSERT does not fill it, so "
    "every row lands in error table 1; add the column to the source or to the writer's Columns";
inline constexpr char columnNotInTable[] =
    "Script: the INSERT names column \"%1\", which table %2 does not have; rename the source column or leave "
    "it out of the writer's Columns";

// ---- The record.
inline constexpr char recordTooLong[] =
    "Record: %1 bytes, over FastLoad's limit of %2 bytes (CHAR widths count UTF-8 bytes); narrow the widest "
    "text columns with Defs (or the optimize tool): %3";
inline constexpr char recordLength[] = "Record: %1 bytes for %2 column(s)";
inline constexpr char recordNameProblem[] = "Record: %1";
inline constexpr char recordNoRows[] =
    "Record: the source gave no row, so the columns, the record and the rows were not looked at";
inline constexpr char recordNotLooked[] =
    "Record and rows: not looked at here (no rows of the source); `ombrix check GRAPH` reads them";

// ---- The rows. %1 row, %2 column, %3 value, %4 status or code, %5 meaning.
// Every line about one row starts with rowPrefix and the row number, then a comma: the host puts the
// row's line in the file after the number.
inline constexpr char rowPrefix[] = "Rows: row ";
inline constexpr char rowRejected[] =
    "Rows: row %1, column \"%2\", value '%3': rejected by the writer with status %4 (%5)";
inline constexpr char rowErrorTable1[] =
    "Rows: row %1, column \"%2\", value '%3': would land in error table 1 (RDBMS error %4: %5)";
inline constexpr char rowMissingValue[] = "(missing)";
inline constexpr char rowsMore[] = "Rows: %1 more row(s) with problems are not listed";
inline constexpr char rowsLooked[] = "Rows: %1 row(s) of the source looked at, none would be rejected";
inline constexpr char rowsProblems[] =
    "Rows: of %1 row(s) looked at, %2 would be rejected by the writer and %3 would land in error table 1";

// ---- The machine.
inline constexpr char fastLoadNotFound[] =
    "Machine: FastLoad is not found at '%1'; set the writer's FastLoad path";
inline constexpr char fastLoadNotRunnable[] =
    "Machine: FastLoad at '%1' cannot be started: %2; make it executable or set the writer's FastLoad path";
inline constexpr char inmodNotFound[] =
    "Machine: the INMOD module is not found at '%1'; install it next to the host";
inline constexpr char shmTooSmall[] =
    "Machine: /dev/shm has %1 bytes free, the window needs %2 (memoryBufferSize %3 MiB); lower "
    "memoryBufferSize or free /dev/shm";
inline constexpr char shmUnknown[] = "Machine: the room in /dev/shm could not be read: %1";
inline constexpr char windowRefused[] = "Machine: the window cannot be sized: %1";

// ---- The look before a run starts FastLoad (level 2), and what a failed load left (level 2).
inline constexpr char lockedRunDrops[] =
    "table %1 was left locked by a load that did not finish; this script drops it and loads again from "
    "the first row; `--resume` would finish that load instead";
inline constexpr char lockedRunKeeps[] =
    "table %1 was left locked by a load that did not finish; this script keeps it, so FastLoad resumes it; "
    "`--restart` would drop it and load from the first row";
inline constexpr char resumeChosen[] =
    "table %1 was left locked by a load that did not finish; resuming it: the script runs without its DROP "
    "and CREATE statements, the records are sent again from the first and FastLoad keeps each row once";
inline constexpr char restartChosen[] =
    "table %1 was left locked by a load that did not finish; restarting: the table and both error tables "
    "are dropped, then the load starts from the first row";
inline constexpr char resumeNotPaused[] =
    "--resume: table %1 is not held by a paused load, so there is nothing to resume; nothing was changed "
    "(run without --resume to load)";
inline constexpr char restartNotLocked[] =
    "--restart: table %1 is not locked by a load that did not finish; nothing was changed (run without "
    "--restart to load)";
inline constexpr char lockUnknown[] =
    "%1: whether table %2 is locked could not be looked at (%3); nothing was changed";
inline constexpr char restartNeedsDefinition[] =
    "--restart: the definition of table %1 could not be read (%2), so it cannot be created again after the "
    "drop; nothing was changed";
inline constexpr char lookBeforeLoadFailed[] =
    "TeradataWriter: whether table %1 was left locked could not be looked at before loading: %2";
// Read by the host's summary: the same texts are in standins/host/loadmessages.h.
inline constexpr char tableLeftLocked[] = "TeradataWriter: table %1 is left locked by a load that did not finish";
inline constexpr char tableLeftUnchanged[] = "TeradataWriter: table %1 was left unchanged";

// A table name that is not sent in a request (%1 the name).
inline constexpr char notPlainName[] =
    "the name '%1' is not a plain Teradata name (letters, digits, _, $ and #, or a quoted name), so it is not "
    "sent";
inline constexpr char tableNameNotPlain[] =
    "Table: %1; the table was not looked at";

// ---- Reasons the database gives through ODBC.
inline constexpr char noOdbcDriver[] = "ODBC driver '%1': %2";

} // namespace PreflightText
