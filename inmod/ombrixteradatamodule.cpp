// OmbrixTeradata: the INMOD and notify-exit module of a TeradataWriter load.
//
// As notify exit it receives the NOTIFY TEXT "<total size> <window name>" and opens that window
// (OMBRIX_NOTIFY_INITIALIZE); at the end of each phase and at the end of the job it writes FastLoad's
// counts into the window's loadStatistics. As INMOD it hands FastLoad one record per call, taken from the
// ring with the window's reader side, and reports end of data on the writer's end command.
//
// Waiting: the module waits for filled slots in slices of waitSliceMs. After each empty slice it checks
// that the writer still exists: the writer is the process that started FastLoad (FastLoad's parent when
// the window was opened), watched from then on (on Windows through a handle, so that its identity cannot
// pass to a new process). When that process has gone, or FastLoad was handed to another parent, the read
// fails instead of waiting forever. The window's shared state is used exactly as the protocol says;
// the check only looks at the process table. OMBRIX_INMOD_IDLE_TIMEOUT_MS (milliseconds, default 0 = no
// limit) additionally bounds how long one record may be waited for while the writer lives.

#include "standins/fastload/interface/inmodinterface.h"

#include "platform/processliveness.h"
#include "teradata/window/sharedmemorywindowreader.h"

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int32_t waitSliceMs = 250;
constexpr char idleTimeoutVariable[] = "OMBRIX_INMOD_IDLE_TIMEOUT_MS";
constexpr char badNotifyText[] = "OmbrixTeradata: the NOTIFY TEXT is not \"<size> <window name>\": ";
constexpr char noWindow[] =
    "OmbrixTeradata: no window is open; the NOTIFY statement must name it before the loading starts";
constexpr char writerGone[] = "OmbrixTeradata: the writing process has gone; no more records will come";
constexpr char idleTimedOut[] = "OmbrixTeradata: no record arrived within the idle time-out of ";
constexpr char recordTooLong[] = "OmbrixTeradata: the window's records are longer than FastLoad's buffer";
constexpr char badRecordLength[] = "OmbrixTeradata: a record in the window claims more bytes than its slot holds";

struct ModuleState
{
    SharedMemoryWindowReader reader;
    int64_t writerProcessId = 0;
    platform::ProcessWatch writer;   // held from the window's opening: on Windows its identity stays its own
    int64_t idleTimeoutMs = 0;
};

ModuleState &state()
{
    static ModuleState s;
    return s;
}

std::string &lastError()
{
    static thread_local std::string text;
    return text;
}

int failWith(const std::string &text, int result)
{
    lastError() = text;
    return result;
}

bool writerHasGone(const ModuleState &s)
{
    return platform::parentProcessId() != s.writerProcessId || !s.writer.isAlive();
}

int openWindow(const char *text)
{
    ModuleState &s = state();
    uint32_t totalSize = 0;
    std::string name;
    const std::string_view t = text ? std::string_view(text) : std::string_view();
    if (SharedMemoryWindowReader::parseNotifyText(t, &totalSize, &name))
        return failWith(badNotifyText + std::string(t), 1);
    std::string error;
    if (s.reader.open(name, totalSize, &error))
        return failWith("OmbrixTeradata: " + error, 1);
    s.writerProcessId = platform::parentProcessId();
    (void)s.writer.watch(s.writerProcessId);   // an unwatchable writer is still asked by its identity
    s.idleTimeoutMs = 0;
    if (const char *v = std::getenv(idleTimeoutVariable)) {
        const long long ms = std::atoll(v);
        s.idleTimeoutMs = ms > 0 ? ms : 0;
    }
    return 0;
}

} // namespace

extern "C" {

OMBRIX_MODULE_EXPORT int ombrix_notify(int event, const char *text, const int64_t *counts)
{
    ModuleState &s = state();
    switch (event) {
    case OMBRIX_NOTIFY_INITIALIZE:
        return openWindow(text);
    case OMBRIX_NOTIFY_PHASE1_END:
    case OMBRIX_NOTIFY_PHASE2_END:
    case OMBRIX_NOTIFY_EXIT:
        if (!s.reader.isOpen())
            return failWith(noWindow, 1);
        if (counts) {
            std::array<int64_t, windowlayout::kStatisticsCount> c{};
            static_assert(windowlayout::kStatisticsCount == OMBRIX_COUNT_TOTAL);
            std::memcpy(c.data(), counts, sizeof c);
            s.reader.writeStatistics(c);
        }
        if (event == OMBRIX_NOTIFY_EXIT)
            s.reader.close();
        return 0;
    default:
        return 0; // events of later versions are not ours to refuse
    }
}

OMBRIX_MODULE_EXPORT void *ombrix_inmod_open(void)
{
    ModuleState &s = state();
    if (!s.reader.isOpen()) {
        failWith(noWindow, 0);
        return nullptr;
    }
    return &s;
}

OMBRIX_MODULE_EXPORT int ombrix_inmod_read(void *ctx, unsigned char *buf, int capacity, int *length)
{
    auto *s = static_cast<ModuleState *>(ctx);
    if (!s || !s->reader.isOpen())
        return failWith(noWindow, OMBRIX_INMOD_ERROR);
    // The clock is read only once a slice has gone by empty, never for a record that is there: a load
    // asks for millions of records. The first empty slice lasted at least waitSliceMs, so counting the
    // wait from waitSliceMs before its end never makes the idle time-out fire early.
    std::chrono::steady_clock::time_point started;
    bool waitedEmpty = false;
    for (;;) {
        const uint8_t *record = nullptr;
        switch (s->reader.nextSlot(waitSliceMs, &record)) {
        case SharedMemoryWindowReader::Slot::Record: {
            const int32_t n = s->reader.heldRecordLength();
            if (n < 0) {
                s->reader.releaseSlot();
                return failWith(badRecordLength, OMBRIX_INMOD_ERROR);
            }
            if (n > capacity) {
                s->reader.releaseSlot();
                return failWith(recordTooLong, OMBRIX_INMOD_ERROR);
            }
            std::memcpy(buf, record, size_t(n));
            *length = n;
            s->reader.releaseSlot();
            return OMBRIX_INMOD_RECORD;
        }
        case SharedMemoryWindowReader::Slot::End:
            *length = 0;
            return OMBRIX_INMOD_END;
        case SharedMemoryWindowReader::Slot::TimedOut:
            if (writerHasGone(*s))
                return failWith(writerGone, OMBRIX_INMOD_ERROR);
            if (s->idleTimeoutMs > 0) {
                const auto now = std::chrono::steady_clock::now();
                if (!waitedEmpty) {
                    started = now - std::chrono::milliseconds(waitSliceMs);
                    waitedEmpty = true;
                }
                const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - started).count();
                if (waited >= s->idleTimeoutMs)
                    return failWith(idleTimedOut + std::to_string(s->idleTimeoutMs) + " ms", OMBRIX_INMOD_ERROR);
            }
            break;
        }
    }
}

OMBRIX_MODULE_EXPORT void ombrix_inmod_close(void *) {}

OMBRIX_MODULE_EXPORT const char *ombrix_last_error(void)
{
    return lastError().c_str();
}

} // extern "C"
