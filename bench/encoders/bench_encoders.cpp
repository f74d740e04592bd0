// Encoding benchmarks. Every figure is measured beside its baseline in the same run:
//  - a typical 10-column row (4 keys, 3 decimal texts, 3 short texts) encoded into consecutive slotCount of a
//    ring, as the feeding loop does (indicator bytes zeroed, one encoder call per column);
//  - a 20-character ASCII text into its CHAR(20) field and into a VARCHAR(20) field, beside a plain memcpy
//    of its 40 source bytes;
//  - parseFloatText beside strtod and std::from_chars on the same texts.
#include "teradata/encoders.h"
#include "teradata/floatparser.h"
#include "standins/ombrixcore/mainui.h"
#include "standins/ombrixcore/onerow.h"
#include "teradata/scriptbuilder.h"
#include "teradata/teradatawriter.h"

#include <benchmark/benchmark.h>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A ring of slotCount as large as the default 1 MiB window, so the records leave the cache as in a load.
constexpr size_t kRingBytes = 1 << 20;

struct RowSetup
{
    TeradataWriter w{XMLNode::emptyNode(), nullptr};
    OneRow row;
    std::vector<uint8_t> ring;
    std::vector<const uint8_t *> values;   // per record column, as the feeding loop looks them up
    size_t slotSize = 0;

    RowSetup()
    {
        const char *names[] = {"customer", "store", "product", "sale_day", "amount", "price", "discount",
                               "city", "street", "label"};
        row.setNumberOfColumns(10);
        for (int i = 0; i < 10; ++i) {
            row.setColName(i, QString::fromLatin1(names[i]));
            row.setMetaType(i, MetaInfo{i < 4 ? int(MetaInfo::Key) : int(MetaInfo::Text), -1});
        }
        row.setKey(0, 1234567);
        row.setKey(1, 42);
        row.setKey(2, 987654);
        row.setKey(3, 20240117);
        row.setText(4, QStringLiteral("12345.67"));
        row.setText(5, QStringLiteral("19.99"));
        row.setText(6, QStringLiteral("0.15"));
        row.setText(7, QStringLiteral("Springfield"));
        row.setText(8, QStringLiteral("Evergreen Terrace"));
        row.setText(9, QStringLiteral("promo"));
        for (int i = 0; i < 4; ++i)
            w.settings.Definitions.append(Def{row.getColName(i), 4, Def::Integer});
        for (int i = 4; i < 7; ++i)
            w.settings.Definitions.append(Def{row.getColName(i), 12, Def::Decimal});
        for (int i = 7; i < 10; ++i)
            w.settings.Definitions.append(Def{row.getColName(i), 20, Def::String});

        MainUI::setLogLevel(0);
        RecordColumnLists lists;
        QString error;
        if (prepareRecordColumns(w, row, lists, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            std::abort();
        }
        slotSize = size_t(w.run.recordLength) + 1;   // the command byte in front of each record
        ring.assign(kRingBytes, 0);
        for (int32_t source : w.run.sourceColumns)
            values.push_back(row.value(source));
    }
};

void BM_EncodeTypicalRow(benchmark::State &state)
{
    RowSetup s;
    TeradataRunState &run = s.w.run;
    const size_t slotCount = kRingBytes / s.slotSize;
    const int n = int(run.encoders.size());
    size_t slot = 0;
    for (auto _ : state) {
        uint8_t *record = s.ring.data() + slot * s.slotSize;
        record[0] = 0;
        run.rowStatus = 0;
        beginRecordFields(run, record + 1);
        for (int j = 0; j < n; ++j)
            if (run.encoders[size_t(j)](s.w, j, s.values[size_t(j)]))
                state.SkipWithError("row rejected");
        benchmark::DoNotOptimize(record);
        if (++slot == slotCount)
            slot = 0;
    }
    benchmark::ClobberMemory();
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.slotSize));
}
BENCHMARK(BM_EncodeTypicalRow);

