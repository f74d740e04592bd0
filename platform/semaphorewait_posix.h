// Internal to the POSIX forms: the one timed wait on a POSIX semaphore that events and semaphores share.
#pragma once
#include "waitresult.h"
#include <semaphore.h>

namespace platform {

// Takes one unit of `sem`, waiting at most timeoutMs milliseconds (kWaitForever: no limit). The deadline
// is on CLOCK_MONOTONIC, so setting the wall clock neither shortens nor stretches a wait; a signal that
// interrupts the wait resumes it against the same deadline.
WaitResult waitOnPosixSemaphore(sem_t *sem, int32_t timeoutMs);

} // namespace platform
