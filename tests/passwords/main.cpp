#include "childmode.h"
#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    // Rerun by a test with a chosen environment: report the settings read from it, then stop.
    if (qEnvironmentVariableIsSet(childModeVariable))
        return runChildMode();
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
