// The helpers of benchsystem.h that are the same on every system, built on the per-system forms.
#include "benchsystem.h"

namespace benchsys {

bool readAll(intptr_t end, void *data, size_t size)
{
    auto *p = static_cast<char *>(data);
    while (size > 0) {
        const long n = readSome(end, p, size);
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

} // namespace benchsys
