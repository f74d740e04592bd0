#include "pluginloader.h"

#include "standins/ombrixcore/actionitem.h"
#include "standins/ombrixcore/ombrixplugininterface.h"
#include "standins/ombrixcore/pluginverification.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QObject>
#include <QStringList>

namespace {

constexpr const char kVerificationExport[] = "qt_plugin_query_verification_data";
constexpr const char kInstanceExport[] = "qt_plugin_instance";
constexpr const char kModuleFileName[] = "OmbrixPluginTeradata.so";
constexpr const char kPatternValue[] = "QT_PLUGIN_VERIFICATION_DATA";
// A module that answers every index is broken; stop asking long before memory runs out.
constexpr int kMaxActions = 1000;

using VerificationFunction = const char *(*)();
using InstanceFunction = QObject *(*)();

struct VerificationFields
{
    QString pattern, version, debug, buildKey;
};

VerificationFields parseVerification(const char *text)
{
    VerificationFields fields;
    const QStringList lines = QString::fromLatin1(text).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = line.left(eq);
        const QString value = line.mid(eq + 1);
        if (key == QLatin1String("pattern"))
            fields.pattern = value;
        else if (key == QLatin1String("version"))
            fields.version = value;
        else if (key == QLatin1String("debug"))
            fields.debug = value;
        else if (key == QLatin1String("buildkey"))
            fields.buildKey = value;
    }
    return fields;
}

QString majorMinor(const QString &version)
{
    const QStringList parts = version.split(QLatin1Char('.'));
    return parts.size() >= 2 ? parts[0] + QLatin1Char('.') + parts[1] : version;
}

QString shown(const QString &value)
{
    return value.isEmpty() ? QStringLiteral("(missing)") : QLatin1Char('\'') + value + QLatin1Char('\'');
}

QString differs(const char *field, const QString &module, const QString &host)
{
    return QStringLiteral("%1 differs: the module has %2, the host has %3")
        .arg(QLatin1String(field), shown(module), shown(host));
}

} // namespace

const char *hostVerificationData()
{
    return OMBRIX_PLUGIN_VERIFICATION_DATA;
}

QString compareVerificationData(const char *moduleText, const char *hostText)
{
    const VerificationFields module = parseVerification(moduleText);
    const VerificationFields host = parseVerification(hostText);
    if (module.pattern != QLatin1String(kPatternValue))
        return differs("pattern", module.pattern, QLatin1String(kPatternValue));
    if (majorMinor(module.version) != majorMinor(host.version) || module.version.isEmpty())
        return differs("Qt version", module.version, host.version);
    if (module.debug != host.debug)
        return differs("debug flag", module.debug, host.debug);
    if (module.buildKey != host.buildKey)
        return differs("build key", module.buildKey, host.buildKey);
    return QString();
}

PluginModule::PluginModule() = default;

PluginModule::~PluginModule()
{
    release();
}

void PluginModule::release()
{
    for (ActionItem *prototype : actionPrototypes)
        delete prototype;
    actionPrototypes.clear();
    pluginInterface = nullptr;
    delete instance;
    instance = nullptr;
    // The library itself stays loaded: see the header.
}

QString PluginModule::defaultModulePath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(kModuleFileName));
}

bool PluginModule::load(const QString &path, QString *error)
{
    release();
    modulePath = path;
    const auto fail = [&](const QString &cause) {
        release();
        if (error)
            *error = QStringLiteral("Cannot load plug-in module '%1': %2").arg(path, cause);
        return true;
    };

    if (!QFileInfo(path).isFile())
        return fail(QStringLiteral("no such file"));

    library = std::make_unique<QLibrary>(path);
    if (!library->load())
        return fail(library->errorString());

    const auto verification =
        reinterpret_cast<VerificationFunction>(library->resolve(kVerificationExport));
    if (!verification)
        return fail(QStringLiteral("it does not export '%1'").arg(QLatin1String(kVerificationExport)));
    const char *moduleText = verification();
    if (!moduleText)
        return fail(QStringLiteral("'%1' returned no text").arg(QLatin1String(kVerificationExport)));
    const QString mismatch = compareVerificationData(moduleText, hostVerificationData());
    if (!mismatch.isEmpty())
        return fail(QStringLiteral("it was built against another Qt build (%1)").arg(mismatch));

    const auto createInstance = reinterpret_cast<InstanceFunction>(library->resolve(kInstanceExport));
    if (!createInstance)
        return fail(QStringLiteral("it does not export '%1'").arg(QLatin1String(kInstanceExport)));
    instance = createInstance();
    if (!instance)
        return fail(QStringLiteral("'%1' returned no plug-in object").arg(QLatin1String(kInstanceExport)));
    pluginInterface = qobject_cast<OmbrixPluginInterface *>(instance);
    if (!pluginInterface)
        return fail(QStringLiteral("its plug-in object does not implement '%1'")
                        .arg(QLatin1String(OmbrixPluginInterface_iid)));

    for (qint32 index = 0; index < kMaxActions; ++index) {
        ActionItem *action = pluginInterface->createAction(index);
        if (!action)
            break;
        actionPrototypes.push_back(action);
    }
    return false;
}
