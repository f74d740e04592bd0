#include "coredump.h"

#if defined(__linux__)
#include <sys/prctl.h>
#else
#include <sys/resource.h>
#endif

namespace platform {

bool excludeFromCoreDumps()
{
#if defined(__linux__)
    return ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0 && ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0;
#else
    const struct rlimit none{0, 0};
    return ::setrlimit(RLIMIT_CORE, &none) == 0;
#endif
}

} // namespace platform
