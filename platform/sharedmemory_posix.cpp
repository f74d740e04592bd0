#include "sharedmemory.h"
#include "objectname.h"
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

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
    // ftruncate extends the new object with zero bytes, as a fresh page-file section is zero-filled;
    // posix_fallocate then reserves its pages, so that no write into the mapping can fail later.
    int error = 0;
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0)
        error = errno;
    else
        error = ::posix_fallocate(fd, 0, static_cast<off_t>(size));
    if (error != 0) {
        ::close(fd);
        ::shm_unlink(posixName.c_str());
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
    ::close(static_cast<int>(handle_));
    handle_ = kNoHandle;
    if (!removeName_.empty()) {
        ::shm_unlink(removeName_.c_str());
        removeName_.clear();
    }
}

void removeSharedMemoryName(const std::string &name)
{
    ::shm_unlink(posixObjectName(name).c_str());
}

} // namespace platform
