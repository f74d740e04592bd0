#include "namedevent.h"
#include "kernelhandle_win32.h"
#include <windows.h>

namespace platform {

bool NamedEvent::create(const std::string &name)
{
    return isOpen() || takeWin32Handle(CreateEventA(nullptr, FALSE, FALSE, name.c_str()), true, handle_);
}

bool NamedEvent::open(const std::string &name)
{
    return isOpen() ||
           takeWin32Handle(OpenEventA(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, name.c_str()), false, handle_);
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
    closeWin32Handle(handle_);
}

} // namespace platform
