#include "handlewait_win32.h"
#include <windows.h>

namespace platform {

WaitResult waitOnWin32Handle(void *handle, int32_t timeoutMs)
{
    if (!handle)
        return WaitResult::Failed;
    const DWORD limit = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
    switch (WaitForSingleObject(static_cast<HANDLE>(handle), limit)) {
    case WAIT_OBJECT_0:
        return WaitResult::Signalled;
    case WAIT_TIMEOUT:
        return WaitResult::TimedOut;
    default:
        return WaitResult::Failed;
    }
}

} // namespace platform
