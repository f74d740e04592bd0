#include "threadexit.h"
#include <chrono>
#include <string>
#include <thread>
#include <unistd.h>
#if defined(__linux__)
#include <sys/syscall.h>
#endif

namespace platform {

int64_t currentThreadTask()
{
#if defined(__linux__)
    return int64_t(::syscall(SYS_gettid));
#else
    return 0;
#endif
}

void waitForThreadGone(int64_t task, int timeoutMs)
{
    if (task <= 0)
        return;
    const std::string path = "/proc/self/task/" + std::to_string(task);
    for (int waited = 0; waited < timeoutMs && ::access(path.c_str(), F_OK) == 0; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

} // namespace platform
