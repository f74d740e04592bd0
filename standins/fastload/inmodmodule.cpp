#include "inmodmodule.h"

#include <QFileInfo>

namespace {
InmodModule::InProcessLoader inProcessLoader = nullptr;
}

void InmodModule::setInProcessLoader(InProcessLoader loader)
{
    inProcessLoader = loader;
}

bool InmodModule::load(const QString &path, QString *why)
{
    if (inProcessLoader)
        return inProcessLoader(path, *this, why);
    if (!QFileInfo(path).isFile()) {
        *why = QStringLiteral("the module '%1' does not exist").arg(path);
        return true;
    }
    library.setFileName(QFileInfo(path).absoluteFilePath());
    if (!library.load()) {
        *why = QStringLiteral("the module '%1' cannot be loaded: %2").arg(path, library.errorString());
        return true;
    }
    notify = reinterpret_cast<OmbrixNotifyFunction>(library.resolve(OMBRIX_NOTIFY_SYMBOL));
    open = reinterpret_cast<OmbrixInmodOpenFunction>(library.resolve(OMBRIX_INMOD_OPEN_SYMBOL));
    read = reinterpret_cast<OmbrixInmodReadFunction>(library.resolve(OMBRIX_INMOD_READ_SYMBOL));
    close = reinterpret_cast<OmbrixInmodCloseFunction>(library.resolve(OMBRIX_INMOD_CLOSE_SYMBOL));
    lastErrorFunction = reinterpret_cast<OmbrixLastErrorFunction>(library.resolve(OMBRIX_LAST_ERROR_SYMBOL));
    return false;
}

QString InmodModule::lastError(const QString &fallback) const
{
    if (lastErrorFunction) {
        const char *t = lastErrorFunction();
        if (t && *t)
            return QString::fromUtf8(t);
    }
    return fallback;
}
