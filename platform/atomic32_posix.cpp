#include "atomic32.h"

namespace platform {

int32_t atomicAdd32(int32_t *target, int32_t delta)
{
    return __atomic_add_fetch(target, delta, __ATOMIC_SEQ_CST);
}

int32_t atomicLoad32(const int32_t *target)
{
    return __atomic_load_n(target, __ATOMIC_SEQ_CST);
}

void atomicStore32(int32_t *target, int32_t value)
{
    __atomic_store_n(target, value, __ATOMIC_SEQ_CST);
}

void spinPause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

} // namespace platform
