#include "shortpath.h"
#include "widetext_win32.h"
#include <windows.h>
#include <vector>

namespace platform {

std::string shortPathOfDirectory(const std::string &directory)
{
    const std::wstring longPath = toWide(directory);
    const DWORD needed = GetShortPathNameW(longPath.c_str(), nullptr, 0);
    if (needed == 0)
        return directory;
    std::vector<wchar_t> buffer(needed);
    const DWORD written = GetShortPathNameW(longPath.c_str(), buffer.data(), needed);
    if (written == 0 || written >= needed)
        return directory;
    return toUtf8(std::wstring(buffer.data(), written));
}

} // namespace platform
