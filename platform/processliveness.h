// Whether another process is still there: lets a process that waits for a partner (the INMOD module
// waiting for the writer of the window) stop waiting when the partner has gone, instead of forever.
#pragma once
#include <cstdint>

namespace platform {

// The identity of this process's parent; 0 when it cannot be told.
int64_t parentProcessId();

// False when no process `processId` exists any more (a zombie that has exited counts as gone where the
// system can tell). True when it runs or when the question cannot be answered (so a caller never gives
// up on a partner that may still be there).
bool processIsAlive(int64_t processId);

// One process watched for as long as this object lives. On Windows it holds a handle on the process, so
// the process's identity cannot pass to a new process after it has ended (Windows reuses identities
// soon); processIsAlive() on a bare identity could then take an unrelated process for the partner.
// POSIX: the identity alone, asked with processIsAlive() (a parent that ends also changes the
// child's parentProcessId(), which callers check as well).
class ProcessWatch
{
public:
    ProcessWatch() = default;
    ~ProcessWatch() { stop(); }
    ProcessWatch(const ProcessWatch &) = delete;
    ProcessWatch &operator=(const ProcessWatch &) = delete;

    // Starts watching `processId` (stopping any earlier watch). True when it cannot be watched (no such
    // process, no access); isAlive() then answers as processIsAlive() does.
    bool watch(int64_t processId);
    // False once the watched process has ended; true while it runs or when nothing is watched.
    bool isAlive() const;
    void stop();

private:
    int64_t processId_ = 0;
    [[maybe_unused]] void *handle_ = nullptr;   // Windows: the process handle; unused on POSIX
};

} // namespace platform
