// The `ombrix` command: the host application stand-in.
#include "hostcommands.h"

int main(int argc, char **argv)
{
    return ombrixMain(argc, argv);
}
