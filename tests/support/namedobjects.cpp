#include "namedobjects.h"
#include "platform/childlifetime.h"
#include "platform/objectname.h"
#include <atomic>
#include <chrono>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace testsupport {

bool kernelObjectExists(const std::string &name)
{
#if defined(_WIN32)
    // Sections, events, semaphores and mutexes share one namespace: opening the name as a mutex fails
    // with "not found" only when nothing of that name exists (a type mismatch is another error).
    if (HANDLE h = OpenMutexA(SYNCHRONIZE, FALSE, name.c_str())) {
        CloseHandle(h);
        return true;
    }
    return GetLastError() != ERROR_FILE_NOT_FOUND;
#else
    const std::string entry = platform::posixObjectName(name).substr(1);
    struct stat st;
    return ::stat(("/dev/shm/" + entry).c_str(), &st) == 0 ||
           ::stat(("/dev/shm/sem." + entry).c_str(), &st) == 0;
#endif
}

std::vector<std::string> windowObjectNames(const std::string &window)
{
    std::vector<std::string> names{window};
    for (const char *counter : {"Global\\S_", "Global\\D_"})
        for (const char *suffix : {"_Event", "_Mut"})
            names.push_back(counter + window + suffix);
    return names;
}

std::vector<std::string> windowObjectsLeft(const std::string &window)
{
    std::vector<std::string> left;
    for (const std::string &name : windowObjectNames(window))
        if (kernelObjectExists(name))
            left.push_back(name);
    return left;
}

uint64_t uniqueRandomId()
{
    static std::atomic<uint32_t> counter{0};
    const auto now = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
    return (uint64_t(platform::currentProcessId()) << 40) ^ (now & 0xFFFFFFFFFFull) ^
           (uint64_t(++counter) << 32);
}

} // namespace testsupport
