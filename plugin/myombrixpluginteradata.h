// The library's single plug-in object, as the host obtains it through qt_plugin_instance: a QObject
// carrying the OmbrixPluginInterface. Created without a parent; the host (or Qt's plug-in loader) owns
// and deletes it. Its meta-object names the class "MyOmbrixPluginTeradata" and answers casts to
// "OmbrixPluginInterface" and "OmbrixPluginInterface/1.0" with the interface part.
#pragma once
#include "standins/ombrixcore/ombrixplugininterface.h"
#include <QObject>

class MyOmbrixPluginTeradata : public QObject, public OmbrixPluginInterface
{
    Q_OBJECT
    Q_INTERFACES(OmbrixPluginInterface)

public:
    // Registers the panel factories of the user-interface libraries with the actions.
    MyOmbrixPluginTeradata();

    // 0: a TeradataWriter, 1: an SCDWizard, each with every default (empty node, no GlobalParameters);
    // the caller owns the action. Any other index: null.
    ActionItem *createAction(qint32 index) override;
    void reservedHook() override;
    double getVersion() override;          // 4.03
    int reservedQuery1() override;         // 0
    void *reservedQuery2() override;       // null
    int reservedXmlHook(XMLNode node) override;   // releases the node, returns 0
};
