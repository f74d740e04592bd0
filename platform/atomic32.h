// Interlocked 32-bit operations on memory that several processes share (a mapped section). Every
// operation is a full memory barrier, so bytes written before an atomicAdd32 are visible to a process
// that observes its result.
#pragma once
#include <cstdint>

namespace platform {

// Adds `delta` to *target atomically and returns the new value.
int32_t atomicAdd32(int32_t *target, int32_t delta);
// Reads *target atomically (never torn, never cached in a register).
int32_t atomicLoad32(const int32_t *target);
// Stores `value` into *target atomically.
void atomicStore32(int32_t *target, int32_t value);
// A hint to the processor inside a busy-wait loop (x86 PAUSE); does nothing where there is none.
void spinPause();

} // namespace platform
