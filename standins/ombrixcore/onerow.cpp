#include "onerow.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr uint32_t missingKey = 0xFFFFFFFFu;
constexpr uint64_t missingFloatBits = 0xFFFFFFFFFFFFFFFFull;
// Four 7-bit groups: the largest prefix value, so at most this many minus one code units.
constexpr uint32_t maxTextPrefixValue = (1u << 28) - 1;

uint32_t readKey(const uint8_t *p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

uint64_t readU64(const uint8_t *p)
{
    uint64_t v = 0;
    for (int b = 7; b >= 0; --b)
        v = (v << 8) | p[b];
    return v;
}

void appendPrefix(std::vector<uint8_t> &out, uint32_t v)
{
    for (int b = 0; b < 3 && v >= 0x80; ++b) {
        out.push_back(uint8_t(v & 0x7F));
        v >>= 7;
    }
    out.push_back(uint8_t((v & 0x7F) | 0x80));
}

// Reads the length prefix; returns the prefix value and sets *units to the first code unit.
uint32_t readPrefix(const uint8_t *p, const uint8_t **units)
{
    uint32_t v = 0;
    int b = 0;
    for (; b < 4; ++b) {
        v |= uint32_t(p[b] & 0x7F) << (7 * b);
        if (p[b] & 0x80)
            break;
    }
    *units = p + (b < 4 ? b + 1 : 4);
    return v;
}

bool isKey(const MetaInfo &m) { return m.type == MetaInfo::Key; }
bool isFloat(const MetaInfo &m) { return m.type == MetaInfo::Float; }

} // namespace

OneRow::OneRow() = default;
OneRow::~OneRow() = default;

OneRow::OneRow(const OneRow &other) : names(other.names), metas(other.metas), values(other.values) {}

OneRow &OneRow::operator=(const OneRow &other)
{
    if (this != &other) {
        names = other.names;
        metas = other.metas;
        values = other.values;
        owned.clear();
    }
    return *this;
}

QString OneRow::col(int i) const
{
    if (i < 0 || i >= nColumns() || !values[size_t(i)])
        return QString();
    const uint8_t *p = values[size_t(i)];
    const MetaInfo m = metas.at(i);
    if (isKey(m)) {
        const uint32_t v = readKey(p);
        return v == missingKey ? QString() : QString::number(v);
    }
    if (isFloat(m)) {
        const uint64_t bits = readU64(p);
        if (bits == missingFloatBits)
            return QString();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        // The shortest text that reads back to the same double.
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    const uint8_t *units = nullptr;
    const uint32_t v = readPrefix(p, &units);
    if (v == 0)
        return QString();
    QString text(qsizetype(v - 1), Qt::Uninitialized);
    QChar *dst = text.data();
    for (uint32_t k = 0; k < v - 1; ++k)
        dst[k] = QChar(char16_t(units[2 * k] | (units[2 * k + 1] << 8)));
    return text;
}

int OneRow::getIndexOfColumn(const QString &name) const { return int(names.indexOf(name)); }

QStringList OneRow::getColNamesDeep() const { return names; }

MetaInfo OneRow::getMetaType(int i) const { return i >= 0 && i < metas.size() ? metas.at(i) : MetaInfo(); }

QString OneRow::getColName(int i) const { return i >= 0 && i < names.size() ? names.at(i) : QString(); }

void OneRow::copyFrom(const OneRow &other)
{
    // The own storage is kept for reuse; only the layout and the value pointers are taken.
    if (this == &other)
        return;
    names = other.names;
    metas = other.metas;
    values = other.values;
}

void OneRow::setNumberOfColumns(int n)
{
    n = n < 0 ? 0 : n;
    while (names.size() < n)
        names.append(QString());
    while (names.size() > n)
        names.removeLast();
    metas.resize(n);
    values.resize(size_t(n), nullptr);
    if (owned.size() > size_t(n))
        owned.resize(size_t(n));
}

void OneRow::setColName(int i, const QString &name)
{
    if (i >= 0 && i < names.size())
        names[i] = name;
}

void OneRow::setMetaType(int i, const MetaInfo &meta)
{
    if (i >= 0 && i < metas.size())
        metas[i] = meta;
}

// Per-column storage is cleared, never released, so a warmed-up row stores values without allocating.
void OneRow::setKey(int i, uint32_t v)
{
    if (i < 0 || i >= nColumns())
        return;
    if (owned.size() < values.size())
        owned.resize(values.size());
    std::vector<uint8_t> &o = owned[size_t(i)];
    o.resize(4);
    o[0] = uint8_t(v);
    o[1] = uint8_t(v >> 8);
    o[2] = uint8_t(v >> 16);
    o[3] = uint8_t(v >> 24);
    values[size_t(i)] = o.data();
}

void OneRow::setFloat(int i, double v)
{
    if (i < 0 || i >= nColumns())
        return;
    if (owned.size() < values.size())
        owned.resize(values.size());
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    std::vector<uint8_t> &o = owned[size_t(i)];
    o.resize(8);
    for (int b = 0; b < 8; ++b)
        o[size_t(b)] = uint8_t(bits >> (8 * b));
    values[size_t(i)] = o.data();
}

void OneRow::setText(int i, const QString &text)
{
    if (i < 0 || i >= nColumns())
        return;
    if (owned.size() < values.size())
        owned.resize(values.size());
    std::vector<uint8_t> &o = owned[size_t(i)];
    o.clear();
    appendTextForm(o, text);
    values[size_t(i)] = o.data();
}

void OneRow::setMissing(int i)
{
    if (i < 0 || i >= nColumns())
        return;
    const MetaInfo m = metas.at(i);
    if (isKey(m)) {
        setKey(i, missingKey);
    } else if (isFloat(m)) {
        uint64_t bits = missingFloatBits;
        double d;
        std::memcpy(&d, &bits, sizeof d);
        setFloat(i, d);
    } else {
        if (owned.size() < values.size())
            owned.resize(values.size());
        std::vector<uint8_t> &o = owned[size_t(i)];
        o.clear();
        appendMissingTextForm(o);
        values[size_t(i)] = o.data();
    }
}

void OneRow::clearOwnedValues()
{
    for (size_t i = 0; i < owned.size() && i < values.size(); ++i) {
        if (!owned[i].empty() && values[i] == owned[i].data())
            values[i] = nullptr;
    }
    owned.clear();
}

void OneRow::appendTextForm(std::vector<uint8_t> &out, const QString &text)
{
    // A text beyond what four prefix bytes can count is cut there rather than written with a
    // prefix that lies about the length.
    const uint32_t units = uint32_t(std::min<qsizetype>(text.size(), qsizetype(maxTextPrefixValue - 1)));
    appendPrefix(out, units + 1);
    const size_t start = out.size();
    out.resize(start + 2 * size_t(units));
    uint8_t *dst = out.data() + start;
    const char16_t *src = reinterpret_cast<const char16_t *>(text.utf16());
    for (uint32_t k = 0; k < units; ++k) {
        dst[2 * k] = uint8_t(src[k] & 0xFF);
        dst[2 * k + 1] = uint8_t(src[k] >> 8);
    }
}

void OneRow::appendMissingTextForm(std::vector<uint8_t> &out) { out.push_back(0x80); }
