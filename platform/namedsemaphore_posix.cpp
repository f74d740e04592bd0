#include "namedsemaphore.h"
#include "objectname.h"
#include "semaphorewait_posix.h"
#include <fcntl.h>
#include <semaphore.h>
#include <sys/stat.h>

namespace platform {

bool NamedSemaphore::create(const std::string &name, int32_t initial, int32_t maximum)
{
    if (isOpen() || initial < 0 || maximum < 1 || initial > maximum)
        return true;
    const std::string posixName = posixObjectName(name);
    sem_t *sem = ::sem_open(posixName.c_str(), O_CREAT | O_EXCL, S_IRUSR | S_IWUSR,
                            static_cast<unsigned>(initial));
    if (sem == SEM_FAILED)
        return true;
    handle_ = sem;
    maximum_ = maximum;
    removeName_ = posixName;
    return false;
}

bool NamedSemaphore::open(const std::string &name, int32_t maximum)
{
    if (isOpen() || maximum < 1)
        return true;
    sem_t *sem = ::sem_open(posixObjectName(name).c_str(), 0);
    if (sem == SEM_FAILED)
        return true;
    handle_ = sem;
    maximum_ = maximum;
    removeName_.clear();
    return false;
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
