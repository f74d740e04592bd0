// A test INMOD and notify exit for the `fastload` stand-in: serves the records of a file and writes every
// notification it gets into another file, so tests can check both sides without a shared memory window.
//
// NOTIFY TEXT: a path prefix P. Records come from P + ".records" (each a 4-byte little-endian length and
// the bytes, as fastload --dump-records writes them); each notification appends one line
// "<event> <count0> ... <count7>" to P + ".events". A TEXT starting with "refuse" makes INITIALIZE fail;
// a records file that ends inside a record makes the read fail.

#include "standins/fastload/interface/inmodinterface.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

struct State
{
    std::string prefix;
    std::FILE *records = nullptr;
    std::string error;
};

State &state()
{
    static State s;
    return s;
}

} // namespace

extern "C" {

OMBRIX_MODULE_EXPORT int ombrix_notify(int event, const char *text, const int64_t *counts)
{
    State &s = state();
    if (event == OMBRIX_NOTIFY_INITIALIZE) {
        s.prefix = text ? text : "";
        if (s.prefix.rfind("refuse", 0) == 0) {
            s.error = "test exit refuses to start";
            return 1;
        }
    }
    std::FILE *f = std::fopen((s.prefix + ".events").c_str(), "a");
    if (!f) {
        s.error = "cannot write the events file";
        return 1;
    }
    std::fprintf(f, "%d", event);
    for (int i = 0; counts && i < OMBRIX_COUNT_TOTAL; ++i)
        std::fprintf(f, " %lld", static_cast<long long>(counts[i]));
    std::fprintf(f, "\n");
    std::fclose(f);
    return 0;
}

OMBRIX_MODULE_EXPORT void *ombrix_inmod_open(void)
{
    State &s = state();
    s.records = std::fopen((s.prefix + ".records").c_str(), "rb");
    if (!s.records) {
        s.error = "no records file " + s.prefix + ".records";
        return nullptr;
    }
    return &s;
}

OMBRIX_MODULE_EXPORT int ombrix_inmod_read(void *ctx, unsigned char *buf, int capacity, int *length)
{
    State *s = static_cast<State *>(ctx);
    unsigned char le[4];
    const size_t got = std::fread(le, 1, 4, s->records);
    if (got == 0)
        return OMBRIX_INMOD_END;
    const uint32_t n = uint32_t(le[0]) | uint32_t(le[1]) << 8 | uint32_t(le[2]) << 16 | uint32_t(le[3]) << 24;
    if (got != 4 || n > uint32_t(capacity) || std::fread(buf, 1, n, s->records) != n) {
        s->error = "the records file is truncated";
        return OMBRIX_INMOD_ERROR;
    }
    *length = int(n);
    return OMBRIX_INMOD_RECORD;
}

OMBRIX_MODULE_EXPORT void ombrix_inmod_close(void *ctx)
{
    State *s = static_cast<State *>(ctx);
    if (s && s->records) {
        std::fclose(s->records);
        s->records = nullptr;
    }
}

OMBRIX_MODULE_EXPORT const char *ombrix_last_error(void)
{
    return state().error.c_str();
}

} // extern "C"
