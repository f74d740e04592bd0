// The terminal of the command-line tools: whether a standard stream is a terminal, the width of the one
// behind standard error, and reading a secret without echo. Where the system offers no such service (the
// Windows form), a stream counts as no terminal, the width is unknown and echo stays as it is.
#pragma once

namespace platform {

enum class StandardStream { Input, Error };

bool isTerminal(StandardStream stream);

// Columns of the terminal behind standard error; 0 when it is no terminal or the width is unknown.
int terminalColumns();

// While it lives, the terminal behind standard input does not echo what is typed; the previous setting
// comes back when it is destroyed. Does nothing when standard input is no terminal.
class StandardInputEchoOff
{
public:
    StandardInputEchoOff();
    ~StandardInputEchoOff();
    StandardInputEchoOff(const StandardInputEchoOff &) = delete;
    StandardInputEchoOff &operator=(const StandardInputEchoOff &) = delete;

    // Room for the system's record of the terminal's settings (checked where the record is known).
    static constexpr int savedSize = 128;

private:
    bool changed = false;
    alignas(8) unsigned char saved[savedSize];   // the settings before the change
};

} // namespace platform
