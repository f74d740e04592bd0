#include "processliveness.h"
#include <windows.h>

namespace platform {

// The handle keeps the process object, and with it its identity, until stop().

bool ProcessWatch::watch(int64_t processId)
{
    stop();
    processId_ = processId;
    if (processId > 0)
        handle_ =
            OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(processId));
    return handle_ == nullptr;
}

bool ProcessWatch::isAlive() const
{
    if (!handle_)
        return processIsAlive(processId_);
    return WaitForSingleObject(static_cast<HANDLE>(handle_), 0) == WAIT_TIMEOUT;
}

void ProcessWatch::stop()
{
    if (handle_)
        CloseHandle(static_cast<HANDLE>(handle_));
    handle_ = nullptr;
    processId_ = 0;
}

} // namespace platform
