#include "myombrixpluginteradata.h"
#include "scdwizard.h"
#include "teradatawriter.h"

#if __has_include("teradatawriterpanelfactory.h")
#include "teradatawriterpanelfactory.h"
#define OMBRIX_HAS_TERADATA_PANEL 1
#endif
#if __has_include("scdwizardpanelfactory.h")
#include "scdwizardpanelfactory.h"
#define OMBRIX_HAS_SCD_PANEL 1
#endif

namespace {
constexpr double pluginVersion = 4.03;
}

MyOmbrixPluginTeradata::MyOmbrixPluginTeradata()
{
#ifdef OMBRIX_HAS_TERADATA_PANEL
    registerTeradataWriterPanel();
#endif
#ifdef OMBRIX_HAS_SCD_PANEL
    registerSCDWizardPanel();
#endif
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
