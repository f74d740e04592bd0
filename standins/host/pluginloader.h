// The host's plug-in loader: opens a module, checks that it was built against a Qt compatible with the
// host's own (the verification text), obtains its single plug-in object and the OmbrixPluginInterface
// part of it, and asks that interface for its actions by index.
//
// Ownership: the loader owns the plug-in object and the prototypes it created; the module stays loaded
// for the life of the process (actions made from the prototypes run code of the module, and unloading a
// Qt module while Qt still knows its objects is unsafe). Destroy every action made from a prototype
// before the loader.
#pragma once
#include <QString>
#include <memory>
#include <vector>

class ActionItem;
class OmbrixPluginInterface;
class QLibrary;
class QObject;

// Compares a module's verification text with the host's, field by field: the pattern line, the Qt
// version (major and minor; the patch level may differ), the debug flag and the build key. Returns an
// empty text when they agree, otherwise a sentence naming the first differing field and both values.
QString compareVerificationData(const char *moduleText, const char *hostText);

// The host's own verification text, built from the Qt it is compiled against.
const char *hostVerificationData();

class PluginModule
{
public:
    PluginModule();
    ~PluginModule();
    PluginModule(const PluginModule &) = delete;
    PluginModule &operator=(const PluginModule &) = delete;

    // Loads the module at `path` and collects its actions. True on failure, with a message that names
    // the module and the cause in *error; nothing is kept from a failed load.
    [[nodiscard]] bool load(const QString &path, QString *error);

    QString path() const { return modulePath; }
    OmbrixPluginInterface *interface() const { return pluginInterface; }
    // The actions the module created for the indexes 0, 1, 2, ... up to the first null, in that order.
    const std::vector<ActionItem *> &prototypes() const { return actionPrototypes; }

    // Where the host looks for its plug-in when neither --plugin nor OMBRIX_PLUGIN names one: next to
    // the running executable.
    static QString defaultModulePath();

private:
    void release();

    QString modulePath;
    std::unique_ptr<QLibrary> library;
    QObject *instance = nullptr;
    OmbrixPluginInterface *pluginInterface = nullptr;
    std::vector<ActionItem *> actionPrototypes;
};
