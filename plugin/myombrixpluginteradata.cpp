#include "myombrixpluginteradata.h"
#include "scd/ui/interface_actionscdwizard.h"
#include "teradata_ui/interface_actionteradatawriter.h"
#include "scd/scdwizard.h"
#include "teradata/preflight/preflightcheck.h"
#include "teradata/teradatawriter.h"

namespace {
constexpr double pluginVersion = 4.03;
}

MyOmbrixPluginTeradata::MyOmbrixPluginTeradata()
{
    registerTeradataWriterPanel();
    registerTeradataWriterPreflight();
    registerSCDWizardPanel();
}

ActionItem *MyOmbrixPluginTeradata::createAction(qint32 index)
{
    switch (index) {
    case 0:
        return new TeradataWriter(XMLNode::emptyNode(), nullptr);
    case 1:
        return new SCDWizard(XMLNode::emptyNode(), nullptr);
    default:
        return nullptr;
    }
}

void MyOmbrixPluginTeradata::reservedHook()
{
}

double MyOmbrixPluginTeradata::getVersion()
{
    return pluginVersion;
}

int MyOmbrixPluginTeradata::reservedQuery1()
{
    return 0;
}

void *MyOmbrixPluginTeradata::reservedQuery2()
{
    return nullptr;
}

int MyOmbrixPluginTeradata::reservedXmlHook(XMLNode node)
{
    node = XMLNode();
    return 0;
}
