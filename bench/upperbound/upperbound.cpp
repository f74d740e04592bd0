// The in-process upper bound of a TeradataWriter load: what one process does when the ring has no
// reader to wait for and nothing to post. The host's CSV reader decodes each row of the file (as the
// readCSV node does), the TeradataWriter's encoders put its record into the next slot of a 1 MiB ring
// (indicator bytes zeroed, one encoder call per column, as the load run feeds a row), and the ring wraps.
// The columns are those of bench/loadrun/run.sh: id INTEGER, amount FLOAT, name CHAR(40), city CHAR(20).
//
// Usage: bench_upperbound CSV [REPEAT]   Prints "rows seconds rows_per_second" of each pass, the
// fastest last (REPEAT passes, default 1; the first pass also warms the page cache).
#include "standins/host/csvformat.h"
#include "standins/ombrixcore/mainui.h"
#include "standins/ombrixcore/onerow.h"
#include "teradata/encoders.h"
#include "teradata/scriptbuilder.h"
#include "teradata/teradatawriter.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kRingBytes = 1 << 20;   // the memoryBufferSize default

// One pass over the file; false on an error (printed).
bool pass(const QString &path, double *seconds, long long *rows)
{
    const auto start = std::chrono::steady_clock::now();
    CsvReader reader;
    QString error;
    if (reader.open(path, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    OneRow row;
    reader.setLayout(row);

    TeradataWriter w{XMLNode::emptyNode(), nullptr};
    w.settings.Definitions = {Def{QStringLiteral("id"), 4, Def::Integer}, Def{QStringLiteral("name"), 40, Def::String},
                              Def{QStringLiteral("city"), 20, Def::String}};
    RecordColumnLists lists;
    if (prepareRecordColumns(w, row, lists, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    TeradataRunState &run = w.run;
    const size_t slotSize = size_t(run.recordLength) + 5;
    std::vector<uint8_t> ring(kRingBytes / slotSize * slotSize);
    uint8_t *slot = ring.data();
    const size_t n = run.encoders.size();
    long long count = 0, rejected = 0;
    for (;;) {
        const CsvReader::Result r = reader.next(row, &error);
        if (r == CsvReader::End)
            break;
        if (r == CsvReader::Failed) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return false;
        }
        ++count;
        slot[0] = 0;
        beginRecordFields(run, slot + 1);
        bool ok = true;
        for (size_t j = 0; j < n && ok; ++j)
            ok = !run.encoders[j](w, int(j), row.value(run.sourceColumns[j]));
        if (!ok) {
            ++rejected;
            continue;
        }
        slot += slotSize;
        if (slot == ring.data() + ring.size())
            slot = ring.data();
    }
    asm volatile("" : : "r"(ring.data()) : "memory");
    *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    *rows = count;
    if (rejected)
        std::fprintf(stderr, "%lld rows rejected\n", rejected);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_upperbound CSV [REPEAT]\n");
        return 2;
    }
    MainUI::setLogLevel(0);
    const int repeat = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    double best = 0;
    long long rows = 0;
    for (int i = 0; i < repeat; ++i) {
        double seconds = 0;
        if (!pass(QString::fromLocal8Bit(argv[1]), &seconds, &rows))
            return 1;
        std::printf("%lld %.4f %.0f\n", rows, seconds, rows / seconds);
        best = (best == 0 || seconds < best) ? seconds : best;
    }
    if (repeat > 1)
        std::printf("%lld %.4f %.0f\n", rows, best, rows / best);
    return 0;
}
