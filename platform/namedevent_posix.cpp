#include "namedevent.h"
#include "objectname.h"
#include "semaphorewait_posix.h"
#include <fcntl.h>
#include <semaphore.h>
#include <sys/stat.h>

namespace platform {

bool NamedEvent::create(const std::string &name)
{
    if (isOpen())
        return true;
    const std::string posixName = posixObjectName(name);
    sem_t *sem = ::sem_open(posixName.c_str(), O_CREAT | O_EXCL, S_IRUSR | S_IWUSR, 0U);
    if (sem == SEM_FAILED)
        return true;
    handle_ = sem;
    removeName_ = posixName;
    return false;
}

bool NamedEvent::open(const std::string &name)
{
    if (isOpen())
        return true;
    sem_t *sem = ::sem_open(posixObjectName(name).c_str(), 0);
    if (sem == SEM_FAILED)
        return true;
    handle_ = sem;
    removeName_.clear();
    return false;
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
    if (!handle_)
        return;
    ::sem_close(static_cast<sem_t *>(handle_));
    handle_ = nullptr;
    if (!removeName_.empty()) {
        ::sem_unlink(removeName_.c_str());
        removeName_.clear();
    }
}

} // namespace platform
