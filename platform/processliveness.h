// Whether another process is still there: lets a process that waits for a partner (the INMOD module
// waiting for the writer of the window) stop waiting when the partner has gone, instead of forever.
#pragma once
#include <cstdint>

namespace platform {

// The identity of this process's parent; 0 when it cannot be told.
int64_t parentProcessId();

// False when no process `processId` exists any more (a zombie that has exited counts as gone where the
// system can tell). True when it runs or when the question cannot be answered (so a caller never gives
// up on a partner that may still be there).
bool processIsAlive(int64_t processId);

} // namespace platform
