// A named shared-memory section (Windows: a page-file-backed file mapping; POSIX: a shm_open object of
// the name posixObjectName(name)), and a view of it mapped whole with read/write access.
//
// The creator makes the name exclusively (it fails when the name exists) and for the current user only;
// a fresh section is zero-filled and its memory is reserved at creation (POSIX: posix_fallocate), so a
// full /dev/shm fails the creation instead of killing the process with SIGBUS at its first write. On
// POSIX the creator also removes the name again in closeHandle(), so a section never outlives the run
// that made it; processes that still have it mapped keep their view. removeSharedMemoryName() removes
// a name at once (a no-op on Windows, where a section vanishes with its last handle).
// Failures return true and leave the object as it was before the call (nothing half made).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

class SharedMemorySection
{
public:
    SharedMemorySection() = default;
    ~SharedMemorySection();   // unmaps and closes (removing the name when this object created it)
    SharedMemorySection(const SharedMemorySection &) = delete;
    SharedMemorySection &operator=(const SharedMemorySection &) = delete;

    // Creates the section `name` of `size` bytes. True on failure (name exists, no permission, no room),
    // with the system's reason in *reason when given.
    [[nodiscard]] bool create(const std::string &name, uint32_t size, std::string *reason = nullptr);
    // Opens the existing section `name`, which must hold at least `size` bytes. True on failure.
    [[nodiscard]] bool open(const std::string &name, uint32_t size);
    // Maps the whole section with full access. True on failure (no handle, or the kernel refused).
    [[nodiscard]] bool map();

    void unmap();        // forgets the view; nothing when none
    void closeHandle();  // closes the section handle (and removes the name when created here)

    bool hasHandle() const { return handle_ != kNoHandle; }
    uint8_t *base() const { return base_; }
    uint32_t size() const { return size_; }

private:
    static constexpr intptr_t kNoHandle = -1;
    intptr_t handle_ = kNoHandle;   // file descriptor (POSIX) or HANDLE (Windows)
    uint8_t *base_ = nullptr;
    uint32_t size_ = 0;
    std::string removeName_;        // POSIX name to remove at closeHandle; empty when not the creator
};

// The sections whose names begin with `prefix` that no living creator holds and that are at least
// minAgeSeconds old: what a process killed before its reader came left behind. POSIX: the creator
// holds an exclusive lock (flock) on its section for as long as it has it open, so a section nobody
// locks has lost its creator; the age keeps a section just being made out of reach. Names are those
// create() takes. Windows: none (a section vanishes with its last handle).
std::vector<std::string> staleSharedMemoryNames(const std::string &prefix, int minAgeSeconds);

// Removes the name of the section `name` (POSIX: shm_unlink); those who have it open keep it. Windows:
// nothing to do. Quietly does nothing when the name does not exist.
void removeSharedMemoryName(const std::string &name);

} // namespace platform
