#include "processliveness.h"
#include <windows.h>
#include <tlhelp32.h>

namespace platform {

int64_t parentProcessId()
{
    const DWORD self = GetCurrentProcessId();
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE)
        return 0;
    PROCESSENTRY32 entry;
    entry.dwSize = sizeof entry;
    int64_t parent = 0;
    for (BOOL ok = Process32First(snap, &entry); ok; ok = Process32Next(snap, &entry)) {
        if (entry.th32ProcessID == self) {
            parent = static_cast<int64_t>(entry.th32ParentProcessID);
            break;
        }
    }
    CloseHandle(snap);
    return parent;
}

bool processIsAlive(int64_t processId)
{
    if (processId <= 0)
        return true;
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(processId));
    if (!h)
        return GetLastError() != ERROR_INVALID_PARAMETER; // no such process
    DWORD code = 0;
    const BOOL ok = GetExitCodeProcess(h, &code);
    CloseHandle(h);
    return !ok || code == STILL_ACTIVE;
}

} // namespace platform
