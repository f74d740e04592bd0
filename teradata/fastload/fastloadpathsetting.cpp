#include "fastloadpathsetting.h"

#include <QSettings>

namespace {
const char *const organisation = "Korvi";
const char *const application = "Ombrix";
const char *const fastLoadPathKey = "fastLoadPath";
} // namespace

QString storedFastLoadPath()
{
    return QSettings(QString::fromLatin1(organisation), QString::fromLatin1(application))
        .value(QString::fromLatin1(fastLoadPathKey))
        .toString();
}

void storeFastLoadPath(const QString &path)
{
    QSettings settings(QString::fromLatin1(organisation), QString::fromLatin1(application));
    settings.setValue(QString::fromLatin1(fastLoadPathKey), path);
}
