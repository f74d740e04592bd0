// A named counting semaphore with a maximum count.
//
// POSIX form: a POSIX named semaphore (posixObjectName(name)). POSIX has no maximum, so release() reads
// the value first and refuses (reports failure) when it has reached the maximum, as Windows refuses a
// release beyond it. That check and the post are two steps: releasers racing at the maximum can pass it
// by one each; the window's lock semaphores never come near their maximum (at most two lockers wait).
//
// The creator makes the name exclusively for the current user and removes it again in close().
#pragma once
#include "waitresult.h"
#include <cstdint>
#include <string>

namespace platform {

class NamedSemaphore
{
public:
    NamedSemaphore() = default;
    ~NamedSemaphore() { close(); }
    NamedSemaphore(const NamedSemaphore &) = delete;
    NamedSemaphore &operator=(const NamedSemaphore &) = delete;

    // True on failure (e.g. the name exists, or initial is outside 0..maximum).
    [[nodiscard]] bool create(const std::string &name, int32_t initial, int32_t maximum);
    [[nodiscard]] bool open(const std::string &name, int32_t maximum);   // true on failure
    bool isOpen() const { return handle_ != nullptr; }

    [[nodiscard]] bool release();        // adds one unit; true on failure (at the maximum, not open)
    WaitResult wait(int32_t timeoutMs);  // takes one unit; kWaitForever: no time limit
    void close();                        // closes (and removes the name when created here)

private:
    void *handle_ = nullptr;   // sem_t* (POSIX) or HANDLE (Windows)
    int32_t maximum_ = 0;
    std::string removeName_;
};

// Removes the name of the named event or semaphore `name` (both are POSIX named semaphores:
// sem_unlink); those who have it open keep it. Windows: nothing to do (a kernel object vanishes with its
// last handle). Quietly does nothing when the name does not exist.
void removeSemaphoreName(const std::string &name);

} // namespace platform
