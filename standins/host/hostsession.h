// What the host has once it has started: its plug-in module and the table of prototype actions
// (typeName -> prototype) made of the host's own nodes and the plug-in's actions.
#pragma once
#include "csvnodes.h"
#include "standins/ombrixcore/hostgraph.h"
#include "pluginloader.h"

#include <QHash>
#include <QString>
#include <vector>

class HostSession
{
public:
    HostSession();
    ~HostSession();

    // Loads the plug-in module and adds its actions to the table. True on failure (*error set).
    [[nodiscard]] bool loadPlugin(const QString &path, QString *error);
    // Adds one prototype (not owned; it must outlive the session's graphs). A type name that is already
    // in the table keeps its first prototype; the clash is logged.
    void addPrototype(ActionItem *prototype);

    ActionItem *prototype(const QString &typeName) const;
    HostGraph::PrototypeLookup lookup() const;
    // The type names, host nodes first, then the plug-in's in the order it made them.
    const QStringList &typeNames() const { return types; }
    const PluginModule &plugin() const { return module; }

    // The module path the host uses: `option` when given, else $OMBRIX_PLUGIN, else next to `ombrix`.
    static QString modulePath(const QString &option);

private:
    PluginModule module;
    ReadCSVAction readPrototype;
    WriteCSVAction writePrototype;
    QHash<QString, ActionItem *> table;
    QStringList types;
};
