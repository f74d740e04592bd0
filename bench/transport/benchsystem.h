// What the transport benchmark needs from the operating system beyond the platform layer: pinning a
// thread to a processor, how busy each processor is, starting this program again as the reader process,
// and pipes. One header, one source per operating system (benchsystem_posix.cpp here).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace benchsys {

int processorCount();
// The processors this program may run on, as it was started (under `taskset -c 12-14`, those three);
// the benchmark chooses its pairs among them only.
const std::vector<int> &allowedProcessors();
// Binds the calling thread to one processor (-1: to the allowed ones again).
void pinThread(int cpu);
// Fraction of time each processor was idle during the given milliseconds (1.0 = idle all the time).
std::vector<double> idleFractions(int milliseconds);
// Per processor: (idle, total) time in the system's own units since it started; empty, or shorter than
// processorCount(), when the system does not tell. The per-system part of idleFractions.
std::vector<std::pair<uint64_t, uint64_t>> cpuTimes();

// A one-way pipe; ends are plain descriptors/handles as integers, inherited by started children.
struct Pipe
{
    intptr_t readEnd = -1;
    intptr_t writeEnd = -1;
};
[[nodiscard]] bool makePipe(Pipe *pipe);
void closeEnd(intptr_t &end);
// Writes or reads exactly `size` bytes; false at end of file or on an error.
bool writeAll(intptr_t end, const void *data, size_t size);
bool readAll(intptr_t end, void *data, size_t size);
// One read of at most `size` bytes: the count read, 0 at end of file, -1 on an error.
long readSome(intptr_t end, void *data, size_t size);

// Starts this program again with the given arguments; returns a child id (> 0) or -1.
intptr_t startSelf(const std::vector<std::string> &arguments);
// Waits for the child to end; its exit code (128 + signal when killed).
int waitChild(intptr_t child);

} // namespace benchsys
