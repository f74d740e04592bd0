// The column definitions (Definitions) of a TeradataWriter as an editable three-column table:
// "Column Name", "Length", "Type" (the type code, shown by the delegate as its name).
// Keeps no copy: row r is entry r of the action's Definitions, read at every request.
// Neither the panel nor the action is owned.
#pragma once
#include <QAbstractTableModel>

class TeradataWriter;
class UpdateClassWidget;

class ColumnSizeModel : public QAbstractTableModel
{
public:
    ColumnSizeModel(UpdateClassWidget *panel, TeradataWriter *action);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // Names are trimmed; an unchanged value returns true without notifying anybody; a changed one tells
    // the host (propertiesChanged) before it is stored.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    // The table shows the current list again after the list was changed behind the model's back.
    void reload();
    // "Add": an entry with an empty name, length 0, type STRING at the end. The host is not told.
    void addDefinition();
    // "Remove": the given rows (any order); tells the host the document changed.
    void removeDefinitions(QVector<int> rows);

    static QStringList typeNames();

private:
    UpdateClassWidget *panel;
    TeradataWriter *action;
};
