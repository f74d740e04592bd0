// Records per second from a writer to a reader in another process, for 100-byte records:
//   Ring          the shared memory window with its counter protocol (one post per record)
//   PipePerRecord a Unix pipe, one write() per record
//   Pipe64KiB     a Unix pipe, records gathered and written in 64 KiB batches
//   Memcpy        the same bytes copied into a ring buffer inside one process (the ceiling)
// each with the two processes wherever the scheduler puts them ("os"), both on one CPU ("same": they
// share every cache level and take turns), on the pair of CPUs with the fastest cache-line transfer
// ("near": SMT siblings or a shared L2/L3 where there are such) and on the pair with the slowest
// ("far"). The pairs are chosen by measuring the latency of a cache line bouncing between CPU 0 and
// every other CPU. After the runs, a table gives the ratios that the performance goals are stated in.
//
// Run: build/bench/bench_transport [--benchmark_min_time=...]; OMBRIX_BENCH_CPUS="a,b;c,d" fixes the
// near and far pairs instead of measuring them.
#include "sharedmemorywindow.h"
#include "sharedmemorywindowreader.h"
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sched.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t kRecordLength = 100;
constexpr int64_t kRecordsPerIteration = 1 << 20;
constexpr size_t kBatchBytes = 65536;
constexpr int32_t kMemoryBufferSize = 1;   // the setting's default, MiB

struct CpuPair
{
    int writer = -1;   // -1: no binding
    int reader = -1;
    double bounceNs = 0;   // one-way cache-line transfer between them, measured
};

constexpr int kPlacements = 4;
CpuPair g_pairs[kPlacements];   // os, same, near, far
const char *const kPlacementNames[kPlacements] = {"os", "same", "near", "far"};

void bindTo(int cpu)
{
    if (cpu < 0)
        return;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    sched_setaffinity(0, sizeof set, &set);
}

void unbind()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int i = 0; i < CPU_SETSIZE; ++i)
        CPU_SET(i, &set);
    sched_setaffinity(0, sizeof set, &set);
}

// Half the round trip of a cache line between two threads pinned to cpus a and b.
double bounceLatencyNs(int a, int b)
{
    alignas(64) static std::atomic<int> line{0};
    line = 0;
    constexpr int rounds = 20000;
    std::thread other([b] {
        bindTo(b);
        for (int i = 0; i < rounds; ++i) {
            while (line.load(std::memory_order_acquire) != 2 * i + 1) {
            }
            line.store(2 * i + 2, std::memory_order_release);
        }
    });
    bindTo(a);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
        line.store(2 * i + 1, std::memory_order_release);
        while (line.load(std::memory_order_acquire) != 2 * i + 2) {
        }
    }
    const auto end = std::chrono::steady_clock::now();
    other.join();
    unbind();
    return std::chrono::duration<double, std::nano>(end - start).count() / rounds / 2;
}

std::string sysfsSharedCaches(int a, int b)
{
    // Which cache levels the kernel says the two CPUs share (under a hypervisor this may not be true).
    std::string shared;
    for (int index = 0; index < 8; ++index) {
        const std::string dir = "/sys/devices/system/cpu/cpu" + std::to_string(a) + "/cache/index" +
                                std::to_string(index) + "/";
        std::ifstream level(dir + "level"), list(dir + "shared_cpu_list");
        std::string lv, cpus;
        if (!(level >> lv) || !(list >> cpus))
            break;
        // Parse "0-3,8-11".
        bool hit = false;
        size_t p = 0;
        while (p < cpus.size()) {
            size_t q = cpus.find(',', p);
            const std::string part = cpus.substr(p, q == std::string::npos ? std::string::npos : q - p);
            const size_t dash = part.find('-');
            const int lo = std::atoi(part.c_str());
            const int hi = dash == std::string::npos ? lo : std::atoi(part.c_str() + dash + 1);
            hit = hit || (b >= lo && b <= hi);
            if (q == std::string::npos)
                break;
            p = q + 1;
        }
        if (hit && shared.find("L" + lv) == std::string::npos)
            shared += (shared.empty() ? "L" : "+L") + lv;
    }
    return shared.empty() ? "none" : shared;
}

