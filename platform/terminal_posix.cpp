#include "terminal.h"
#include <cstring>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace platform {

static_assert(sizeof(termios) <= StandardInputEchoOff::savedSize);


bool isTerminal(StandardStream stream)
{
    return isatty(stream == StandardStream::Input ? STDIN_FILENO : STDERR_FILENO) == 1;
}

int terminalColumns()
{
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 0;
}

StandardInputEchoOff::StandardInputEchoOff()
{
    termios current{};
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &current) != 0)
        return;
    std::memcpy(saved, &current, sizeof current);
    termios quiet = current;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    changed = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
}

StandardInputEchoOff::~StandardInputEchoOff()
{
    if (!changed)
        return;
    termios previous{};
    std::memcpy(&previous, saved, sizeof previous);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &previous);
}

} // namespace platform
