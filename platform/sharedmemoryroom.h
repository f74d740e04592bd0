// How many bytes a new named shared-memory section can still take: on Linux the free room of the tmpfs
// behind /dev/shm, on Windows the commit room left (physical memory plus page file).
#pragma once
#include <cstdint>
#include <string>

namespace platform {

// True on failure, with the system's reason in *error.
[[nodiscard]] bool sharedMemoryRoom(uint64_t *bytes, std::string *error);

} // namespace platform
