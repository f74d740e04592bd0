#pragma once

#include "inmodinterface.h"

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
