// The interface the host obtains from a plug-in object.
#pragma once
#include "xmlnode.h"
#include <QtPlugin>

class ActionItem;

class OmbrixPluginInterface
{
public:
    virtual ~OmbrixPluginInterface() = default;
    virtual ActionItem *createAction(qint32 index) = 0;
    virtual void reservedHook() = 0;
    virtual double getVersion() = 0;
    virtual int reservedQuery1() = 0;
    virtual void *reservedQuery2() = 0;
    virtual int reservedXmlHook(XMLNode node) = 0;
};

#define OmbrixPluginInterface_iid "OmbrixPluginInterface/1.0"
Q_DECLARE_INTERFACE(OmbrixPluginInterface, OmbrixPluginInterface_iid)
