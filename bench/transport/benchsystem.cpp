// The helpers of benchsystem.h that are the same on every system, built on the per-system forms.
#include "benchsystem.h"

#include <chrono>
#include <thread>

namespace benchsys {

bool readAll(intptr_t end, void *data, size_t size)
{
    auto *p = static_cast<char *>(data);
    while (size > 0) {
        const long n = readSome(end, p, size);
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

std::vector<double> idleFractions(int milliseconds)
{
    const auto before = cpuTimes();
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    const auto after = cpuTimes();
    std::vector<double> idle(size_t(processorCount()), 1.0);
    for (size_t i = 0; i < idle.size() && i < before.size() && i < after.size(); ++i) {
        const uint64_t total = after[i].second - before[i].second;
        if (total > 0)
            idle[i] = double(after[i].first - before[i].first) / double(total);
    }
    return idle;
}

} // namespace benchsys
