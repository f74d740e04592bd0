#include "sharedmemory.h"
#include <windows.h>
#include <string>

namespace platform {

// On Windows the section lives as long as a handle or a view refers to it; there is no name to remove.

SharedMemorySection::~SharedMemorySection()
{
    unmap();
    closeHandle();
}

bool SharedMemorySection::create(const std::string &name, uint32_t size, std::string *reason)
{
    const auto fail = [reason](DWORD error) {
        if (reason) {
            char text[512] = {};
            const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                                           0, text, sizeof text, nullptr);
            std::string t(text, n);
            while (!t.empty() && (t.back() == '\n' || t.back() == '\r' || t.back() == '.'))
                t.pop_back();
            *reason = t.empty() ? "Windows error " + std::to_string(error) : t;
        }
        return true;
    };
    if (hasHandle() || size == 0)
        return fail(ERROR_INVALID_PARAMETER);
    // A page-file-backed section commits its pages when it is created: no room fails here.
    HANDLE h = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, name.c_str());
    if (!h)
        return fail(GetLastError());
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        // Someone else's section of that name: never share it.
        CloseHandle(h);
        return fail(ERROR_ALREADY_EXISTS);
    }
    handle_ = reinterpret_cast<intptr_t>(h);
    size_ = size;
    return false;
}

namespace {

// The size of the section behind `mapping`, as far as Windows tells it: the size of a view of the whole
// section. Sections and views come in whole pages (on Windows and under Wine alike), so this is the
// section's size rounded up to a page; 0 when it cannot be had.
size_t sectionSizeInPages(HANDLE mapping)
{
    void *view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    if (!view)
        return 0;
    MEMORY_BASIC_INFORMATION info{};
    const size_t size = VirtualQuery(view, &info, sizeof info) == 0 ? 0 : info.RegionSize;
    UnmapViewOfFile(view);
    return size;
}

} // namespace

bool SharedMemorySection::open(const std::string &name, uint32_t size)
{
    if (hasHandle() || size == 0)
        return true;
    HANDLE h = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, name.c_str());
    if (!h)
        return true;
    // A section smaller than asked for is refused here, as the POSIX form refuses it, rather than read
    // past its end later. Only a section short by a page or more can be noticed: one short by less
    // still has every byte up to `size` inside its last page, so nothing can be read out of bounds;
    // callers that need the exact size keep it in the section itself (the window's header does).
    if (sectionSizeInPages(h) < size) {
        CloseHandle(h);
        return true;
    }
    handle_ = reinterpret_cast<intptr_t>(h);
    size_ = size;
    return false;
}

bool SharedMemorySection::map()
{
    if (!hasHandle() || base_)
        return true;
    void *view = MapViewOfFile(reinterpret_cast<HANDLE>(handle_), FILE_MAP_ALL_ACCESS, 0, 0, size_);
    if (!view)
        return true;
    base_ = static_cast<uint8_t *>(view);
    return false;
}

void SharedMemorySection::unmap()
{
    if (!base_)
        return;
    UnmapViewOfFile(base_);
    base_ = nullptr;
}

void SharedMemorySection::closeHandle()
{
    if (!hasHandle())
        return;
    CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = kNoHandle;
}

std::vector<std::string> staleSharedMemoryNames(const std::string &, int)
{
    // A Windows section vanishes with its last handle: a killed creator leaves nothing behind.
    return {};
}

void removeSharedMemoryName(const std::string &)
{
    // A Windows section has no name of its own to remove: it vanishes with its last handle.
}

} // namespace platform
