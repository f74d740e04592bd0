// Records per second from a writer to a reader in another process, 100-byte records:
//   ring     the shared memory window with its counter protocol (one post per record), the reader
//            copying each record out as FastLoad's module does
//   pipe64K  a pipe written in 64 KiB blocks, read in 64 KiB blocks
//   pipe1    a pipe written and read one record per call
// on two placements: "near", a pair of processors that share a cache (fast cache-line transfer), and
// "far", a pair that does not.
//
// Honest figures on a shared virtual machine: the cost of moving a line between two processors changes
// within seconds there, and other programs come and go. So the program first measures the line-transfer
// time of every pair of the processors it may use (its affinity mask: `taskset -c 12-14` keeps it on
// those) a few times and splits the readings into two classes at their widest gap: the boundary between
// near and far is this machine's, not a fixed figure. Then every sample is taken on its own: the busy
// processors are left out, every pair of the others is measured, the fastest (near) or slowest (far) is
// picked, the sample runs, and the pair's transfer time is measured again; a sample whose two readings
// disagree by more than 25% (or show a thread that lost its processor), or that do not both fall in the
// placement's class, is dropped and taken again (up to six tries).
// The transports are interleaved (one sample of each in turn, for each placement) and the rounds
// repeated; the table gives medians with min-max and, in every cell, how many samples were kept and how
// many dropped; the ratios are taken round by round between samples that ran one after the other.
//
// Usage: bench_transport [--rounds N] [--scale F] [--only ring|pipe64K|pipe1]
//        (defaults: 5 rounds, scale 1 = about a minute, every transport)
// OMBRIX_BENCH_CPUS="a,b;c,d" fixes the near pair (a,b) and the far pair (c,d) instead of choosing them.
// bench_transport --pick near|far, --transfer-ns A B, --classes: the pair choice, the measurement and
// the near/far boundary alone (for bench/loadrun/run.sh).
#include "benchsystem.h"
#include "bench/samplespread.h"
#include "teradata/window/sharedmemorywindow.h"
#include "teradata/window/sharedmemorywindowreader.h"
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kRecordLength = 100;
constexpr size_t kBlockBytes = 65536;
constexpr int32_t kMemoryBufferSize = 1;   // the setting's default, MiB
constexpr double kAgreement = 0.25;        // before/after transfer times may differ by this fraction
constexpr double kBusyIdle = 0.5;          // a processor idle less than this is left out
constexpr double kPreemptedNs = 1000;      // a "transfer" this slow means a thread lost its processor
// Two classes of readings are told apart when the slower is at least this much slower than the faster.
constexpr double kClassGap = 1.5;
constexpr int kTriesPerSample = 6;

enum Transport { Ring, Pipe64K, Pipe1, kTransports };
const char *const kTransportNames[kTransports] = {"ring", "pipe64K", "pipe1"};
enum Placement { Near, Far, kPlacements };
const char *const kPlacementNames[kPlacements] = {"near", "far"};

void fillSource(std::vector<uint8_t> &source)
{
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = uint8_t(i * 131 + 7);
}

// ---- line-transfer time ------------------------------------------------------------------------------

// Half the round trip of a cache line between threads pinned to a and b: the smallest of a few short
// bursts, so that a burst in which either thread lost its processor does not count. The partner is
// started and settled on its processor before the first burst is timed.
double transferNs(int a, int b, int roundsPerBurst = 500, int bursts = 3)
{
    alignas(64) static std::atomic<int> line{0};
    alignas(64) static std::atomic<bool> partnerReady{false};
    line = 0;
    partnerReady = false;
    const int total = roundsPerBurst * bursts;
    benchsys::pinThread(a);
    std::thread other([b, total] {
        benchsys::pinThread(b);
        partnerReady = true;
        for (int i = 0; i < total; ++i) {
            while (line.load(std::memory_order_acquire) != 2 * i + 1) {
            }
            line.store(2 * i + 2, std::memory_order_release);
        }
    });
    while (!partnerReady.load())
        std::this_thread::yield();
    double best = 1e12;
    for (int burst = 0, i = 0; burst < bursts; ++burst) {
        const auto start = Clock::now();
        for (int k = 0; k < roundsPerBurst; ++k, ++i) {
            line.store(2 * i + 1, std::memory_order_release);
            while (line.load(std::memory_order_acquire) != 2 * i + 2) {
            }
        }
        const auto end = Clock::now();
        best = std::min(best, std::chrono::duration<double, std::nano>(end - start).count() / roundsPerBurst / 2);
    }
    other.join();
    benchsys::pinThread(-1);
    return best;
}

