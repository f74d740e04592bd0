// The module's two exports, the only symbols it makes visible: the verification text that the host's
// plug-in loader checks against its own Qt build, and the single plug-in object.
#include "standins/ombrixcore/mainui.h"
#include "myombrixpluginteradata.h"
#include "passwords/passwordsettings.h"
#include "standins/ombrixcore/pluginverification.h"
#include <QPointer>

namespace {

void reportToHostLog(int level, const QString &message)
{
    MainUI::addLog(level, message);
}

} // namespace

extern "C" Q_DECL_EXPORT const char *qt_plugin_query_verification_data()
{
    static const char verificationData[] = OMBRIX_PLUGIN_VERIFICATION_DATA;
    return verificationData;
}

extern "C" Q_DECL_EXPORT QObject *qt_plugin_instance()
{
    // Made on the first call, and its removal registered for library unload; it clears itself when the
    // host deletes the object, so the next call makes a fresh one.
    static QPointer<QObject> instance;
    if (!instance) {
        // The module's copy of the password settings reports to the host's log from now on.
        setPasswordSettingsReporter(reportToHostLog);
        instance = new MyOmbrixPluginTeradata;
    }
    return instance;
}
