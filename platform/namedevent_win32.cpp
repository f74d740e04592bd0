#include "namedevent.h"
#include "handlewait_win32.h"
#include <windows.h>

namespace platform {

bool NamedEvent::create(const std::string &name)
{
    if (isOpen())
        return true;
    HANDLE h = CreateEventA(nullptr, FALSE, FALSE, name.c_str());
    if (!h)
        return true;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(h);
        return true;
    }
    handle_ = h;
    return false;
}

bool NamedEvent::open(const std::string &name)
{
    if (isOpen())
        return true;
    HANDLE h = OpenEventA(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, name.c_str());
    if (!h)
        return true;
    handle_ = h;
    return false;
}

bool NamedEvent::set()
{
    return !handle_ || !SetEvent(static_cast<HANDLE>(handle_));
}

WaitResult NamedEvent::wait(int32_t timeoutMs)
{
    return waitOnWin32Handle(handle_, timeoutMs);
}

void NamedEvent::close()
{
    if (!handle_)
        return;
    CloseHandle(static_cast<HANDLE>(handle_));
    handle_ = nullptr;
}

} // namespace platform
