#include "hostsession.h"

#include "standins/ombrixcore/mainui.h"

HostSession::HostSession()
    : readPrototype(XMLNode::emptyNode(), nullptr), writePrototype(XMLNode::emptyNode(), nullptr)
{
    addPrototype(&readPrototype);
    addPrototype(&writePrototype);
}

HostSession::~HostSession() = default;

void HostSession::addPrototype(ActionItem *prototype)
{
    const QString name = QString::fromLatin1(prototype->typeName());
    if (table.contains(name)) {
        MainUI::addLog(MainUI::Error,
                       QStringLiteral("The action type '%1' is defined twice; the second one is ignored").arg(name));
        return;
    }
    table.insert(name, prototype);
    types << name;
}

bool HostSession::loadPlugin(const QString &path, QString *error)
{
    if (module.load(path, error))
        return true;
    for (ActionItem *prototype : module.prototypes())
        addPrototype(prototype);
    return false;
}

ActionItem *HostSession::prototype(const QString &typeName) const
{
    return table.value(typeName, nullptr);
}

HostGraph::PrototypeLookup HostSession::lookup() const
{
    return [this](const QString &tag) { return prototype(tag); };
}

QString HostSession::modulePath(const QString &option)
{
    if (!option.isEmpty())
        return option;
    const QString fromEnvironment = qEnvironmentVariable("OMBRIX_PLUGIN");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return PluginModule::defaultModulePath();
}
