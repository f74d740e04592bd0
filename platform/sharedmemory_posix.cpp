#include "sharedmemory.h"
#include "objectname.h"
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {
// How long a section without a size may be one that its creator is making: far longer than the two
// system calls between making it and locking it.
constexpr int kSectionBeingMadeSeconds = 60;
} // namespace

SharedMemorySection::~SharedMemorySection()
{
    unmap();
    closeHandle();
}

bool SharedMemorySection::create(const std::string &name, uint32_t size, std::string *reason)
{
    const auto fail = [reason](int error) {
        if (reason)
            *reason = std::strerror(error);
        return true;
    };
    if (hasHandle() || size == 0)
        return fail(EINVAL);
    const std::string posixName = posixObjectName(name);
    const int fd = ::shm_open(posixName.c_str(), O_RDWR | O_CREAT | O_EXCL, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return fail(errno);
    // Held until the handle is closed (also by the kernel when the process dies): the mark of a living
    // creator that staleSharedMemoryNames looks for. Taken before the section has a size, so that a
    // section with a size that nobody locks has lost its creator; a scan that holds the lock for its look
    // gives it back at once, hence the wait. The descriptor is close-on-exec, so no child holds it.
    int locked;
    while ((locked = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (locked != 0) {
        const int error = errno;
        ::shm_unlink(posixName.c_str());
        ::close(fd);
        return fail(error);
    }
    // ftruncate extends the new object with zero bytes, as a fresh page-file section is zero-filled;
    // posix_fallocate then reserves its pages, so that no write into the mapping can fail later.
    int error = 0;
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0)
        error = errno;
    else
        error = ::posix_fallocate(fd, 0, static_cast<off_t>(size));
    if (error != 0) {
        ::shm_unlink(posixName.c_str());
        ::close(fd);
        return fail(error);
    }
    handle_ = fd;
    size_ = size;
    removeName_ = posixName;
    return false;
}

bool SharedMemorySection::open(const std::string &name, uint32_t size)
{
    if (hasHandle() || size == 0)
        return true;
    const int fd = ::shm_open(posixObjectName(name).c_str(), O_RDWR, 0);
    if (fd < 0)
        return true;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(size)) {
        ::close(fd);
        return true;
    }
    handle_ = fd;
    size_ = size;
    removeName_.clear();
    return false;
}

bool SharedMemorySection::map()
{
    if (!hasHandle() || base_)
        return true;
    void *view = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED, static_cast<int>(handle_), 0);
    if (view == MAP_FAILED)
        return true;
    base_ = static_cast<uint8_t *>(view);
    return false;
}

void SharedMemorySection::unmap()
{
    if (!base_)
        return;
    ::munmap(base_, size_);
    base_ = nullptr;
}

void SharedMemorySection::closeHandle()
{
    if (!hasHandle())
        return;
    // The name goes while the creator's lock still holds it: no scan can take it for a leftover.
    if (!removeName_.empty()) {
        ::shm_unlink(removeName_.c_str());
        removeName_.clear();
    }
    ::close(static_cast<int>(handle_));
    handle_ = kNoHandle;
}

std::vector<std::string> staleSharedMemoryNames(const std::string &prefix, int minAgeSeconds)
{
    std::vector<std::string> stale;
    DIR *dir = ::opendir("/dev/shm");
    if (!dir)
        return stale;
    const time_t now = ::time(nullptr);
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const int fd = ::shm_open(("/" + name).c_str(), O_RDWR | O_CLOEXEC, 0);
        if (fd < 0)
            continue;
        struct stat st {};
        const bool old = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()
            && now - st.st_mtime >= minAgeSeconds;
        // Unlocked: its creator has gone, unless the section has no size yet, when a creator may be just
        // between making it and locking it (it waits for this look to end); only an old one is stale then.
        // The look's lock is a shared one: looks of other processes at the same moment share it, so that
        // none takes another's look for a living creator.
        if (old && ::flock(fd, LOCK_SH | LOCK_NB) == 0 && ::fstat(fd, &st) == 0
            && (st.st_size > 0 || now - st.st_mtime >= kSectionBeingMadeSeconds))
            stale.push_back(name);
        ::close(fd);   // also drops the lock just taken
    }
    ::closedir(dir);
    return stale;
}

void removeSharedMemoryName(const std::string &name)
{
    ::shm_unlink(posixObjectName(name).c_str());
}

} // namespace platform
