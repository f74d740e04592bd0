#include "benchsystem.h"
#include <cerrno>
#include <chrono>
#include <fstream>
#include <sched.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace benchsys {

int processorCount()
{
    return int(std::thread::hardware_concurrency());
}

const std::vector<int> &allowedProcessors()
{
    // Read once, before the first pin changes the thread's mask.
    static const std::vector<int> allowed = [] {
        std::vector<int> cpus;
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) == 0) {
            for (int i = 0; i < CPU_SETSIZE; ++i)
                if (CPU_ISSET(i, &set))
                    cpus.push_back(i);
        }
        if (cpus.empty())
            for (int i = 0; i < processorCount(); ++i)
                cpus.push_back(i);
        return cpus;
    }();
    return allowed;
}

void pinThread(int cpu)
{
    const std::vector<int> &allowed = allowedProcessors();
    cpu_set_t set;
    CPU_ZERO(&set);
    if (cpu >= 0) {
        CPU_SET(cpu, &set);
    } else {
        for (const int i : allowed)
            CPU_SET(i, &set);
    }
    (void)sched_setaffinity(0, sizeof set, &set);
}

// Per processor: (idle + iowait, total) jiffies from /proc/stat.
std::vector<std::pair<uint64_t, uint64_t>> cpuTimes()
{
    std::vector<std::pair<uint64_t, uint64_t>> times(static_cast<size_t>(processorCount()));
    std::ifstream stat("/proc/stat");
    std::string line;
    while (std::getline(stat, line)) {
        if (line.compare(0, 3, "cpu") != 0 || line.size() < 4 || line[3] < '0' || line[3] > '9')
            continue;
        std::istringstream in(line.substr(3));
        size_t cpu = 0;
        in >> cpu;
        uint64_t v = 0, total = 0, idle = 0;
        for (int field = 0; in >> v; ++field) {
            total += v;
            if (field == 3 || field == 4)
                idle += v;
        }
        if (cpu < times.size())
            times[cpu] = {idle, total};
    }
    return times;
}

bool makePipe(Pipe *p)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return false;
    p->readEnd = fds[0];
    p->writeEnd = fds[1];
    return true;
}

void closeEnd(intptr_t &end)
{
    if (end >= 0)
        ::close(int(end));
    end = -1;
}

bool writeAll(intptr_t end, const void *data, size_t size)
{
    auto *p = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = ::write(int(end), p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

long readSome(intptr_t end, void *data, size_t size)
{
    for (;;) {
        const ssize_t n = ::read(int(end), data, size);
        if (n < 0 && errno == EINTR)
            continue;
        return long(n);
    }
}

intptr_t startSelf(const std::vector<std::string> &arguments)
{
    std::vector<std::string> all{"/proc/self/exe"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    for (std::string &a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    return pid;
}

int waitChild(intptr_t child)
{
    int status = 0;
    while (::waitpid(pid_t(child), &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace benchsys
