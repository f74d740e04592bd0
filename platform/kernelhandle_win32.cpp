#include "kernelhandle_win32.h"
#include <windows.h>

namespace platform {

bool takeWin32Handle(void *made, bool exclusive, void *&handle)
{
    if (!made)
        return true;
    if (exclusive && GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(static_cast<HANDLE>(made));
        return true;
    }
    handle = made;
    return false;
}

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

void closeWin32Handle(void *&handle)
{
    if (!handle)
        return;
    CloseHandle(static_cast<HANDLE>(handle));
    handle = nullptr;
}

} // namespace platform