void choosePairs()
{
    if (const char *fixed = std::getenv("OMBRIX_BENCH_CPUS")) {
        int a, b, c, d;
        if (std::sscanf(fixed, "%d,%d;%d,%d", &a, &b, &c, &d) == 4) {
            g_pairs[1] = {a, a, 0};
            g_pairs[2] = {a, b, bounceLatencyNs(a, b)};
            g_pairs[3] = {c, d, bounceLatencyNs(c, d)};
            return;
        }
    }
    const int n = int(std::thread::hardware_concurrency());
    if (n < 2)
        return;
    CpuPair best{0, 1, 1e9}, worst{0, 1, 0};
    for (int b = 1; b < n; ++b) {
        const double ns = bounceLatencyNs(0, b);
        if (ns < best.bounceNs)
            best = {0, b, ns};
        if (ns > worst.bounceNs)
            worst = {0, b, ns};
    }
    g_pairs[1] = {0, 0, 0};
    g_pairs[2] = best;
    g_pairs[3] = worst;
}

void fillSource(std::vector<uint8_t> &source)
{
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = uint8_t(i * 131 + 7);
}

// The reader does what FastLoad's module does with a record: copies it out of the ring.
[[noreturn]] void ringReader(const std::string &name, uint32_t totalSize, int cpu)
{
    bindTo(cpu);
    SharedMemoryWindowReader reader;
    std::string error;
    if (reader.open(name, totalSize, &error))
        _exit(2);
    uint8_t copy[kRecordLength];
    for (;;) {
        const uint8_t *record = nullptr;
        const auto slot = reader.nextSlot(60000, &record);
        if (slot != SharedMemoryWindowReader::Slot::Record)
            _exit(slot == SharedMemoryWindowReader::Slot::End ? 0 : 3);
        std::memcpy(copy, record, kRecordLength);
        benchmark::DoNotOptimize(copy);
        reader.releaseSlot();
    }
}

void BM_Ring(benchmark::State &state)
{
    const CpuPair pair = g_pairs[state.range(0)];
    std::vector<uint8_t> source(kRecordLength * 64);
    fillSource(source);
    uint64_t id = uint64_t(getpid()) << 20;
    for (auto _ : state) {
        SharedMemoryWindow window;
        std::string error;
        if (window.create(kRecordLength, kMemoryBufferSize, ++id, 0, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        const pid_t child = fork();
        if (child == 0)
            ringReader(window.name(), window.totalSize(), pair.reader);
        bindTo(pair.writer);
        uint8_t *writePos = window.ringStart();
        bool needFreeSlot = true;
        for (int64_t r = 0; r < kRecordsPerIteration; ++r) {
            if (window.beginRecord(writePos, needFreeSlot))
                break;
            std::memcpy(writePos, source.data() + (r & 63) * kRecordLength, kRecordLength);
            writePos += kRecordLength;
            window.commitRecord(writePos);
        }
        if (window.writeEnd(writePos, needFreeSlot))
            state.SkipWithError("end command not written");
        int status = 0;
        waitpid(child, &status, 0);
        unbind();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            state.SkipWithError("reader failed");
    }
    state.SetItemsProcessed(state.iterations() * kRecordsPerIteration);
    state.SetBytesProcessed(state.iterations() * kRecordsPerIteration * kRecordLength);
}

[[noreturn]] void pipeReader(int fd, int cpu)
{
    bindTo(cpu);
    std::vector<uint8_t> buffer(kBatchBytes);
    int64_t total = 0;
    for (;;) {
        const ssize_t n = read(fd, buffer.data(), buffer.size());
        if (n <= 0)
            break;
        total += n;
    }
    _exit(total == kRecordsPerIteration * int64_t(kRecordLength) ? 0 : 3);
}

bool writeAll(int fd, const uint8_t *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

void pipeTransport(benchmark::State &state, bool batched)
{
    const CpuPair pair = g_pairs[state.range(0)];
    std::vector<uint8_t> source(kRecordLength * 64);
    fillSource(source);
    std::vector<uint8_t> batch(kBatchBytes);
    const size_t perBatch = kBatchBytes / kRecordLength;
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds) != 0) {
            state.SkipWithError("pipe");
            break;
        }
        const pid_t child = fork();
        if (child == 0) {
            close(fds[1]);
            pipeReader(fds[0], pair.reader);
        }
        close(fds[0]);
        bindTo(pair.writer);
        bool ok = true;
        size_t filled = 0;
        for (int64_t r = 0; r < kRecordsPerIteration && ok; ++r) {
            const uint8_t *record = source.data() + (r & 63) * kRecordLength;
            if (!batched) {
                ok = writeAll(fds[1], record, kRecordLength);
                continue;
            }
            std::memcpy(batch.data() + filled * kRecordLength, record, kRecordLength);
            if (++filled == perBatch) {
                ok = writeAll(fds[1], batch.data(), filled * kRecordLength);
                filled = 0;
            }
        }
        if (ok && filled)
            ok = writeAll(fds[1], batch.data(), filled * kRecordLength);
        close(fds[1]);
        int status = 0;
        waitpid(child, &status, 0);
        unbind();
        if (!ok || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            state.SkipWithError("pipe transfer failed");
    }
    state.SetItemsProcessed(state.iterations() * kRecordsPerIteration);
    state.SetBytesProcessed(state.iterations() * kRecordsPerIteration * kRecordLength);
}

void BM_PipePerRecord(benchmark::State &state)
{
    pipeTransport(state, false);
}

void BM_Pipe64KiB(benchmark::State &state)
{
    pipeTransport(state, true);
}

void BM_Memcpy(benchmark::State &state)
{
    std::vector<uint8_t> source(kRecordLength * 64);
    fillSource(source);
    std::vector<uint8_t> ring(kMemoryBufferSize * 1048576);
    const size_t slots = ring.size() / kRecordLength;
    for (auto _ : state) {
        size_t slot = 0;
        for (int64_t r = 0; r < kRecordsPerIteration; ++r) {
            std::memcpy(ring.data() + slot * kRecordLength, source.data() + (r & 63) * kRecordLength,
                        kRecordLength);
            if (++slot == slots)
                slot = 0;
        }
        benchmark::DoNotOptimize(ring.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kRecordsPerIteration);
    state.SetBytesProcessed(state.iterations() * kRecordsPerIteration * kRecordLength);
}

BENCHMARK(BM_Ring)->DenseRange(0, kPlacements - 1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PipePerRecord)->DenseRange(0, kPlacements - 1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pipe64KiB)->DenseRange(0, kPlacements - 1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy)->UseRealTime()->Unit(benchmark::kMillisecond);

// Keeps the records-per-second figure of every run for the ratio table.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> itemsPerSecond;
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            const auto it = run.counters.find("items_per_second");
            if (!run.error_occurred && it != run.counters.end())
                itemsPerSecond[run.benchmark_name()] = it->second;
        }
    }
};

