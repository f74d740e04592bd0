#include "childprocess.h"
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

#if defined(_WIN32)
#include <windows.h>
#else
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char **environ;
#endif

namespace testsupport {

namespace {

constexpr char kRoleOption[] = "--ombrix-child-role=";

std::map<std::string, ChildRole> &roles()
{
    static std::map<std::string, ChildRole> r;
    return r;
}

#if defined(_WIN32)
// One argument as CommandLineToArgvW and the C runtime split it again: quoted, with the backslashes
// before a quote (and before the closing quote) doubled and the quote itself escaped.
void appendQuoted(std::string &line, const std::string &arg)
{
    line += '"';
    size_t backslashes = 0;
    for (const char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"')
            line.append(backslashes * 2 + 1, '\\');
        else
            line.append(backslashes, '\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, '\\');
    line += '"';
}
#endif

} // namespace

ChildRoleRegistration::ChildRoleRegistration(const char *name, ChildRole role)
{
    roles()[name] = role;
}

bool runChildRole(int argc, char **argv, int *exitCode)
{
    if (argc < 2 || std::strncmp(argv[1], kRoleOption, sizeof kRoleOption - 1) != 0)
        return false;
    const auto role = roles().find(argv[1] + sizeof kRoleOption - 1);
    if (role == roles().end()) {
        *exitCode = 125;
        return true;
    }
    *exitCode = role->second(std::vector<std::string>(argv + 2, argv + argc));
    return true;
}

std::string selfExecutable()
{
#if defined(_WIN32)
    char path[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    return std::string(path, n);
#else
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path);
    return n > 0 ? std::string(path, size_t(n)) : std::string();
#endif
}

ChildProcess::~ChildProcess()
{
    if (isRunning()) {
        kill();
        wait();
    }
}

bool ChildProcess::startRole(const std::string &role, const std::vector<std::string> &args)
{
    std::vector<std::string> all{kRoleOption + role};
    all.insert(all.end(), args.begin(), args.end());
    return start(selfExecutable(), all);
}

bool ChildProcess::start(const std::string &program, const std::vector<std::string> &args)
{
    if (isRunning())
        return true;
#if defined(_WIN32)
    std::string line;
    appendQuoted(line, program);
    for (const std::string &a : args) {
        line += ' ';
        appendQuoted(line, a);
    }
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &info))
        return true;
    CloseHandle(info.hThread);
    handle_ = reinterpret_cast<intptr_t>(info.hProcess);
    processId_ = int64_t(info.dwProcessId);
    return false;
#else
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return true;
    handle_ = pid;
    processId_ = pid;
    return false;
#endif
}

void ChildProcess::kill()
{
    if (!isRunning())
        return;
#if defined(_WIN32)
    TerminateProcess(reinterpret_cast<HANDLE>(handle_), kKilledExitStatus);
#else
    ::kill(pid_t(handle_), SIGKILL);
#endif
}

void ChildProcess::detach()
{
#if defined(_WIN32)
    if (isRunning())
        CloseHandle(reinterpret_cast<HANDLE>(handle_));
#endif
    handle_ = 0;
}

void killThisProcess()
{
#if defined(_WIN32)
    TerminateProcess(GetCurrentProcess(), kKilledExitStatus);
#else
    ::raise(SIGKILL);
#endif
    std::abort();   // not reached
}

int ChildProcess::wait()
{
    if (!isRunning())
        return kWaitFailed;
#if defined(_WIN32)
    const HANDLE h = reinterpret_cast<HANDLE>(handle_);
    DWORD code = 0;
    const bool ok = WaitForSingleObject(h, INFINITE) == WAIT_OBJECT_0 && GetExitCodeProcess(h, &code);
    CloseHandle(h);
    handle_ = 0;
    return ok ? int(code) : kWaitFailed;
#else
    int status = 0;
    pid_t done = -1;
    do
        done = ::waitpid(pid_t(handle_), &status, 0);
    while (done < 0 && errno == EINTR);
    handle_ = 0;
    if (done < 0)
        return kWaitFailed;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
#endif
}

} // namespace testsupport
