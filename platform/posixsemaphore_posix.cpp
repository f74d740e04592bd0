#include "posixsemaphore_posix.h"
#include "objectname.h"
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

namespace platform {

sem_t *openPosixSemaphore(const std::string &name, bool create, unsigned initial, std::string *removeName)
{
    const std::string posixName = posixObjectName(name);
    sem_t *sem = create ? ::sem_open(posixName.c_str(), O_CREAT | O_EXCL, S_IRUSR | S_IWUSR, initial)
                        : ::sem_open(posixName.c_str(), 0);
    if (sem == SEM_FAILED)
        return nullptr;
    *removeName = create ? posixName : std::string();
    return sem;
}

void closePosixSemaphore(void *&handle, std::string &removeName)
{
    if (!handle)
        return;
    ::sem_close(static_cast<sem_t *>(handle));
    handle = nullptr;
    if (!removeName.empty()) {
        ::sem_unlink(removeName.c_str());
        removeName.clear();
    }
}

WaitResult waitOnPosixSemaphore(sem_t *sem, int32_t timeoutMs)
{
    if (!sem)
        return WaitResult::Failed;
    if (timeoutMs < 0) {
        while (::sem_wait(sem) != 0) {
            if (errno != EINTR)
                return WaitResult::Failed;
        }
        return WaitResult::Signalled;
    }
    // A unit that is already there is taken without computing a deadline.
    if (::sem_trywait(sem) == 0)
        return WaitResult::Signalled;
    if (timeoutMs == 0)
        return errno == EAGAIN ? WaitResult::TimedOut : WaitResult::Failed;
    timespec deadline{};
    ::clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += timeoutMs / 1000;
    deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    while (::sem_clockwait(sem, CLOCK_MONOTONIC, &deadline) != 0) {
        if (errno == ETIMEDOUT)
            return WaitResult::TimedOut;
        if (errno != EINTR)
            return WaitResult::Failed;
    }
    return WaitResult::Signalled;
}

} // namespace platform
