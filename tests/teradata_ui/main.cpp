#include "toolenv.h"

#include <QApplication>
#include <QStandardPaths>
#include <cstdio>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Keep the user settings the panel writes (the FastLoad path) away from the real ones.
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("KorviTest"));
    ::testing::InitGoogleTest(&argc, argv);
    QString error;
    if (!toolenv::setUp(&error)) {
        std::fprintf(stderr, "tool test set-up failed: %s\n", qPrintable(error));
        return 1;
    }
    return RUN_ALL_TESTS();
}
