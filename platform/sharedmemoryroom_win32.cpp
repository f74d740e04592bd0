#include "sharedmemoryroom.h"

#include <windows.h>

namespace platform {

bool sharedMemoryRoom(uint64_t *bytes, std::string *error)
{
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status)) {
        *error = "GlobalMemoryStatusEx failed with error " + std::to_string(GetLastError());
        return true;
    }
    *bytes = status.ullAvailPageFile;
    return false;
}

} // namespace platform
