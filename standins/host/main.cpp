// The `ombrix` command: the host application stand-in.
#include "hostcommands.h"
#include "platform/coredump.h"

int main(int argc, char **argv)
{
    // Graphs carry stored passwords, which the host holds in the clear from loading a graph (or reading
    // new-load's password) until it ends: a crash must not write them into a core file.
    (void)platform::excludeFromCoreDumps();
    return ombrixMain(argc, argv);
}
