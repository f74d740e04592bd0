#include "sharedmemoryroom.h"

#include <cerrno>
#include <cstring>
#include <sys/statvfs.h>

namespace platform {

bool sharedMemoryRoom(uint64_t *bytes, std::string *error)
{
    struct statvfs fs {};
    if (statvfs("/dev/shm", &fs) != 0) {
        *error = std::string("/dev/shm: ") + std::strerror(errno);
        return true;
    }
    *bytes = uint64_t(fs.f_bavail) * uint64_t(fs.f_frsize);
    return false;
}

} // namespace platform
