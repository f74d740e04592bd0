#include "outputpath.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

OutputPathLook lookAtOutputPath(const std::string &path)
{
    OutputPathLook look;
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno != ENOENT && errno != ENOTDIR)
            look.errorCode = errno;
        return look;
    }
    if (!S_ISLNK(st.st_mode)) {
        look.entry = PathEntry::Present;
        return look;
    }
    look.entry = st.st_uid == ::geteuid() ? PathEntry::OwnLink : PathEntry::ForeignLink;
    struct stat target{};
    look.dangling = ::stat(path.c_str(), &target) != 0;
    return look;
}

int createNewFile(const std::string &path, bool ownerOnly, int *errorCode)
{
    const mode_t mode = ownerOnly ? (S_IRUSR | S_IWUSR) : (S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH);
    int fd;
    do
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        *errorCode = errno;
    return fd;
}

int openForAppendNoFollow(const std::string &path, int *errorCode)
{
    int fd;
    do
        fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        *errorCode = errno;
    return fd;
}

void copyPermissions(int descriptor, const std::string &model)
{
    struct stat st{};
    if (::stat(model.c_str(), &st) == 0)
        (void)::fchmod(descriptor, st.st_mode & 07777);
}

bool flushToDisk(int descriptor, int *errorCode)
{
    int r;
    do
        r = ::fsync(descriptor);
    while (r != 0 && errno == EINTR);
    if (r == 0 || errno == EINVAL || errno == EROFS)
        return false;
    *errorCode = errno;
    return true;
}

bool replaceFile(const std::string &from, const std::string &to, int *errorCode)
{
    if (std::rename(from.c_str(), to.c_str()) == 0)
        return false;
    *errorCode = errno;
    return true;
}

std::string systemErrorText(int errorCode)
{
    return std::strerror(errorCode);
}

} // namespace platform
