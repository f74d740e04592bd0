#include "namedsemaphore.h"
#include "kernelhandle_win32.h"
#include <windows.h>

namespace platform {

bool NamedSemaphore::create(const std::string &name, int32_t initial, int32_t maximum)
{
    if (isOpen() || initial < 0 || maximum < 1 || initial > maximum ||
        takeWin32Handle(CreateSemaphoreA(nullptr, initial, maximum, name.c_str()), true, handle_))
        return true;
    maximum_ = maximum;
    return false;
}

bool NamedSemaphore::open(const std::string &name, int32_t maximum)
{
    if (isOpen() || maximum < 1 ||
        takeWin32Handle(OpenSemaphoreA(SEMAPHORE_MODIFY_STATE | SYNCHRONIZE, FALSE, name.c_str()), false,
                        handle_))
        return true;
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
    closeWin32Handle(handle_);
}

void removeSemaphoreName(const std::string &)
{
    // Windows kernel objects vanish with their last handle; there is no name to remove.
}

} // namespace platform
