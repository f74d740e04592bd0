// Every column encoder, chosen the way a run chooses it (selectEncoder, for each column definition type
// and each host value type), fed the input as a stored text, a key and a float. The stored value, the
// record field and the null-indicator byte are heap blocks of exactly their size, so a read or write
// past any of them is a finding. Each call must either accept (the field written, the write position
// advanced by exactly the width) or reject with the encoder's own status (the position unchanged); the
// text encoders' fields are checked against a character-by-character model.
#include "teradata/columntypes.h"
#include "teradata/encoders.h"
#include "teradata/floatparser.h"
#include "tests/fuzz/fuzzsupport.h"
#include "tests/support/numbertextrule.h"
#include "standins/ombrixcore/onerow.h"
#include "teradata/teradatawriter.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The UTF-8 bytes the text encoders write for the units: a surrogate pair as one code point, any other
// unit (an unpaired surrogate too) as a code point of its own; whole characters only, as many as fit.
// CHAR fills the field up with spaces (pad), VARCHAR does not.
Bytes charModel(const std::u16string &units, size_t width, bool *allFit, bool pad = true)
{
    Bytes out;
    *allFit = true;
    for (size_t i = 0; i < units.size(); ++i) {
        uint32_t c = units[i];
        Bytes one;
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00u);
            one = {uint8_t(0xF0 | (c >> 18)), uint8_t(0x80 | ((c >> 12) & 0x3F)), uint8_t(0x80 | ((c >> 6) & 0x3F)),
                   uint8_t(0x80 | (c & 0x3F))};
            ++i;
        } else if (c < 0x80) {
            one = {uint8_t(c)};
        } else if (c < 0x800) {
            one = {uint8_t(0xC0 | (c >> 6)), uint8_t(0x80 | (c & 0x3F))};
        } else {
            one = {uint8_t(0xE0 | (c >> 12)), uint8_t(0x80 | ((c >> 6) & 0x3F)), uint8_t(0x80 | (c & 0x3F))};
        }
        if (out.size() + one.size() > width) {
            *allFit = false;
            break;
        }
        out.insert(out.end(), one.begin(), one.end());
    }
    if (pad)
        out.resize(width, ' ');
    return out;
}

struct Call
{
    bool rejected;
    ptrdiff_t advance;
    Bytes field;
    bool indicator;
};

