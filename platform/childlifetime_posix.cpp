#include "childlifetime.h"
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace platform {

int64_t currentProcessId()
{
    return static_cast<int64_t>(::getpid());
}

void bindToParentLifetimeInChild(int64_t parentProcessId)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have died between fork and prctl; then no signal would ever come.
    if (static_cast<int64_t>(::getppid()) != parentProcessId)
        ::kill(::getpid(), SIGKILL);
}

void *createKillOnCloseJob()
{
    return nullptr;
}

void closeJob(void *) {}

bool assignProcessToJob(void *, int64_t)
{
    return true;
}

} // namespace platform