void printRatios(const RatioReporter &reporter)
{
    auto rate = [&reporter](const std::string &name) {
        const auto it = reporter.itemsPerSecond.find(name);
        return it == reporter.itemsPerSecond.end() ? 0.0 : it->second;
    };
    const double memcpyRate = rate("BM_Memcpy/real_time");
    std::printf("\nPlacement: os = unbound; same = CPU %d for both (shares every cache); "
                "near = CPUs %d,%d (line bounce %.0f ns, kernel says shared: %s); "
                "far = CPUs %d,%d (%.0f ns, shared: %s)\n",
                g_pairs[1].writer, g_pairs[2].writer, g_pairs[2].reader, g_pairs[2].bounceNs,
                sysfsSharedCaches(g_pairs[2].writer, g_pairs[2].reader).c_str(), g_pairs[3].writer,
                g_pairs[3].reader, g_pairs[3].bounceNs,
                sysfsSharedCaches(g_pairs[3].writer, g_pairs[3].reader).c_str());
    std::printf("%-6s %14s %14s %14s %12s %12s %10s\n", "place", "ring rec/s", "pipe/rec rec/s",
                "pipe64K rec/s", "ring/pipe1", "ring/pipe64K", "ring/memcpy");
    for (int p = 0; p < kPlacements; ++p) {
        const std::string arg = "/" + std::to_string(p) + "/real_time";
        const double ring = rate("BM_Ring" + arg);
        const double pipe1 = rate("BM_PipePerRecord" + arg);
        const double pipe64 = rate("BM_Pipe64KiB" + arg);
        std::printf("%-6s %14.0f %14.0f %14.0f %11.2fx %11.2fx %9.3fx\n", kPlacementNames[p], ring, pipe1,
                    pipe64, pipe1 > 0 ? ring / pipe1 : 0.0, pipe64 > 0 ? ring / pipe64 : 0.0,
                    memcpyRate > 0 ? ring / memcpyRate : 0.0);
    }
    std::printf("memcpy %14.0f rec/s\nGoals: ring/pipe1 >= 5, ring/pipe64K >= 0.25\n", memcpyRate);
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    choosePairs();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printRatios(reporter);
    benchmark::Shutdown();
    return 0;
}
