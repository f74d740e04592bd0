#include "sharedmemory.h"
#include <windows.h>

namespace platform {

// On Windows the section lives as long as a handle or a view refers to it; there is no name to remove.

SharedMemorySection::~SharedMemorySection()
{
    unmap();
    closeHandle();
}

bool SharedMemorySection::create(const std::string &name, uint32_t size)
{
    if (hasHandle() || size == 0)
        return true;
    HANDLE h = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, name.c_str());
    if (!h)
        return true;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        // Someone else's section of that name: never share it.
        CloseHandle(h);
        return true;
    }
    handle_ = reinterpret_cast<intptr_t>(h);
    size_ = size;
    return false;
}

bool SharedMemorySection::open(const std::string &name, uint32_t size)
{
    if (hasHandle() || size == 0)
        return true;
    HANDLE h = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, name.c_str());
    if (!h)
        return true;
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
    // An opened section may be smaller than asked for; refuse it rather than read past its end.
    MEMORY_BASIC_INFORMATION info{};
    if (VirtualQuery(view, &info, sizeof info) == 0 || info.RegionSize < size_) {
        UnmapViewOfFile(view);
        return true;
    }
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

} // namespace platform
