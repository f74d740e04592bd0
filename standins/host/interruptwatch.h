// Ctrl-C for the host's command line: while a watch is installed, an interrupt (SIGINT, and SIGTERM)
// only raises a flag that the host's main thread polls; it never runs host code inside the signal.
// The POSIX form (SIGINT, SIGTERM) is interruptwatch_posix.cpp, the Windows form (console control
// events) interruptwatch_win32.cpp; it is the host's only signal handling.
#pragma once

class InterruptWatch
{
public:
    InterruptWatch();      // installs the handlers
    ~InterruptWatch();     // puts the previous handlers back
    InterruptWatch(const InterruptWatch &) = delete;
    InterruptWatch &operator=(const InterruptWatch &) = delete;

    // How many interrupts arrived since the watch was installed.
    static int count();
};
