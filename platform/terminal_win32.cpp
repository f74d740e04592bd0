#include "terminal.h"

// The command-line tools treat every stream as a plain file here: progress as lines, no prompt.
namespace platform {

bool isTerminal(StandardStream)
{
    return false;
}

int terminalColumns()
{
    return 0;
}

StandardInputEchoOff::StandardInputEchoOff() = default;
StandardInputEchoOff::~StandardInputEchoOff() = default;

} // namespace platform
