#include "processliveness.h"

namespace platform {

// POSIX has no handle on a process that keeps its identity; the identity is asked each time.

bool ProcessWatch::watch(int64_t processId)
{
    stop();
    processId_ = processId;
    return processId <= 0 || !processIsAlive(processId);
}

bool ProcessWatch::isAlive() const
{
    return processIsAlive(processId_);
}

void ProcessWatch::stop()
{
    processId_ = 0;
}

} // namespace platform
