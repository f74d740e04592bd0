#include "processliveness.h"
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace platform {

int64_t parentProcessId()
{
    return static_cast<int64_t>(::getppid());
}

bool processIsAlive(int64_t processId)
{
    if (processId <= 0)
        return true;
    if (::kill(static_cast<pid_t>(processId), 0) != 0 && errno == ESRCH)
        return false;
    // An exited process that nobody has reaped yet still answers kill(); its state in /proc tells.
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%lld/stat", static_cast<long long>(processId));
    std::FILE *f = std::fopen(path, "r");
    if (!f)
        return true;
    char buf[512];
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = 0;
    // "pid (comm) S ...": the state follows the last ')'.
    const char *p = nullptr;
    for (size_t i = 0; i < n; ++i)
        if (buf[i] == ')')
            p = buf + i;
    if (!p || p[1] != ' ')
        return true;
    return p[2] != 'Z' && p[2] != 'X';
}

} // namespace platform
