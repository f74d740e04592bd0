#include "columnsizemodel.h"

#include "standins/ombrixcore/mainui.h"
#include "teradata/columntypes.h"
#include "teradata/teradatawriter.h"
#include <algorithm>

ColumnSizeModel::ColumnSizeModel(UpdateClassWidget *panel, TeradataWriter *action)
    : QAbstractTableModel(nullptr), panel(panel), action(action)
{
}

QStringList ColumnSizeModel::typeNames()
{
    return columntypes::typeNames();
}

int ColumnSizeModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: cells have no rows below them.
    if (parent.isValid())
        return 0;
    return static_cast<int>(action->settings.Definitions.size());
}

int ColumnSizeModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant ColumnSizeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole || index.row() >= rowCount())
        return {};
    const Def &def = action->settings.Definitions.at(index.row());
    switch (index.column()) {
    case 0: return def.name;
    case 1: return def.len;
    case 2: return def.t;
    default: return {};
    }
}

QVariant ColumnSizeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case 0: return QStringLiteral("Column Name");
    case 1: return QStringLiteral("Length");
    case 2: return QStringLiteral("Type");
    default: return {};
    }
}

Qt::ItemFlags ColumnSizeModel::flags(const QModelIndex &index) const
{
    // The root is no cell: it carries no editable flag (views and proxies rely on that).
    if (!index.isValid())
        return QAbstractTableModel::flags(index);
    return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
}

bool ColumnSizeModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || index.column() < 0 || index.column() > 2 ||
        index.row() >= rowCount())
        return false;
    Def &def = action->settings.Definitions[index.row()];
    if (index.column() == 0) {
        const QString name = value.toString().trimmed();
        if (name == def.name)
            return true;
        if (panel)
            panel->propertiesChanged();
        def.name = name;
    } else {
        const int number = value.toInt();
        int &field = index.column() == 1 ? def.len : def.t;
        if (number == field)
            return true;
        if (panel)
            panel->propertiesChanged();
        field = number;
    }
    emit dataChanged(index, index);
    return true;
}

void ColumnSizeModel::reload()
{
    beginResetModel();
    endResetModel();
    // Views listening for layout changes only are told too, as a proper pair.
    emit layoutAboutToBeChanged();
    emit layoutChanged();
}

void ColumnSizeModel::addDefinition()
{
    beginResetModel();
    Def def;
    def.name = QString();
    def.len = 0;
    def.t = Def::String;
    action->settings.Definitions.append(def);
    endResetModel();
}

void ColumnSizeModel::removeDefinitions(QVector<int> rows)
{
    if (rows.isEmpty())
        return;
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // Highest first, so that every removal leaves the remaining row numbers valid.
    for (auto it = rows.crbegin(); it != rows.crend(); ++it)
        if (*it >= 0 && *it < action->settings.Definitions.size())
            action->settings.Definitions.removeAt(*it);
    MainUI::documentWasModified();
    reload();
}
