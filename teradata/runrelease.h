// The end of a TeradataWriter run from the host's side: wakeAll() (abort or wake-up) and close()
// (normal end, also after failures), and what both release.
#pragma once

class TeradataWriter;

// What close() does after its log line and the base operation: wakeAll(), clears the run's column
// tables, releases the window and FastLoad's process (ending FastLoad if it still runs). Safe in every
// state and more than once; the destructor uses it to release a run that was never closed.
void releaseRunObjects(TeradataWriter &w);

// Once FastLoad's process has ended, a wait for a counter's lock that FastLoad held can never end: from
// then on such waits give up (the worker then fails the run). Takes windowLock; FastLoad's output
// reader calls it when it sees the process end, wakeAll() when it stops the run.
void abandonCounterLockWaits(TeradataWriter &w);
