#include "namedsemaphore.h"
#include "objectname.h"
#include "posixsemaphore_posix.h"

namespace platform {

bool NamedSemaphore::create(const std::string &name, int32_t initial, int32_t maximum)
{
    if (isOpen() || initial < 0 || maximum < 1 || initial > maximum)
        return true;
    handle_ = openPosixSemaphore(name, true, static_cast<unsigned>(initial), &removeName_);
    maximum_ = maximum;
    return !handle_;
}

bool NamedSemaphore::open(const std::string &name, int32_t maximum)
{
    if (isOpen() || maximum < 1)
        return true;
    handle_ = openPosixSemaphore(name, false, 0U, &removeName_);
    maximum_ = maximum;
    return !handle_;
}

bool NamedSemaphore::release()
{
    auto *sem = static_cast<sem_t *>(handle_);
    if (!sem)
        return true;
    int value = 0;
    if (::sem_getvalue(sem, &value) != 0 || value >= maximum_)
        return true;
    return ::sem_post(sem) != 0;
}

WaitResult NamedSemaphore::wait(int32_t timeoutMs)
{
    return waitOnPosixSemaphore(static_cast<sem_t *>(handle_), timeoutMs);
}

void NamedSemaphore::close()
{
    closePosixSemaphore(handle_, removeName_);
}

void removeSemaphoreName(const std::string &name)
{
    ::sem_unlink(posixObjectName(name).c_str());
}

} // namespace platform
