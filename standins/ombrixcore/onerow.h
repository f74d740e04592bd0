// A row as the host hands it from pin to pin: one value pointer per column, in the stored forms
//   key   (MetaInfo::Key, 'K'):   32-bit unsigned little-endian, 0xFFFFFFFF = missing
//   float (MetaInfo::Float, 'F'): 64-bit IEEE double little-endian, all bits set = missing
//   text  (anything else):        1..4-byte length prefix (7 bits a byte, low group first, high bit ends
//                                 the prefix), value 0 = missing, v >= 1: v-1 UTF-16LE code units follow.
#pragma once
#include "ombrixcore_global.h"
#include <QString>
#include <QStringList>
#include <QVector>
#include <cstdint>
#include <vector>

struct OMBRIXCORE_EXPORT MetaInfo
{
    enum Type : int { Float = 70, Key = 75, Text = 83 };
    int type = Text;
    int size = -1;
};

class OMBRIXCORE_EXPORT OneRow
{
public:
    OneRow();
    ~OneRow();
    OneRow(const OneRow &other);            // copies names, metas and value pointers (not the values)
    OneRow &operator=(const OneRow &other);

    // Inline, like the value accessors below: an action calls them for every column of every row.
    int nColumns() const { return int(values.size()); }
    // The value of column i as text ("" for a missing value); keys in decimal, floats in the shortest
    // text that reads back to the same double.
    QString col(int i) const;
    int getIndexOfColumn(const QString &name) const;   // exact name; negative when absent
    QStringList getColNamesDeep() const;
    MetaInfo getMetaType(int i) const;
    QString getColName(int i) const;

    // Takes the other row's columns: names, metas and value pointers.
    void copyFrom(const OneRow &other);
    void setNumberOfColumns(int n);
    void setColName(int i, const QString &name);
    void setMetaType(int i, const MetaInfo &meta);
    // The value pointers, writable: entry i points at the stored value of column i.
    const uint8_t **getAllColForWrite() { return values.data(); }
    const uint8_t *value(int i) const { return i >= 0 && i < nColumns() ? values[size_t(i)] : nullptr; }

    // Host side: store a value in this row's own storage and point column i at it.
    void setKey(int i, uint32_t v);
    void setFloat(int i, double v);
    void setText(int i, const QString &text);
    void setMissing(int i);               // the missing form of the column's meta type
    void clearOwnedValues();              // drops the owned storage (keeps layout)

    // Encoding helpers shared by the host's nodes and by tests.
    static void appendTextForm(std::vector<uint8_t> &out, const QString &text);
    static void appendMissingTextForm(std::vector<uint8_t> &out);

private:
    QStringList names;
    QVector<MetaInfo> metas;
    std::vector<const uint8_t *> values;
    std::vector<std::vector<uint8_t>> owned;   // per column, for values set through setKey/... above
};
