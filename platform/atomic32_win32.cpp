#include "atomic32.h"
#include <windows.h>

namespace platform {

int32_t atomicAdd32(int32_t *target, int32_t delta)
{
    // InterlockedExchangeAdd returns the value before the addition.
    return static_cast<int32_t>(InterlockedExchangeAdd(reinterpret_cast<volatile LONG *>(target), delta)) +
           delta;
}

int32_t atomicLoad32(const int32_t *target)
{
    return static_cast<int32_t>(
        InterlockedCompareExchange(reinterpret_cast<volatile LONG *>(const_cast<int32_t *>(target)), 0, 0));
}

void atomicStore32(int32_t *target, int32_t value)
{
    InterlockedExchange(reinterpret_cast<volatile LONG *>(target), value);
}

void spinPause()
{
    YieldProcessor();
}

} // namespace platform
