#include <QCoreApplication>
#include <QStringList>

#include <gtest/gtest.h>

int runWriterChild(const QStringList &args); // window_test.cpp

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The test program also serves as the writer process of the window tests.
    if (argc > 1 && QByteArray(argv[1]) == "--writer-child")
        return runWriterChild(app.arguments().mid(2));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
