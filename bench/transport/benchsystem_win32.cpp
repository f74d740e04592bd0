#include "benchsystem.h"
#include <windows.h>
#include <winternl.h>
#include <chrono>
#include <thread>

namespace benchsys {

int processorCount()
{
    return int(std::thread::hardware_concurrency());
}

const std::vector<int> &allowedProcessors()
{
    static const std::vector<int> allowed = [] {
        std::vector<int> cpus;
        DWORD_PTR process = 0, system = 0;
        if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) {
            for (int i = 0; i < int(sizeof(DWORD_PTR) * 8); ++i)
                if (process & (DWORD_PTR(1) << i))
                    cpus.push_back(i);
        }
        if (cpus.empty())
            for (int i = 0; i < processorCount(); ++i)
                cpus.push_back(i);
        return cpus;
    }();
    return allowed;
}

void pinThread(int cpu)
{
    DWORD_PTR process = 0, system = 0;
    if (cpu < 0) {
        if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system))
            SetThreadAffinityMask(GetCurrentThread(), process);
        return;
    }
    SetThreadAffinityMask(GetCurrentThread(), DWORD_PTR(1) << cpu);
}

// Per processor: (idle, total) time in 100 ns units. The kernel time that Windows reports includes the
// idle time. Empty when the system does not tell.
std::vector<std::pair<uint64_t, uint64_t>> cpuTimes()
{
    struct ProcessorTimes   // SYSTEM_PROCESSOR_PERFORMANCE_INFORMATION
    {
        LARGE_INTEGER idle, kernel, user, reserved1[2];
        ULONG reserved2;
    };
    std::vector<ProcessorTimes> raw(static_cast<size_t>(processorCount()));
    ULONG length = 0;
    const auto query = reinterpret_cast<NTSTATUS(NTAPI *)(SYSTEM_INFORMATION_CLASS, PVOID, ULONG, PULONG)>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation")));
    if (!query || query(SystemProcessorPerformanceInformation, raw.data(), ULONG(raw.size() * sizeof raw[0]),
                        &length) != 0)
        return {};
    std::vector<std::pair<uint64_t, uint64_t>> times;
    for (size_t i = 0; i < length / sizeof raw[0] && i < raw.size(); ++i)
        times.emplace_back(uint64_t(raw[i].idle.QuadPart),
                           uint64_t(raw[i].kernel.QuadPart) + uint64_t(raw[i].user.QuadPart));
    return times;
}

bool makePipe(Pipe *p)
{
    // Both ends inheritable: the reader process gets its end by the handle's number on its command line.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 1 << 16))
        return false;
    p->readEnd = reinterpret_cast<intptr_t>(readEnd);
    p->writeEnd = reinterpret_cast<intptr_t>(writeEnd);
    return true;
}

void closeEnd(intptr_t &end)
{
    if (end >= 0)
        CloseHandle(reinterpret_cast<HANDLE>(end));
    end = -1;
}

bool writeAll(intptr_t end, const void *data, size_t size)
{
    auto *p = static_cast<const char *>(data);
    while (size > 0) {
        DWORD n = 0;
        if (!WriteFile(reinterpret_cast<HANDLE>(end), p, DWORD(size), &n, nullptr) || n == 0)
            return false;
        p += n;
        size -= n;
    }
    return true;
}

long readSome(intptr_t end, void *data, size_t size)
{
    DWORD n = 0;
    if (ReadFile(reinterpret_cast<HANDLE>(end), data, DWORD(size), &n, nullptr))
        return long(n);
    return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;   // every write end closed: end of file
}

namespace {

// One argument as the C runtime splits the command line again (quotes, backslashes before a quote).
void appendQuoted(std::string &line, const std::string &arg)
{
    line += '"';
    size_t backslashes = 0;
    for (const char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        line.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, '\\');
    line += '"';
}

} // namespace

intptr_t startSelf(const std::vector<std::string> &arguments)
{
    char self[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameA(nullptr, self, sizeof self);
    if (n == 0 || n >= sizeof self)
        return -1;
    std::string line;
    appendQuoted(line, self);
    for (const std::string &a : arguments) {
        line += ' ';
        appendQuoted(line, a);
    }
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessA(self, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info))
        return -1;
    CloseHandle(info.hThread);
    return reinterpret_cast<intptr_t>(info.hProcess);
}

int waitChild(intptr_t child)
{
    const HANDLE process = reinterpret_cast<HANDLE>(child);
    DWORD code = 0;
    const bool ok =
        WaitForSingleObject(process, INFINITE) == WAIT_OBJECT_0 && GetExitCodeProcess(process, &code);
    CloseHandle(process);
    return ok ? int(code) : -1;
}

} // namespace benchsys
