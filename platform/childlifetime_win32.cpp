#include "childlifetime.h"
#include <windows.h>

namespace platform {

int64_t currentProcessId()
{
    return static_cast<int64_t>(GetCurrentProcessId());
}

void bindToParentLifetimeInChild(int64_t)
{
    // Windows binds children through the host's job object instead (assignProcessToJob).
}

void *createKillOnCloseJob()
{
    HANDLE job = CreateJobObjectA(nullptr, nullptr);
    if (!job)
        return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        CloseHandle(job);
        return nullptr;
    }
    return job;
}

void closeJob(void *job)
{
    if (job)
        CloseHandle(static_cast<HANDLE>(job));
}

bool assignProcessToJob(void *job, int64_t processId)
{
    if (!job)
        return true;
    HANDLE process = OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, static_cast<DWORD>(processId));
    if (!process)
        return true;
    const BOOL assigned = AssignProcessToJobObject(static_cast<HANDLE>(job), process);
    CloseHandle(process);
    return !assigned;
}

} // namespace platform
