// A named auto-reset event, initially not signalled: set() lets exactly one wait() through (the next
// one, or one that is waiting), and a set on a signalled event changes nothing.
//
// POSIX form: a named semaphore (posixObjectName(name)) used as a binary signal. set() posts only when
// sem_getvalue reads 0 and wait() takes the unit. Two setters racing can both read 0 and leave the value
// at 2, so one later wait() may return without a new set(); callers must therefore re-check their own
// condition after every wake-up (the window's counters do). The opposite race cannot lose a wake-up: a
// setter that reads 1 skips its post only while an earlier unit is still pending, and the waiter that
// takes that unit does so after the setter's own changes, which it then sees.
//
// The creator makes the name exclusively for the current user and removes it again in close(); openers
// of an existing event keep using it after that.
#pragma once
#include "waitresult.h"
#include <string>

namespace platform {

class NamedEvent
{
public:
    NamedEvent() = default;
    ~NamedEvent() { close(); }
    NamedEvent(const NamedEvent &) = delete;
    NamedEvent &operator=(const NamedEvent &) = delete;

    [[nodiscard]] bool create(const std::string &name);  // true on failure (e.g. the name exists)
    [[nodiscard]] bool open(const std::string &name);    // true on failure (no such event)
    bool isOpen() const { return handle_ != nullptr; }

    [[nodiscard]] bool set();                            // true on failure (not open, kernel refused)
    WaitResult wait(int32_t timeoutMs);                  // kWaitForever: no time limit
    void close();                                        // closes (and removes the name when created here)

private:
    void *handle_ = nullptr;    // sem_t* (POSIX) or HANDLE (Windows)
    std::string removeName_;    // POSIX name to remove at close; empty when not the creator
};

} // namespace platform
