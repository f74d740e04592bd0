// Binding a child process (FastLoad) to the host's lifetime, so that a host that dies or is killed
// never leaves a loader running that holds the window and the database's load tables.
//
// Windows: the host owns a job object that kills its processes when its last handle closes
// (createKillOnCloseJob); each child is assigned to it after it has started (assignProcessToJob).
// POSIX: there are no job objects. The child asks the kernel for SIGKILL when its parent goes away
// (prctl PR_SET_PDEATHSIG), which must happen in the child between fork and exec: call
// bindToParentLifetimeInChild from the process object's child modifier: bindChildOnStart does that for
// a process object that has one (Qt 6's QProcess: setChildProcessModifier), and nothing on Windows.
//
// Note that Linux sends the signal when the *thread* that started the child ends, not only when the
// host process ends: start the child from a thread that outlives it (the worker thread that also waits
// for the child's exit).
#pragma once
#include <cstdint>

namespace platform {

int64_t currentProcessId();

// In the child after fork, before exec; async-signal-safe. When the parent `parentProcessId` has already
// gone (the child was re-parented before the request took effect), the child kills itself at once.
void bindToParentLifetimeInChild(int64_t parentProcessId);

// A job object whose processes are killed when its last handle is closed; nullptr where there are no job
// objects (POSIX) or when it cannot be made. Release it with closeJob.
void *createKillOnCloseJob();
void closeJob(void *job);

// Adds the running process `processId` to `job`. True on failure; always true on POSIX (no job objects:
// the binding is made by bindToParentLifetimeInChild instead). Callers may ignore a refusal.
[[nodiscard]] bool assignProcessToJob(void *job, int64_t processId);

// Before `process` starts a child: on POSIX, makes the child bind itself to this process's lifetime
// (bindToParentLifetimeInChild through the object's setChildProcessModifier); on Windows nothing, since
// the child is assigned to the job object once it runs. `Process` is the caller's process class (no Qt
// here; on Windows it needs no such member).
template <class Process>
void bindChildOnStart(Process &process)
{
#if defined(_WIN32)
    (void)process;
#else
    const int64_t host = currentProcessId();
    process.setChildProcessModifier([host] { bindToParentLifetimeInChild(host); });
#endif
}

} // namespace platform
