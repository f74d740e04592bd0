#include "namedsemaphore.h"
#include "handlewait_win32.h"
#include <windows.h>

namespace platform {

bool NamedSemaphore::create(const std::string &name, int32_t initial, int32_t maximum)
{
    if (isOpen() || initial < 0 || maximum < 1 || initial > maximum)
        return true;
    HANDLE h = CreateSemaphoreA(nullptr, initial, maximum, name.c_str());
    if (!h)
        return true;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(h);
        return true;
    }
    handle_ = h;
    maximum_ = maximum;
    return false;
}

bool NamedSemaphore::open(const std::string &name, int32_t maximum)
{
    if (isOpen() || maximum < 1)
        return true;
    HANDLE h = OpenSemaphoreA(SEMAPHORE_MODIFY_STATE | SYNCHRONIZE, FALSE, name.c_str());
    if (!h)
        return true;
    handle_ = h;
    maximum_ = maximum;
    return false;
}

bool NamedSemaphore::release()
{
    return !handle_ || !ReleaseSemaphore(static_cast<HANDLE>(handle_), 1, nullptr);
}

WaitResult NamedSemaphore::wait(int32_t timeoutMs)
{
    return waitOnWin32Handle(handle_, timeoutMs);
}

void NamedSemaphore::close()
{
    if (!handle_)
        return;
    CloseHandle(static_cast<HANDLE>(handle_));
    handle_ = nullptr;
}

} // namespace platform
