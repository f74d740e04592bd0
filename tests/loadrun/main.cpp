#include <QCoreApplication>

#include <gtest/gtest.h>

#include <csignal>

int main(int argc, char **argv)
{
#if defined(SIGQUIT)
    // The crash tests end processes with SIGQUIT. Started in the background by a shell without job
    // control, this program inherits it ignored, and so would every process it starts.
    std::signal(SIGQUIT, SIG_DFL);
#endif
    // The writer finds the INMOD module in the application's folder, which needs the application object.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
