#include "coredump.h"

namespace platform {

bool excludeFromCoreDumps()
{
    return false;
}

} // namespace platform
