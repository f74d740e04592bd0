#include "namedevent.h"
#include "posixsemaphore_posix.h"

namespace platform {

bool NamedEvent::create(const std::string &name)
{
    if (isOpen())
        return true;
    handle_ = openPosixSemaphore(name, true, 0U, &removeName_);
    return !handle_;
}

bool NamedEvent::open(const std::string &name)
{
    if (isOpen())
        return true;
    handle_ = openPosixSemaphore(name, false, 0U, &removeName_);
    return !handle_;
}

bool NamedEvent::set()
{
    auto *sem = static_cast<sem_t *>(handle_);
    if (!sem)
        return true;
    int value = 0;
    if (::sem_getvalue(sem, &value) != 0)
        return true;
    if (value > 0)
        return false;   // already signalled
    return ::sem_post(sem) != 0;
}

WaitResult NamedEvent::wait(int32_t timeoutMs)
{
    return waitOnPosixSemaphore(static_cast<sem_t *>(handle_), timeoutMs);
}

void NamedEvent::close()
{
    closePosixSemaphore(handle_, removeName_);
}

} // namespace platform
