// Outcome of a wait on a named kernel object (event or semaphore), shared by every service here.
#pragma once
#include <cstdint>

namespace platform {

// Time-out value that waits without a time limit.
inline constexpr int32_t kWaitForever = -1;

enum class WaitResult {
    Signalled,  // the object was signalled (event) or one unit was taken (semaphore)
    TimedOut,   // the time-out passed first; nothing was taken
    Failed,     // the object is not open or the kernel refused the wait
};

} // namespace platform
