// Unique names and /dev/shm inspection for the window tests (tests run in parallel with each other).
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

// A random identifier no other test process uses at the same time.
inline uint64_t uniqueRandomId()
{
    static std::atomic<uint32_t> counter{0};
    const auto now = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
    return (uint64_t(::getpid()) << 40) ^ (now & 0xFFFFFFFFFFull) ^ (uint64_t(++counter) << 32);
}

// Entries of /dev/shm that belong to the window W: the section itself and the four semaphores
// ("sem." + the POSIX names of its events and lock semaphores).
inline std::vector<std::string> shmEntriesOf(const std::string &window)
{
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator("/dev/shm", ec)) {
        const std::string name = entry.path().filename().string();
        if (name == window || name.find(window + "_Event") != std::string::npos ||
            name.find(window + "_Mut") != std::string::npos)
            found.push_back(name);
    }
    return found;
}
