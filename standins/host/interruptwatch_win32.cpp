#include "interruptwatch.h"

#include <atomic>
#include <windows.h>

namespace {

std::atomic<int> &interrupts()
{
    static std::atomic<int> value{0};
    return value;
}

// Runs on a thread the system creates for the console event. Ctrl-C, Ctrl-Break and the console being
// closed count as interrupts; returning TRUE keeps the default handler (which ends the process at
// once) from running, so the host's main thread can stop the graph as on POSIX.
BOOL WINAPI onConsoleEvent(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
        interrupts().fetch_add(1, std::memory_order_relaxed);
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

InterruptWatch::InterruptWatch()
{
    interrupts().store(0);
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

InterruptWatch::~InterruptWatch()
{
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
}

int InterruptWatch::count()
{
    return interrupts().load(std::memory_order_relaxed);
}
