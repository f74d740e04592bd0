// The host's CSV reader against the limit of its task: a plain field splitter that finds each line's
// end and each field's commas (and a quoted field's closing quote) with memchr, reads the file in the
// same 1 MiB blocks, and decodes nothing. The reader does that and more: it checks and widens the text
// to UTF-16, parses keys and floats, and builds the host's stored value forms.
//
// Two files, generated into a temporary folder (or given): "ten", 10 columns of keys, floats and texts
// with accents, a few quoted fields with commas and doubled quotes; and "load", the file of
// bench/loadrun/run.sh (id:K, amount:F, name, city). For each file the reader and the splitter run one
// pass each in turn (interleaved), after one warm-up pass of each that is not counted, for N rounds;
// the table gives nanoseconds per row, median (min-max) with the samples kept/dropped (none is dropped:
// the program cannot tell a disturbed pass), and the ratio reader/splitter taken round by round.
// Pin it (taskset -c 12) and compare within one run: other programs on the machine make it noisy.
//
// Usage: bench_csvreader [--rounds N] [--rows N] [FILE...]   (defaults: 9 rounds, 1000000 rows)
//        bench_csvreader --once reader|splitter FILE        one pass, for callgrind
#include "bench/samplespread.h"
#include "standins/host/csvformat.h"
#include "standins/ombrixcore/mainui.h"
#include "standins/ombrixcore/onerow.h"

#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t kBlock = 1 << 20;   // as the reader's

struct Pass
{
    long long rows = 0;
    unsigned long long check = 0;   // keeps the work from being optimised away
    double seconds = 0;
    bool ok = false;
};

Pass readerPass(const std::string &path)
{
    Pass p;
    const auto start = std::chrono::steady_clock::now();
    CsvReader reader;
    QString error;
    if (reader.open(QString::fromStdString(path), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return p;
    }
    OneRow row;
    reader.setLayout(row);
    const int n = reader.nColumns();
    for (;;) {
        const CsvReader::Result r = reader.next(row, &error);
        if (r == CsvReader::End)
            break;
        if (r == CsvReader::Failed) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return p;
        }
        ++p.rows;
        for (int i = 0; i < n; ++i)
            p.check += *row.value(i);
    }
    p.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    p.ok = true;
    return p;
}

// Lines and fields by memchr; a field that starts with a quote ends at the quote that is not doubled.
// The header is split like any line; a quoted line break is not looked for (the files have none).
Pass splitterPass(const std::string &path)
{
    Pass p;
    const auto start = std::chrono::steady_clock::now();
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) {
        std::perror(path.c_str());
        return p;
    }
    std::vector<char> buffer(kBlock);
    size_t fill = 0;
    long long lines = 0;
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data() + fill, buffer.size() - fill);
        if (got < 0) {
            std::perror(path.c_str());
            ::close(fd);
            return p;
        }
        fill += size_t(got);
        const char *b = buffer.data();
        const char *e = b + fill;
        for (;;) {
            const auto *nl = static_cast<const char *>(std::memchr(b, '\n', size_t(e - b)));
            if (!nl) {
                if (got == 0 && b < e)
                    nl = e;   // a last line without its line feed
                else
                    break;
            }
            const char *lineEnd = (nl > b && nl[-1] == '\r') ? nl - 1 : nl;
            for (const char *f = b;;) {
                const char *fieldEnd;
                if (f < lineEnd && *f == '"') {
                    const char *q = f + 1;
                    for (;;) {
                        q = static_cast<const char *>(std::memchr(q, '"', size_t(lineEnd - q)));
                        if (!q || q + 1 >= lineEnd || q[1] != '"')
                            break;
                        q += 2;
                    }
                    fieldEnd = q ? q + 1 : lineEnd;
                } else {
                    const auto *comma = static_cast<const char *>(std::memchr(f, ',', size_t(lineEnd - f)));
                    fieldEnd = comma ? comma : lineEnd;
                }
                p.check += size_t(fieldEnd - f);
                if (fieldEnd >= lineEnd)
                    break;
                f = fieldEnd + 1;
            }
            ++lines;
            b = nl == e ? e : nl + 1;
        }
        if (got == 0)
            break;
        fill = size_t(e - b);
        std::memmove(buffer.data(), b, fill);
        if (fill == buffer.size())
            buffer.resize(buffer.size() * 2);
    }
    ::close(fd);
    p.rows = lines - 1;   // the header
    p.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    p.ok = true;
    return p;
}

