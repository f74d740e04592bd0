#include "odbctestenv.h"

#include <QCoreApplication>
#include <cstdio>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    QString error;
    if (!odbctest::setUp(&error)) {
        std::fprintf(stderr, "ODBC test set-up failed: %s\n", qPrintable(error));
        return 1;
    }
    return RUN_ALL_TESTS();
}
