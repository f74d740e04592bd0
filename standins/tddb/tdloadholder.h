// Which process holds a running load. A load records the process of the `fastload` job that began it;
// other sessions tell a running load (that process still lives) from a paused one (it has ended, also
// when it was killed) by asking the system, so a crash never leaves a load that looks as if it ran.
#pragma once

#include <QString>

namespace tddb {

struct ProcessIdentity
{
    qint64 pid = 0;
    // When the process started, as the system tells it (empty where it cannot): together with the pid it
    // names one process, never a later one that got the same pid.
    QString started;
};

[[nodiscard]] ProcessIdentity thisProcess();
// True while the process runs. A pid of 0 is no process.
[[nodiscard]] bool processRuns(const ProcessIdentity &process);

} // namespace tddb
