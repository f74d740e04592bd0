#include "tests/support/childprocess.h"
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    // Started again by a test in a child role (a reader process, a process that loads the module).
    if (int code = 0; testsupport::runChildRole(argc, argv, &code))
        return code;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