struct Pair
{
    int writer = -1;
    int reader = -1;
    double ns = 0;
};

bool fixedPairs(Pair pairs[kPlacements])
{
    const char *fixed = std::getenv("OMBRIX_BENCH_CPUS");
    int a, b, c, d;
    if (!fixed || std::sscanf(fixed, "%d,%d;%d,%d", &a, &b, &c, &d) != 4)
        return false;
    pairs[Near] = {a, b, 0};
    pairs[Far] = {c, d, 0};
    return true;
}

// The near/far boundary of this machine, from the transfer times of every pair of the allowed
// processors, each pair measured `passes` times (classify: the readings sorted, split at the widest
// ratio between neighbours). With a ratio below kClassGap there is one class only (every pair shares a cache, or none
// does) and `boundaryNs` is 0: near and far are then the fastest and slowest pair, unchecked.
struct Classes
{
    double boundaryNs = 0;
    double nearLo = 0, nearHi = 0, farLo = 0, farHi = 0;
    size_t nearReadings = 0, farReadings = 0;
};

Classes classify(std::vector<double> readings);

// Every line-transfer reading of the run (the first measurement's and those of every pair choice), from
// which the classes are told again before each sample is judged: a class that was not to be seen at the
// start counts as soon as it shows.
std::vector<double> &pooledReadings()
{
    static std::vector<double> readings;
    return readings;
}

void pool(double ns)
{
    if (ns < kPreemptedNs)
        pooledReadings().push_back(ns);
}

// A pair of this virtual machine switches between the classes within seconds, and for a moment every
// pair may be in one: the readings of up to five such measurements a quarter of a second apart are
// pooled until they show two classes.
Classes measureClasses(int passes = 3)
{
    const std::vector<int> &cpus = benchsys::allowedProcessors();
    std::vector<double> readings;
    Classes c;
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (attempt > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        for (int pass = 0; pass < passes; ++pass)
            for (size_t i = 0; i < cpus.size(); ++i)
                for (size_t j = i + 1; j < cpus.size(); ++j) {
                    const double ns = transferNs(cpus[i], cpus[j], 300, 2);
                    if (ns < kPreemptedNs)
                        readings.push_back(ns);
                    pool(ns);
                }
        c = classify(readings);
        if (c.boundaryNs > 0)
            break;
    }
    return c;
}

Classes classify(std::vector<double> readings)
{
    Classes c;
    if (readings.empty())
        return c;
    std::sort(readings.begin(), readings.end());
    size_t split = 0;   // the first reading of the slow class
    double widest = 1;
    // A class needs two readings at least: one odd reading is no class.
    for (size_t i = 2; i + 2 <= readings.size(); ++i) {
        const double gap = readings[i] / std::max(1.0, readings[i - 1]);
        if (gap > widest) {
            widest = gap;
            split = i;
        }
    }
    if (widest < kClassGap) {
        c.nearLo = c.farLo = readings.front();
        c.nearHi = c.farHi = readings.back();
        c.nearReadings = c.farReadings = readings.size();
        return c;
    }
    c.nearLo = readings.front();
    c.nearHi = readings[split - 1];
    c.farLo = readings[split];
    c.farHi = readings.back();
    c.nearReadings = split;
    c.farReadings = readings.size() - split;
    c.boundaryNs = std::sqrt(c.nearHi * c.farLo);
    return c;
}

