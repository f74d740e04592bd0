// Test helpers: host value forms built by the host stand-in, and a record field surrounded by guard
// bytes so that a test sees every byte an encoder writes, inside or outside its field.
#pragma once
#include "teradata/encoders.h"
#include "standins/ombrixcore/mainui.h"
#include "standins/ombrixcore/onerow.h"
#include "teradata/teradatawriter.h"

#include <QString>
#include <QStringList>
#include <bit>
#include <cstring>
#include <utility>
#include <vector>

namespace probe {

using Bytes = std::vector<uint8_t>;

inline constexpr uint8_t kGuard = 0xA5;      // around the field and the indicator bytes
inline constexpr uint8_t kUntouched = 0xCC;  // the field's bytes before the encoder runs
inline constexpr size_t kGuardSize = 16;

// The stored bytes of one value, taken from a host row (and so in the host's own form).
inline Bytes storedValue(OneRow &row)
{
    const uint8_t *p = row.value(0);
    size_t size = 0;
    const int type = row.getMetaType(0).type;
    if (type == MetaInfo::Key) {
        size = 4;
    } else if (type == MetaInfo::Float) {
        size = 8;
    } else {
        uint32_t v;
        const uint8_t *units = readTextPrefix(p, &v);
        size = size_t(units - p) + (v > 0 ? 2 * size_t(v - 1) : 0);
    }
    return Bytes(p, p + size);
}

inline OneRow hostRow(int metaType)
{
    OneRow row;
    row.setNumberOfColumns(1);
    row.setColName(0, QStringLiteral("c"));
    row.setMetaType(0, MetaInfo{metaType, -1});
    return row;
}

inline Bytes hostKey(uint32_t v)
{
    OneRow row = hostRow(MetaInfo::Key);
    row.setKey(0, v);
    return storedValue(row);
}

inline Bytes hostFloat(double v)
{
    OneRow row = hostRow(MetaInfo::Float);
    row.setFloat(0, v);
    return storedValue(row);
}

inline Bytes hostFloatBits(uint64_t bits) { return hostFloat(std::bit_cast<double>(bits)); }

inline Bytes hostText(const QString &text)
{
    OneRow row = hostRow(MetaInfo::Text);
    row.setText(0, text);
    return storedValue(row);
}

inline Bytes hostMissing(int metaType)
{
    OneRow row = hostRow(metaType);
    row.setMissing(0);
    return storedValue(row);
}

inline Bytes ascii(const char *text) { return Bytes(text, text + std::strlen(text)); }

inline Bytes doubleBytes(double d)
{
    Bytes b(8);
    std::memcpy(b.data(), &d, 8);
    return b;
}

inline Bytes bitsBytes(uint64_t bits) { return doubleBytes(std::bit_cast<double>(bits)); }

// What one encoder call did.
struct Outcome
{
    bool rejected = false;
    ptrdiff_t advance = 0;       // writePos after minus before
    Bytes field;                 // the field's bytes afterwards
    bool indicatorSet = false;   // the column's null-indicator bit
    bool otherBitsClear = true;  // every other indicator bit
    bool guardsIntact = true;    // nothing written outside the field and the indicator bytes
};

// Calls `encoder` for record column j with the declared width `width` on a field of `fieldBytes` bytes
// (the width when -1; pre-filled with kUntouched), the host value copied to an odd address so that
// unaligned reads are exercised.
inline Outcome encodeOne(TeradataWriter &w, ColumnEncoder encoder, int j, int width, const Bytes &value,
                         int fieldBytes = -1)
{
    if (fieldBytes < 0)
        fieldBytes = width;
    const size_t fieldSize = fieldBytes > 0 ? size_t(fieldBytes) : 0;
    const size_t indicatorSize = 2;
    Bytes indicators(kGuardSize + indicatorSize + kGuardSize, kGuard);
    std::fill_n(indicators.begin() + kGuardSize, indicatorSize, uint8_t(0));
    Bytes record(kGuardSize + fieldSize + kGuardSize, kGuard);
    std::fill_n(record.begin() + kGuardSize, fieldSize, kUntouched);
    Bytes source(value.size() + 1);
    std::copy(value.begin(), value.end(), source.begin() + 1);

    if (w.run.fieldWidths.size() <= size_t(j))
        w.run.fieldWidths.resize(size_t(j) + 1);
    w.run.fieldWidths[size_t(j)] = width;
    while (w.run.columnNames.size() <= j)
        w.run.columnNames.append(QStringLiteral("col%1").arg(w.run.columnNames.size()));
    w.run.indicatorPos = indicators.data() + kGuardSize;
    uint8_t *const start = record.data() + kGuardSize;
    w.run.writePos = start;

    Outcome o;
    o.rejected = encoder(w, j, source.data() + 1);
    o.advance = w.run.writePos - start;
    o.field.assign(start, start + fieldSize);
    for (int bit = 0; bit < 8 * int(indicatorSize); ++bit) {
        const bool set = (indicators[kGuardSize + size_t(bit / 8)] & (0x80 >> (bit % 8))) != 0;
        if (bit == j)
            o.indicatorSet = set;
        else if (set)
            o.otherBitsClear = false;
    }
    for (size_t k = 0; k < kGuardSize; ++k) {
        if (record[k] != kGuard || record[kGuardSize + fieldSize + k] != kGuard || indicators[k] != kGuard
            || indicators[kGuardSize + indicatorSize + k] != kGuard)
            o.guardsIntact = false;
    }
    return o;
}

// Collects the host's log entries while it lives.
class LogCapture
{
public:
    LogCapture()
    {
        MainUI::setLogLevel(0);
        MainUI::setLogSink([this](int level, const QString &text) { entries.append({level, text}); });
    }
    ~LogCapture() { MainUI::setLogSink({}); }
    QStringList texts(int level) const
    {
        QStringList out;
        for (const auto &e : entries)
            if (e.first == level)
                out.append(e.second);
        return out;
    }
    QList<std::pair<int, QString>> entries;
};

} // namespace probe
