// Child processes for the tests, one form for POSIX and Windows: a test starts its own program again in
// a named role (a function registered with OMBRIX_CHILD_ROLE), so the child runs a fresh process image
// exactly as a second program would (no fork: Windows has none, and a forked child inherits the test's
// state). Start, kill, wait and the exit status go through ChildProcess.
//
// The test program's main() calls runChildRole() first; when the command line names a role, the role
// runs instead of the tests and its return value is the process's exit code.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// The exit status wait() reports for a child ended by kill() (128 + SIGKILL, as a POSIX shell says).
inline constexpr int kKilledExitStatus = 137;
// The exit status wait() reports when the child could not be waited for.
inline constexpr int kWaitFailed = -1;

using ChildRole = int (*)(const std::vector<std::string> &args);

struct ChildRoleRegistration
{
    ChildRoleRegistration(const char *name, ChildRole role);
};

// Defines the role `name`: int body(const std::vector<std::string> &args).
#define OMBRIX_CHILD_ROLE(name)                                                                         \
    static int ombrixChildRole_##name(const std::vector<std::string> &args);                           \
    static const ::testsupport::ChildRoleRegistration ombrixChildRoleRegistration_##name(              \
        #name, &ombrixChildRole_##name);                                                                \
    static int ombrixChildRole_##name([[maybe_unused]] const std::vector<std::string> &args)

// True when argv[1] names a child role; the role has then run and *exitCode holds its result.
bool runChildRole(int argc, char **argv, int *exitCode);

// The file of the running program.
std::string selfExecutable();

// Ends the running process at once, as a kill from outside would (no clean-up, no atexit handlers).
[[noreturn]] void killThisProcess();

class ChildProcess
{
public:
    ChildProcess() = default;
    ~ChildProcess();   // a child still running is killed and waited for
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    // Starts this test program in `role` with `args`. True on failure.
    [[nodiscard]] bool startRole(const std::string &role, const std::vector<std::string> &args = {});
    // Starts `program` with `args`. True on failure.
    [[nodiscard]] bool start(const std::string &program, const std::vector<std::string> &args);

    bool isRunning() const { return handle_ != 0; }
    int64_t processId() const { return processId_; }
    // Ends the child at once (SIGKILL; TerminateProcess); wait() then reports kKilledExitStatus.
    void kill();
    // Forgets the child without ending it or waiting for it (it outlives this object).
    void detach();
    // Waits for the child to end and returns its exit code (a POSIX child ended by a signal: 128 + the
    // signal's number). kWaitFailed when nothing was started.
    int wait();

private:
    intptr_t handle_ = 0;   // pid (POSIX) or process HANDLE (Windows); 0: none
    int64_t processId_ = 0;
};

} // namespace testsupport