std::string describe(const Classes &c)
{
    const std::vector<int> &cpus = benchsys::allowedProcessors();
    std::string list;
    for (const int cpu : cpus)
        list += (list.empty() ? "" : ",") + std::to_string(cpu);
    char text[320];
    if (c.boundaryNs == 0)
        std::snprintf(text, sizeof text,
                      "line transfer on processors %s: one class, %.0f-%.0f ns (%zu readings); near = fastest "
                      "pair, far = slowest, placement not checked",
                      list.c_str(), c.nearLo, c.nearHi, c.nearReadings);
    else
        std::snprintf(text, sizeof text,
                      "line transfer on processors %s: near %.0f-%.0f ns (%zu readings), far %.0f-%.0f ns (%zu "
                      "readings); boundary %.0f ns",
                      list.c_str(), c.nearLo, c.nearHi, c.nearReadings, c.farLo, c.farHi, c.farReadings,
                      c.boundaryNs);
    return text;
}

// The pair for a placement, among the allowed processors that are not busy right now.
Pair choosePair(Placement placement)
{
    Pair fixed[kPlacements];
    if (fixedPairs(fixed)) {
        Pair p = fixed[placement];
        p.ns = transferNs(p.writer, p.reader);
        return p;
    }
    const std::vector<int> &allowed = benchsys::allowedProcessors();
    const std::vector<double> idle = benchsys::idleFractions(100);
    std::vector<int> cpus;
    for (const int c : allowed)
        if (size_t(c) < idle.size() && idle[size_t(c)] >= kBusyIdle)
            cpus.push_back(c);
    if (cpus.size() < 2)   // everything busy: take all and let the agreement test judge
        cpus = allowed;
    Pair best{-1, -1, 1e12}, worst{-1, -1, -1};
    for (size_t i = 0; i < cpus.size(); ++i)
        for (size_t j = i + 1; j < cpus.size(); ++j) {
            const double ns = transferNs(cpus[i], cpus[j], 300, 2);
            pool(ns);
            if (ns < best.ns)
                best = {cpus[i], cpus[j], ns};
            if (ns > worst.ns)
                worst = {cpus[i], cpus[j], ns};
        }
    Pair p = placement == Near ? best : worst;
    p.ns = transferNs(p.writer, p.reader);   // the "before" reading, as precise as the "after" one
    return p;
}

// ---- the reader processes ----------------------------------------------------------------------------

// argv: --reader ring NAME SIZE CPU READY_FD | --reader pipe64K|pipe1 DATA_FD DATA_WRITE_FD BYTES CPU READY_FD
int readerMain(int argc, char **argv)
{
    const std::string kind = argv[2];
    const uint8_t ready = 1;
    if (kind == "ring" && argc == 7) {
        benchsys::pinThread(std::atoi(argv[5]));
        intptr_t readyEnd = std::atoll(argv[6]);
        SharedMemoryWindowReader reader;
        std::string error;
        if (reader.open(argv[3], uint32_t(std::strtoul(argv[4], nullptr, 10)), &error))
            return 2;
        if (!benchsys::writeAll(readyEnd, &ready, 1))
            return 2;
        uint8_t copy[kRecordLength];
        for (;;) {
            const uint8_t *record = nullptr;
            const auto slot = reader.nextSlot(60000, &record);
            if (slot == SharedMemoryWindowReader::Slot::End)
                break;
            if (slot != SharedMemoryWindowReader::Slot::Record)
                return 3;
            std::memcpy(copy, record, kRecordLength);
            asm volatile("" : : "r"(copy) : "memory");
            reader.releaseSlot();
        }
        return benchsys::writeAll(readyEnd, &ready, 1) ? 0 : 4;
    }
    if ((kind == "pipe64K" || kind == "pipe1") && argc == 8) {
        intptr_t data = std::atoll(argv[3]);
        intptr_t otherEnd = std::atoll(argv[4]);
        benchsys::closeEnd(otherEnd);
        const long long expected = std::atoll(argv[5]);
        benchsys::pinThread(std::atoi(argv[6]));
        intptr_t readyEnd = std::atoll(argv[7]);
        if (!benchsys::writeAll(readyEnd, &ready, 1))
            return 2;
        long long total = 0;
        if (kind == "pipe1") {
            uint8_t record[kRecordLength];
            while (benchsys::readAll(data, record, kRecordLength)) {
                asm volatile("" : : "r"(record) : "memory");
                total += kRecordLength;
            }
        } else {
            std::vector<uint8_t> block(kBlockBytes);
            for (long n; (n = benchsys::readSome(data, block.data(), block.size())) > 0;)
                total += n;
        }
        if (total != expected)
            return 3;
        return benchsys::writeAll(readyEnd, &ready, 1) ? 0 : 4;
    }
    return 1;
}