// The baseline of the row: copying the record's bytes, already encoded, into the same slotCount.
void BM_CopyTypicalRecord(benchmark::State &state)
{
    RowSetup s;
    const size_t slotCount = kRingBytes / s.slotSize;
    std::vector<uint8_t> record(s.slotSize, 0x20);
    size_t slot = 0;
    for (auto _ : state) {
        std::memcpy(s.ring.data() + slot * s.slotSize, record.data(), s.slotSize);
        benchmark::ClobberMemory();
        if (++slot == slotCount)
            slot = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CopyTypicalRecord);

struct TextSetup
{
    TeradataWriter w{XMLNode::emptyNode(), nullptr};
    std::vector<uint8_t> stored;
    uint8_t field[64] = {};
    uint8_t indicator[1] = {};

    TextSetup()
    {
        OneRow::appendTextForm(stored, QStringLiteral("ABCDEFGHIJ klmnopqrs"));   // 20 characters
        w.run.fieldWidths = {20};
        w.run.columnNames = {QStringLiteral("t")};
        w.run.indicatorPos = indicator;
    }
};

void BM_Text20IntoChar20(benchmark::State &state)
{
    TextSetup s;
    for (auto _ : state) {
        s.w.run.writePos = s.field;
        benchmark::DoNotOptimize(encodeTextChar(s.w, 0, s.stored.data()));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Text20IntoChar20);

// The same text into a VARCHAR(20) field: its 2-byte length and the 20 bytes, no padding.
void BM_Text20IntoVarChar20(benchmark::State &state)
{
    TextSetup s;
    for (auto _ : state) {
        s.w.run.writePos = s.field;
        benchmark::DoNotOptimize(encodeTextVarChar(s.w, 0, s.stored.data()));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Text20IntoVarChar20);

void BM_Text20Memcpy(benchmark::State &state)
{
    TextSetup s;
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.stored.data());
        std::memcpy(s.field, s.stored.data() + 1, 40);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Text20Memcpy);

// Float texts of the kinds a load carries: amounts, rates, scientific notation, integers.
const std::vector<std::string> &floatTexts()
{
    static const std::vector<std::string> texts = {
        "3.25", "-12345.678", "0.000123", "98765.4321", "1e10", "-2.5E-3", "42", "1234567.89",
        "0.5", "-0.001", "6.02214076e23", "299792458", "19.99", "100.00", "-7.125", "3.14159265358979",
    };
    return texts;
}

void BM_ParseFloatText(benchmark::State &state)
{
    std::vector<std::u16string> texts;
    for (const std::string &t : floatTexts())
        texts.emplace_back(t.begin(), t.end());
    for (auto _ : state) {
        for (const std::u16string &t : texts) {
            bool ok;
            benchmark::DoNotOptimize(parseFloatText(t.data(), qsizetype(t.size()), &ok));
            benchmark::DoNotOptimize(ok);
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(texts.size()));
}
BENCHMARK(BM_ParseFloatText);

// The host's stored form: code units at an odd address, as they follow a one-byte length prefix.
void BM_ParseFloatTextStored(benchmark::State &state)
{
    std::vector<std::vector<uint8_t>> texts;
    for (const std::string &t : floatTexts()) {
        std::vector<uint8_t> stored;
        OneRow::appendTextForm(stored, QString::fromStdString(t));
        texts.push_back(stored);
    }
    for (auto _ : state) {
        for (const std::vector<uint8_t> &t : texts) {
            bool ok;
            benchmark::DoNotOptimize(parseFloatTextLE(t.data() + 1, qsizetype((t.size() - 1) / 2), &ok));
            benchmark::DoNotOptimize(ok);
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(texts.size()));
}
BENCHMARK(BM_ParseFloatTextStored);

void BM_Strtod(benchmark::State &state)
{
    const std::vector<std::string> &texts = floatTexts();
    for (auto _ : state) {
        for (const std::string &t : texts)
            benchmark::DoNotOptimize(std::strtod(t.c_str(), nullptr));
    }
    state.SetItemsProcessed(state.iterations() * int64_t(texts.size()));
}
BENCHMARK(BM_Strtod);

void BM_FromChars(benchmark::State &state)
{
    const std::vector<std::string> &texts = floatTexts();
    for (auto _ : state) {
        for (const std::string &t : texts) {
            double d;
            std::from_chars(t.data(), t.data() + t.size(), d);
            benchmark::DoNotOptimize(d);
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(texts.size()));
}
BENCHMARK(BM_FromChars);

} // namespace

BENCHMARK_MAIN();
