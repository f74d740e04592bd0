#include "outputpath.h"
#include "widetext_win32.h"

#include <windows.h>
#include <aclapi.h>
#include <fcntl.h>
#include <io.h>
#include <vector>

namespace platform {

namespace {

// Whether the entry opened by `handle` (the link itself) belongs to this process's user.
bool ownedByCurrentUser(HANDLE entry)
{
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(entry, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                        &descriptor) != ERROR_SUCCESS)
        return false;
    bool same = false;
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        DWORD size = 0;
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        std::vector<unsigned char> buffer(size);
        if (size && GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
            same = EqualSid(reinterpret_cast<TOKEN_USER *>(buffer.data())->User.Sid, owner) != 0;
        CloseHandle(token);
    }
    LocalFree(descriptor);
    return same;
}

int descriptorOf(HANDLE h, int flags, int *errorCode)
{
    if (h == INVALID_HANDLE_VALUE) {
        *errorCode = static_cast<int>(GetLastError());
        return -1;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), flags);
    if (fd < 0) {
        *errorCode = static_cast<int>(GetLastError());
        CloseHandle(h);
    }
    return fd;
}

} // namespace

OutputPathLook lookAtOutputPath(const std::string &path)
{
    OutputPathLook look;
    const std::wstring wide = toWide(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
            look.errorCode = static_cast<int>(error);
        return look;
    }
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        look.entry = PathEntry::Present;
        return look;
    }
    HANDLE link = CreateFileW(wide.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                              nullptr);
    look.entry = PathEntry::ForeignLink;
    if (link != INVALID_HANDLE_VALUE) {
        if (ownedByCurrentUser(link))
            look.entry = PathEntry::OwnLink;
        CloseHandle(link);
    }
    HANDLE target = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    look.dangling = target == INVALID_HANDLE_VALUE;
    if (!look.dangling)
        CloseHandle(target);
    return look;
}

int createNewFile(const std::string &path, bool /*ownerOnly: a new file takes its folder's access*/,
                  int *errorCode)
{
    // CREATE_NEW fails on any entry at the path, a link included, so nothing is written through one.
    HANDLE h = CreateFileW(toWide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    return descriptorOf(h, _O_WRONLY | _O_BINARY, errorCode);
}

int openForAppendNoFollow(const std::string &path, int *errorCode)
{
    const OutputPathLook look = lookAtOutputPath(path);
    if (look.entry == PathEntry::OwnLink || look.entry == PathEntry::ForeignLink) {
        *errorCode = static_cast<int>(ERROR_CANT_ACCESS_FILE);
        return -1;
    }
    HANDLE h = CreateFileW(toWide(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    return descriptorOf(h, _O_WRONLY | _O_APPEND | _O_BINARY, errorCode);
}

void copyPermissions(int, const std::string &) {}

bool flushToDisk(int descriptor, int *errorCode)
{
    if (_commit(descriptor) == 0)
        return false;
    *errorCode = static_cast<int>(_doserrno);
    return true;
}

bool replaceFile(const std::string &from, const std::string &to, int *errorCode)
{
    if (MoveFileExW(toWide(from).c_str(), toWide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return false;
    *errorCode = static_cast<int>(GetLastError());
    return true;
}

std::string systemErrorText(int errorCode)
{
    char text[512] = {};
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                   static_cast<DWORD>(errorCode), 0, text, sizeof text, nullptr);
    std::string t(text, n);
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r' || t.back() == '.'))
        t.pop_back();
    return t.empty() ? "Windows error " + std::to_string(errorCode) : t;
}

} // namespace platform