// ---- the writer's side of one sample -----------------------------------------------------------------

struct Sample
{
    double recordsPerSecond = 0;
    bool ok = false;
};

// Starts the reader, waits for its "ready", writes, and stops the clock at the reader's "done": the
// start and end of the processes are not measured.
Sample runSample(Transport transport, const Pair &pair, int64_t records)
{
    Sample sample;
    std::vector<uint8_t> source(kRecordLength * 64);
    fillSource(source);
    benchsys::Pipe ready;
    if (!benchsys::makePipe(&ready))
        return sample;
    benchsys::Pipe data;
    SharedMemoryWindow window;
    std::vector<std::string> args{"--reader", kTransportNames[transport]};
    static uint64_t id = uint64_t(std::chrono::system_clock::now().time_since_epoch().count()) & 0xFFFFFFFFFFull;
    if (transport == Ring) {
        std::string error;
        if (window.create(kRecordLength, kMemoryBufferSize, ++id, 0, &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return sample;
        }
        args.insert(args.end(), {window.name(), std::to_string(window.totalSize())});
    } else {
        if (!benchsys::makePipe(&data))
            return sample;
        args.insert(args.end(), {std::to_string(data.readEnd), std::to_string(data.writeEnd),
                                 std::to_string(records * kRecordLength)});
    }
    args.insert(args.end(), {std::to_string(pair.reader), std::to_string(ready.writeEnd)});
    const intptr_t child = benchsys::startSelf(args);
    benchsys::closeEnd(ready.writeEnd);
    benchsys::closeEnd(data.readEnd);
    if (child < 0)
        return sample;
    benchsys::pinThread(pair.writer);
    uint8_t byte = 0;
    bool ok = benchsys::readAll(ready.readEnd, &byte, 1);
    const auto start = Clock::now();
    if (ok && transport == Ring) {
        uint8_t *writePos = window.ringStart();
        bool needFreeSlot = true;
        for (int64_t r = 0; r < records && ok; ++r) {
            ok = !window.beginRecord(writePos, needFreeSlot);
            if (!ok)
                break;
            std::memcpy(writePos, source.data() + (r & 63) * kRecordLength, kRecordLength);
            writePos += kRecordLength;
            window.commitRecord(writePos);
        }
        ok = ok && !window.writeEnd(writePos, needFreeSlot);
    } else if (ok && transport == Pipe1) {
        for (int64_t r = 0; r < records && ok; ++r)
            ok = benchsys::writeAll(data.writeEnd, source.data() + (r & 63) * kRecordLength, kRecordLength);
    } else if (ok) {
        std::vector<uint8_t> block(kBlockBytes);
        const size_t perBlock = kBlockBytes / kRecordLength;
        size_t filled = 0;
        for (int64_t r = 0; r < records && ok; ++r) {
            std::memcpy(block.data() + filled * kRecordLength, source.data() + (r & 63) * kRecordLength,
                        kRecordLength);
            if (++filled == perBlock) {
                ok = benchsys::writeAll(data.writeEnd, block.data(), filled * kRecordLength);
                filled = 0;
            }
        }
        ok = ok && (filled == 0 || benchsys::writeAll(data.writeEnd, block.data(), filled * kRecordLength));
    }
    benchsys::closeEnd(data.writeEnd);
    ok = benchsys::readAll(ready.readEnd, &byte, 1) && ok;
    const auto end = Clock::now();
    benchsys::pinThread(-1);
    ok = benchsys::waitChild(child) == 0 && ok;
    benchsys::closeEnd(ready.readEnd);
    window.release();
    sample.ok = ok;
    sample.recordsPerSecond = double(records) / std::chrono::duration<double>(end - start).count();
    return sample;
}

// ---- statistics --------------------------------------------------------------------------------------

// A cell: median (min-max) and "kept/dropped" samples.
std::string millions(const Spread &s, size_t dropped)
{
    char text[96];
    std::snprintf(text, sizeof text, "%6.2f (%.2f-%.2f) %zu/%zu", s.median / 1e6, s.min / 1e6, s.max / 1e6, s.n,
                  dropped);
    return text;
}

std::string ratio(const Spread &s, size_t dropped)
{
    char text[96];
    std::snprintf(text, sizeof text, "%5.2fx (%.2f-%.2f) %zu/%zu", s.median, s.min, s.max, s.n, dropped);
    return text;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--reader") == 0)
        return readerMain(argc, argv);
    // For bench/loadrun/run.sh: "--pick near|far" prints "writer reader ns" of the pair a sample of
    // that placement would take now; "--transfer-ns a b" prints the line-transfer time of a pair;
    // "--classes" prints the near/far boundary in ns (0: one class) and describes the classes on stderr.
    if (argc == 3 && std::strcmp(argv[1], "--pick") == 0) {
        const Pair p = choosePair(std::strcmp(argv[2], "far") == 0 ? Far : Near);
        std::printf("%d %d %.0f\n", p.writer, p.reader, p.ns);
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "--transfer-ns") == 0) {
        std::printf("%.0f\n", transferNs(std::atoi(argv[2]), std::atoi(argv[3])));
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--classes") == 0) {
        const Classes c = measureClasses();
        std::fprintf(stderr, "%s\n", describe(c).c_str());
        std::printf("%.0f\n", c.boundaryNs);
        return 0;
    }
    int rounds = 5;
    double scale = 1;
    std::string only;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--scale") == 0)
            scale = std::max(0.01, std::atof(argv[i + 1]));
        else if (std::strcmp(argv[i], "--only") == 0)
            only = argv[i + 1];
    }
    // Records per sample: about a quarter of a second each on the development machine.
    const int64_t recordsOf[kTransports] = {int64_t(2000000 * scale), int64_t(4000000 * scale),
                                            int64_t(150000 * scale)};

    Pair fixed[kPlacements];
    const bool pairsFixed = fixedPairs(fixed);
    Classes classes = measureClasses();
    std::printf("%s%s\n", describe(classes).c_str(),
                pairsFixed ? " (pairs fixed by OMBRIX_BENCH_CPUS)" : "");
    size_t unchecked = 0;
    const auto placed = [&](Placement p, double a, double b) {
        if (classes.boundaryNs == 0)
            return true;
        return p == Near ? std::max(a, b) < classes.boundaryNs : std::min(a, b) > classes.boundaryNs;
    };

    // rate[placement][transport][round], 0 where no sample agreed; dropped[placement][transport] counts
    // the samples thrown away.
    std::vector<double> rate[kPlacements][kTransports];
    size_t dropped[kPlacements][kTransports] = {};
    std::vector<double> transfer[kPlacements];
    std::printf("%-5s %-4s %-8s %-7s %16s %12s\n", "round", "place", "transport", "cpus", "transfer ns",
                "Mrec/s");
    for (int round = 0; round < rounds; ++round)
        for (int p = 0; p < kPlacements; ++p)
            for (int t = 0; t < kTransports; ++t) {
                double got = 0;
                if (!only.empty() && only != kTransportNames[t]) {
                    rate[p][t].push_back(0);
                    continue;
                }
                for (int attempt = 0; attempt < kTriesPerSample && got == 0; ++attempt) {
                    const Pair pair = choosePair(Placement(p));
                    const Sample s = runSample(Transport(t), pair, recordsOf[t]);
                    const double after = transferNs(pair.writer, pair.reader);
                    pool(after);
                    if (classes.boundaryNs == 0 && !pairsFixed) {
                        classes = classify(pooledReadings());
                        if (classes.boundaryNs > 0)
                            std::printf("%s\n", describe(classes).c_str());
                    }
                    unchecked += classes.boundaryNs == 0;
                    const bool agree = std::fabs(after - pair.ns) <= kAgreement * std::min(after, pair.ns) &&
                                       std::max(after, pair.ns) < kPreemptedNs;
                    const bool inClass = placed(Placement(p), after, pair.ns);
                    std::printf("%-5d %-5s %-8s %3d,%-3d %7.0f ->%5.0f %12.2f%s\n", round + 1,
                                kPlacementNames[p], kTransportNames[t], pair.writer, pair.reader, pair.ns,
                                after, s.recordsPerSecond / 1e6,
                                !s.ok ? "  FAILED"
                                : !agree ? "  (readings disagree: dropped)"
                                : !inClass ? "  (not in the placement's class at the moment: dropped)"
                                : classes.boundaryNs == 0 ? "  (one class so far: placement not checked)" : "");
                    std::fflush(stdout);
                    if (!s.ok)
                        return 1;
                    if (agree && inClass) {
                        got = s.recordsPerSecond;
                        transfer[p].push_back((after + pair.ns) / 2);
                    } else {
                        ++dropped[p][t];
                    }
                }
                rate[p][t].push_back(got);
            }

    std::printf("\nMillions of 100-byte records per second, median (min-max) of the kept samples, then kept/dropped\n"
                "samples; ratios per round between samples taken one after the other, then the rounds that had\n"
                "both samples / the rounds that lacked one.\n");
    std::printf("%-5s %-18s %-28s %-28s %-28s %-24s %-24s\n", "place", "transfer ns", "ring", "pipe64K", "pipe1",
                "ring/pipe64K", "ring/pipe1");
    for (int p = 0; p < kPlacements; ++p) {
        std::vector<double> kept[kTransports], toBlock, toRecord;
        for (int t = 0; t < kTransports; ++t)
            for (double r : rate[p][t])
                if (r > 0)
                    kept[t].push_back(r);
        for (int round = 0; round < rounds; ++round) {
            const double ring = rate[p][Ring][size_t(round)];
            if (ring > 0 && rate[p][Pipe64K][size_t(round)] > 0)
                toBlock.push_back(ring / rate[p][Pipe64K][size_t(round)]);
            if (ring > 0 && rate[p][Pipe1][size_t(round)] > 0)
                toRecord.push_back(ring / rate[p][Pipe1][size_t(round)]);
        }
        const Spread ns = spread(transfer[p]);
        size_t droppedAll = 0;
        for (int t = 0; t < kTransports; ++t)
            droppedAll += dropped[p][t];
        char nsText[48];
        std::snprintf(nsText, sizeof nsText, "%.0f (%.0f-%.0f) %zu/%zu", ns.median, ns.min, ns.max, ns.n, droppedAll);
        std::printf("%-5s %-18s %-28s %-28s %-28s %-24s %-24s\n", kPlacementNames[p], nsText,
                    millions(spread(kept[Ring]), dropped[p][Ring]).c_str(),
                    millions(spread(kept[Pipe64K]), dropped[p][Pipe64K]).c_str(),
                    millions(spread(kept[Pipe1]), dropped[p][Pipe1]).c_str(),
                    ratio(spread(toBlock), size_t(rounds) - toBlock.size()).c_str(),
                    ratio(spread(toRecord), size_t(rounds) - toRecord.size()).c_str());
    }
    if (unchecked > 0)
        std::printf("%zu samples were judged while only one class of pairs had been seen (placement not checked).\n",
                    unchecked);
    std::printf("Goals: ring/pipe64K >= 0.25 (stretch 0.5), ring/pipe1 >= 5, on both placements.\n");
    return 0;
}
