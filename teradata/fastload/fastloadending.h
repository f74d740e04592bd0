// Judging how FastLoad ended, once it has exited: from its exit code, the way it exited, what its
// listing announced and the counts its notification exit reported. The same judgement holds for every
// load FastLoad runs; the caller turns it into its run's outcome.
#pragma once
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

// What is known of FastLoad once it has exited.
struct FastLoadFacts
{
    int exitCode = 0;
    bool crashed = false;               // ended by a signal
    bool paused = false;                // the listing said the load was paused
    bool applicationCompleted = false;  // END LOADING completed: the loaded rows are in the table
    int64_t highestReturnCode = 0;      // the highest of the listing's and the notification exit's
    bool recordsLeft = false;           // records (or the end command) FastLoad never took
};

enum class FastLoadEnding {
    Completed,                // exit 0 and return code 0
    CompletedWithErrorRows,   // return code 4: the load completed, rows went to the error tables
    CompletedWithErrors,      // return code 8 or more, but END LOADING completed: rows are in the table
    Failed,                   // exit code 8 or more, or a return code of 8 or more, or an unknown exit code
    Paused,                   // the script logged off before END LOADING: nothing was applied
    Crashed,                  // ended by a signal after the last record
    EndedEarly,               // exited before it took every record: the load is incomplete
    CrashedEarly,             // ended by a signal before it took every record
};

[[nodiscard]] FastLoadEnding judgeFastLoadEnding(const FastLoadFacts &facts);

// True for the endings after which FastLoad's loaded rows are in the table.
inline bool applicationCompleted(FastLoadEnding e)
{
    return e == FastLoadEnding::Completed || e == FastLoadEnding::CompletedWithErrorRows
        || e == FastLoadEnding::CompletedWithErrors;
}

// The rows FastLoad dropped as duplicates of other rows, from the eight counts its notification exit
// reported (read, skipped, rejected, sent, loaded, error table 1, error table 2, highest return code):
// the rows it sent less those loaded and those of both error tables; 0 when that is not positive.
int64_t duplicateRows(const std::array<int64_t, 8> &counts);

// True when FastLoad's leading reason says the database refused its logon (the user or the password).
bool isLogonRefusal(const QString &leadingReason);
// The failure message of a refused logon, led by the database's reason (level 1).
QString logonRefusedMessage(const QString &leadingReason, const QString &login, const QString &tdPID, int exitCode);
// FastLoad could not reach the Teradata system to log on (its leading reason a CLI error, and it said
// "Logon failed"): the failure message leads with that reason and names the TDPID.
bool isUnreachableSystem(const QString &leadingReason, const QStringList &outputTail);
QString unreachableSystemMessage(const QString &leadingReason, const QString &tdPID, int exitCode);

// True for the endings that fail the run.
inline bool failsTheRun(FastLoadEnding e)
{
    return e != FastLoadEnding::Completed && e != FastLoadEnding::CompletedWithErrorRows;
}

// The failure message of an ending that fails the run (level 1; FastLoad's reason lines follow it).
// tableName: the table loaded; sentRecords: the records committed to FastLoad; rowsInTable: the rows
// FastLoad reported loaded; reason: FastLoad's leading reason (FastLoadOutputTail::leadingReason).
QString fastLoadFailureMessage(FastLoadEnding ending, const FastLoadFacts &facts, const QString &tableName,
                               int64_t sentRecords, int64_t rowsInTable, const QString &reason);
