// A table that a load which did not finish left locked: looked at before a run starts FastLoad, and
// after a failed load. The user's way out is the GlobalParameters::lockedLoadChoice of the run:
//   AsScripted  the script decides, and the run says so at level 2: a script that drops the target
//               loads again from the first row, one that keeps it lets FastLoad resume the paused load;
//   Resume      the script runs without its DROP TABLE, CREATE TABLE and DELETE statements, so that
//               FastLoad takes up the paused load (the records are sent again from the first; FastLoad
//               keeps each row once);
//   Resume/Restart on a table that is not locked: explained, nothing changed, the run fails.
//   Restart     the target and both error tables are dropped, the target created again (from the
//               script's own CREATE, else the CreateTable setting, else its stored definition), then the
//               load starts from the first row.
#pragma once
#include <QString>

class TeradataWriter;

// The writer's beforeFastLoad hook. True to fail the run with *errorMessage.
bool lookAtLockedTable(TeradataWriter &w, QString *script, QString *errorMessage);
// The writer's afterFailedLoad hook: logs at level 2 that the table is left locked, or that it was left
// unchanged because FastLoad never started or did not log on (a refused logon or an unreachable system:
// FastLoad ran no statement).
void tellWhatTheLoadLeft(TeradataWriter &w, bool fastLoadStarted, bool pausedSeen, const QString &fastLoadReason);

// The script without its DROP TABLE, CREATE TABLE (CT) and DELETE statements.
QString scriptForResume(const QString &script);
// The script with "DROP TABLE" of the three tables and `createText` after its LOGON statement.
QString scriptForRestart(const QString &script, const QStringList &tables, const QString &createText);
