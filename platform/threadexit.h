// Waiting for a thread to be wholly gone. A thread that its library starts detached (Qt's threads) has
// returned from its work before it has run its own exit, which frees what it keeps for itself (the
// library's thread data, the C library's per-thread buffers); a process that ends in between ends with
// that memory still held by a thread on its way out, which a leak check at exit takes for a leak.
#pragma once
#include <cstdint>

namespace platform {

// The calling thread's identity for waitForThreadGone(); 0 where the system cannot name it.
int64_t currentThreadTask();

// Waits until the thread `task` (from currentThreadTask() in that thread) has ended, at most timeoutMs.
// Linux: until its task has left /proc/self/task. Elsewhere (Windows waits for the thread's end itself)
// and for task 0: returns at once.
void waitForThreadGone(int64_t task, int timeoutMs);

} // namespace platform