bool writeFile(const std::string &path, long long rows, bool ten)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    if (ten) {
        std::fputs("id:K,amount:F,name,city,code:K,rate:F,street,country,note,qty:K\n", f);
        for (long long i = 0; i < rows; ++i) {
            const char *note = (i % 50 == 0) ? "\"says \"\"hello\"\", then, goes\"" : "plain note";
            std::fprintf(f, "%lld,%.2f,Zoë Ångström %lld,Besançon %lld,%lld,%.4f,Rue de l'Église %lld,Österreich,%s,%lld\n",
                         i, double(i % 100000) / 7.0, i, i % 500, i % 9973, double(i % 1000) / 3.0, i % 211, note,
                         i % 17);
        }
    } else {
        std::fputs("id:K,amount:F,name,city\n", f);
        for (long long i = 0; i < rows; ++i)
            std::fprintf(f, "%lld,%.2f,Zoë Ångström %lld,Besançon %lld\n", i, double(i % 100000) / 7.0, i, i % 500);
    }
    return std::fclose(f) == 0;
}

} // namespace

int main(int argc, char **argv)
{
    MainUI::setLogLevel(0);
    if (argc == 4 && std::strcmp(argv[1], "--once") == 0) {
        const Pass p = std::strcmp(argv[2], "reader") == 0 ? readerPass(argv[3]) : splitterPass(argv[3]);
        std::printf("%lld rows %.4f s (check %llu)\n", p.rows, p.seconds, p.check);
        return p.ok ? 0 : 1;
    }
    int rounds = 9;
    long long rows = 1000000;
    std::vector<std::pair<std::string, std::string>> files;   // label, path
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--rows") == 0 && i + 1 < argc)
            rows = std::max(1LL, std::atoll(argv[++i]));
        else
            files.emplace_back(argv[i], argv[i]);
    }
    QTemporaryDir dir;
    if (files.empty()) {
        if (!dir.isValid())
            return 1;
        const std::string ten = dir.filePath(QStringLiteral("ten.csv")).toStdString();
        const std::string load = dir.filePath(QStringLiteral("load.csv")).toStdString();
        if (!writeFile(ten, rows, true) || !writeFile(load, rows, false)) {
            std::fprintf(stderr, "cannot write the files into %s\n", qPrintable(dir.path()));
            return 1;
        }
        files = {{"ten", ten}, {"load", load}};
    }
    std::printf("%d interleaved rounds per file, one warm-up pass of each first (not counted); ns per row,\n"
                "median (min-max) kept/dropped; the ratio reader/splitter round by round.\n",
                rounds);
    std::printf("%-6s %-9s %-30s %-30s %s\n", "file", "rows", "reader ns/row", "splitter ns/row", "reader/splitter");
    for (const auto &[label, path] : files) {
        if (!readerPass(path).ok || !splitterPass(path).ok)
            return 1;
        std::vector<double> reader, splitter, ratio;
        long long n = 0;
        for (int r = 0; r < rounds; ++r) {
            const Pass a = readerPass(path);
            const Pass b = splitterPass(path);
            if (!a.ok || !b.ok)
                return 1;
            if (a.rows != b.rows) {
                std::fprintf(stderr, "%s: the reader read %lld rows, the splitter %lld\n", path.c_str(), a.rows, b.rows);
                return 1;
            }
            n = a.rows;
            reader.push_back(a.seconds * 1e9 / double(a.rows));
            splitter.push_back(b.seconds * 1e9 / double(b.rows));
            ratio.push_back(a.seconds / b.seconds);
        }
        char cells[3][64];
        const Spread s[3] = {spread(reader), spread(splitter), spread(ratio)};
        for (int k = 0; k < 2; ++k)
            std::snprintf(cells[k], sizeof cells[k], "%.1f (%.1f-%.1f) %zu/0", s[k].median, s[k].min, s[k].max, s[k].n);
        std::snprintf(cells[2], sizeof cells[2], "%.2fx (%.2f-%.2f) %zu/0", s[2].median, s[2].min, s[2].max, s[2].n);
        std::printf("%-6s %-9lld %-30s %-30s %s\n", label.c_str(), n, cells[0], cells[1], cells[2]);
    }
    std::printf("Goal: reader within 1.5x of the splitter.\n");
    return 0;
}
