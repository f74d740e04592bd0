// ThreadSanitizer builds only. Qt starts child processes with clone(CLONE_VM | CLONE_VFORK); the
// sanitizer's clone interceptor then runs its after-fork bookkeeping in a child that shares the parent's
// memory, which corrupts the parent's state (lost happens-before edges, "starting new threads after
// multi-threaded fork"). This test program therefore turns such a clone into a plain fork-like clone:
// the child gets its own copy of the memory. Qt's child code only reads its arguments and reports
// through a pipe, so it behaves the same either way. Normal and AddressSanitizer builds are unchanged.
#if defined(__SANITIZE_THREAD__)
#include <cstdarg>
#include <dlfcn.h>
#include <sched.h>
#include <sys/types.h>

extern "C" __attribute__((visibility("default"))) int clone(int (*fn)(void *), void *stack, int flags, void *arg, ...)
{
    using CloneFunction = int (*)(int (*)(void *), void *, int, void *, pid_t *, void *, pid_t *);
    static const auto next = reinterpret_cast<CloneFunction>(dlsym(RTLD_NEXT, "clone"));
    va_list rest;
    va_start(rest, arg);
    pid_t *parentTid = va_arg(rest, pid_t *);
    void *tls = va_arg(rest, void *);
    pid_t *childTid = va_arg(rest, pid_t *);
    va_end(rest);
    if ((flags & (CLONE_VM | CLONE_VFORK)) == (CLONE_VM | CLONE_VFORK) && !(flags & CLONE_THREAD))
        flags &= ~(CLONE_VM | CLONE_VFORK);
    return next(fn, stack, flags, arg, parentTid, tls, childTid);
}
#endif
