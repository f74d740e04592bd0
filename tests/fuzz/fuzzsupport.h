// Shared pieces of the fuzz targets: a Qt application object and a private scratch folder made once per
// process, host logging kept quiet, and the check that turns a broken property into a finding.
#pragma once
#include "standins/ombrixcore/mainui.h"

#include <QCoreApplication>
#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

// A property that does not hold: print what was expected and stop, so that libFuzzer saves the input.
[[noreturn]] inline void fail(const char *what, const QString &detail = QString())
{
    std::fprintf(stderr, "PROPERTY FAILED: %s\n%s\n", what, qPrintable(detail));
    std::fflush(stderr);
    std::abort();
}

inline void check(bool holds, const char *what, const QString &detail = QString())
{
    if (!holds)
        fail(what, detail);
}

// A process-wide scratch folder (removed at exit) and the application object some Qt classes need.
// The host's log goes nowhere: a target checks values, not log lines.
inline const QString &scratch()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/ombrix-fuzz-XXXXXX"));
    static const QString path = [] {
        // User settings (the FastLoad path, for one) must not come from or go to the user's own files.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path() + QStringLiteral("/config")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.path() + QStringLiteral("/data")));
        MainUI::setLogLevel(-1);
        MainUI::setLogSink([](int, const QString &) {});
        return dir.path();
    }();
    (void)app;
    return path;
}

} // namespace fuzz
