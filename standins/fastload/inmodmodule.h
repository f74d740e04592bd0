#pragma once

#include "standins/fastload/interface/inmodinterface.h"

#include <QLibrary>
#include <QString>

#include <memory>

// A loaded INMOD / notify-exit module and its entry points (inmodinterface.h). The same file named twice
// (NOTIFY ... EXIT and DEFINE ... INMOD=) is loaded once.
class InmodModule
{
public:
    // Loads the file; true on failure with the cause in *why (missing file, not a module).
    [[nodiscard]] bool load(const QString &path, QString *why);

    // For fuzzers, which must never load a library: when set, load() calls this instead, and it sets the
    // entry points of an in-process module for `path` (true on failure with the cause in *why).
    using InProcessLoader = bool (*)(const QString &path, InmodModule &module, QString *why);
    static void setInProcessLoader(InProcessLoader loader);
    [[nodiscard]] QString path() const { return library.fileName(); }

    OmbrixNotifyFunction notify = nullptr;
    OmbrixInmodOpenFunction open = nullptr;
    OmbrixInmodReadFunction read = nullptr;
    OmbrixInmodCloseFunction close = nullptr;

    // The module's last error text, or `fallback` when it gives none.
    [[nodiscard]] QString lastError(const QString &fallback) const;

private:
    QLibrary library;
    OmbrixLastErrorFunction lastErrorFunction = nullptr;
};