// One encoder call with exact heap blocks: the stored value, the field (its bytes in the record at the
// most), one indicator byte.
Call encode(TeradataWriter &w, ColumnEncoder encoder, int j, const Bytes &stored)
{
    const int32_t declared = std::max(w.run.fieldWidths[size_t(j)], int32_t(0));
    const int32_t width = int32_t(columntypes::recordBytes(*columntypes::fieldRuleOf(encoder), declared));
    std::unique_ptr<uint8_t[]> value(new uint8_t[stored.size()]);
    std::memcpy(value.get(), stored.data(), stored.size());
    std::unique_ptr<uint8_t[]> field(new uint8_t[size_t(width)]);
    std::memset(field.get(), 0xCC, size_t(width));
    std::unique_ptr<uint8_t[]> indicator(new uint8_t[1]);
    indicator[0] = 0;
    w.run.indicatorPos = indicator.get() - (j >> 3);   // the column's bit lands in the one byte
    w.run.writePos = field.get();
    w.run.rowStatus = 0;
    Call c;
    c.rejected = encoder(w, j, value.get());
    c.advance = w.run.writePos - field.get();
    c.field.assign(field.get(), field.get() + width);
    c.indicator = (indicator[0] & (0x80u >> (j & 7))) != 0;
    return c;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::scratch();
    if (size < 4)
        return 0;
    // Header: the definition's width, the three cast settings and the column number; then the text.
    const int len = int(data[0]) - 8;   // down to -8: widths below 1 must write nothing
    const int castChar = data[1] & 1;
    const int castFloat = data[1] >> 1 & 3;
    const int castNumber = data[1] >> 3 & 1;
    const int j = data[2] & 15;
    const int maxStringLength = int(data[3]) - 8;
    std::u16string units;
    for (size_t i = 4; i + 1 < size; i += 2)
        units += char16_t(data[i] | (data[i + 1] << 8));
    // Not fromUtf16: that would take a leading U+FEFF for a byte-order mark.
    const QString text(reinterpret_cast<const QChar *>(units.data()), qsizetype(units.size()));

    const bool missingText = (data[2] & 0x10) != 0;
    Bytes storedText;
    if (missingText)
        OneRow::appendMissingTextForm(storedText);
    else
        OneRow::appendTextForm(storedText, text);
    Bytes storedKey(4), storedFloat(8);
    std::memcpy(storedKey.data(), data, 4);
    for (size_t k = 0; k < 8; ++k)
        storedFloat[k] = k + 4 < size ? data[k + 4] : 0;

    static TeradataWriter w(XMLNode::emptyNode(), nullptr);
    w.settings.castChar = castChar;
    w.settings.castFloat = castFloat;
    w.settings.castNumber = castNumber;
    w.settings.maxStringLength = maxStringLength;
    w.run = TeradataRunState();
    w.run.columnNames.resize(j + 1);

    const int types[] = {-1, Def::String, Def::Float, Def::Decimal, Def::ByteInt, Def::SmallInt, Def::Integer, Def::BigInt,
                         Def::VarChar};
    for (int t : types) {
        w.settings.Definitions.clear();
        if (t >= 0)
            w.settings.Definitions.append(Def{QStringLiteral("C"), len, t});
        for (int meta : {int(MetaInfo::Text), int(MetaInfo::Key), int(MetaInfo::Float)}) {
            w.run.encoders.clear();
            w.run.fieldWidths.clear();
            w.run.recordLength = 0;
            (void)selectEncoder(w, j, QStringLiteral("c"), meta);
            const ColumnEncoder encoder = w.run.encoders[size_t(j)];
            const Bytes &stored = meta == MetaInfo::Text ? storedText : meta == MetaInfo::Key ? storedKey : storedFloat;
            const Call c = encode(w, encoder, j, stored);
            const int32_t width = std::max(w.run.fieldWidths[size_t(j)], int32_t(0));
            const bool varChar = encoder == encodeTextVarChar;
            const size_t varLength = varChar ? size_t(c.field[0] | (c.field[1] << 8)) : 0;
            if (c.rejected) {
                fuzz::check(c.advance == 0, "a rejecting encoder leaves the write position");
                fuzz::check(w.run.rowStatus >= RowStatus::CharTooWide && w.run.rowStatus <= RowStatus::NotAFloat,
                            "a rejection sets an encoder status");
            } else if (varChar) {
                fuzz::check(varLength <= size_t(width) && c.advance == ptrdiff_t(2 + varLength),
                            "a VARCHAR field advances by its length bytes and its text",
                            QStringLiteral("advance %1, width %2").arg(c.advance).arg(width));
            } else {
                fuzz::check(c.advance == width, "an accepting encoder advances by the field width",
                            QStringLiteral("advance %1, width %2").arg(c.advance).arg(width));
            }

            if (meta == MetaInfo::Text && missingText) {
                fuzz::check(!c.rejected && c.indicator, "a missing text is accepted as null");
            } else if (varChar) {
                bool allFit = false;
                const Bytes expected = charModel(units, size_t(width), &allFit, false);
                fuzz::check(c.rejected == (!allFit && castChar == 0), "VARCHAR refuses exactly the texts too wide");
                if (!c.rejected)
                    fuzz::check(Bytes(c.field.begin() + 2, c.field.begin() + 2 + ptrdiff_t(varLength)) == expected,
                                "VARCHAR holds the longest whole-character UTF-8 prefix, unpadded", text.left(40));
            } else if (encoder == encodeTextChar) {
                bool allFit = false;
                const Bytes expected = charModel(units, size_t(width), &allFit);
                fuzz::check(c.rejected == (!allFit && castChar == 0), "CHAR refuses exactly the texts too wide");
                if (!c.rejected)
                    fuzz::check(c.field == expected, "CHAR field holds the longest whole-character UTF-8 prefix",
                                text.left(40));
            } else if (encoder == encodeTextNumber) {
                const bool allNumber = numberTextMeetsTheRule(units);
                const bool tooWide = units.size() > size_t(width);
                fuzz::check(c.rejected == (tooWide || !allNumber), "a number text is refused exactly when bad");
                if (c.rejected) {
                    fuzz::check(w.run.rowStatus == (tooWide ? RowStatus::NumberTooWide : RowStatus::NumberBadCharacter),
                                "the number text's status names the cause");
                } else {
                    Bytes expected(units.begin(), units.end());
                    expected.resize(size_t(width), ' ');
                    fuzz::check(c.field == expected, "a number text is copied and filled with spaces");
                }
            } else if (encoder == encodeTextFloat) {
                bool ok = false;
                const double d = parseFloatText(units.data(), qsizetype(units.size()), &ok);
                if (ok) {
                    double written;
                    std::memcpy(&written, c.field.data(), 8);
                    fuzz::check(!c.rejected && std::bit_cast<uint64_t>(written) == std::bit_cast<uint64_t>(d)
                                    && !c.indicator,
                                "a float text is written as the parser reads it");
                } else {
                    fuzz::check(c.rejected == (castFloat == 0), "a bad float text is refused only without a cast");
                }
            } else if (meta == MetaInfo::Key) {
                uint32_t key;
                std::memcpy(&key, storedKey.data(), 4);
                fuzz::check(c.indicator == (key == 0xFFFFFFFFu && !c.rejected), "a missing key sets the null bit");
            }
        }
    }
    return 0;
}
