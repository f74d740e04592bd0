#include "interruptwatch.h"

#include <atomic>
#include <csignal>

namespace {

std::atomic<int> &interrupts()
{
    static std::atomic<int> value{0};
    return value;
}

struct sigaction &previousInt()
{
    static struct sigaction saved {};
    return saved;
}

struct sigaction &previousTerm()
{
    static struct sigaction saved {};
    return saved;
}

extern "C" void onInterrupt(int)
{
    // Lock-free atomics are async-signal-safe.
    interrupts().fetch_add(1, std::memory_order_relaxed);
}

} // namespace

InterruptWatch::InterruptWatch()
{
    static_assert(std::atomic<int>::is_always_lock_free);
    interrupts().store(0);
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &previousInt());
    sigaction(SIGTERM, &action, &previousTerm());
}

InterruptWatch::~InterruptWatch()
{
    sigaction(SIGINT, &previousInt(), nullptr);
    sigaction(SIGTERM, &previousTerm(), nullptr);
}

int InterruptWatch::count()
{
    return interrupts().load(std::memory_order_relaxed);
}
