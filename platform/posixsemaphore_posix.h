// Internal to the POSIX forms: the POSIX named semaphore under both NamedEvent and NamedSemaphore.
#pragma once
#include "waitresult.h"
#include <semaphore.h>
#include <string>

namespace platform {

// Creates (exclusively, mode 0600, with `initial` units) or opens the semaphore of the kernel object
// `name` (posixObjectName). On creation *removeName receives the POSIX name, for closePosixSemaphore to
// remove; on opening it is cleared. Null on failure.
sem_t *openPosixSemaphore(const std::string &name, bool create, unsigned initial, std::string *removeName);
// Closes *handle (when set) and removes removeName (when not empty); clears both.
void closePosixSemaphore(void *&handle, std::string &removeName);

// Takes one unit of `sem`, waiting at most timeoutMs milliseconds (kWaitForever: no limit). The deadline
// is on CLOCK_MONOTONIC, so setting the wall clock neither shortens nor stretches a wait; a signal that
// interrupts the wait resumes it against the same deadline.
WaitResult waitOnPosixSemaphore(sem_t *sem, int32_t timeoutMs);

} // namespace platform
