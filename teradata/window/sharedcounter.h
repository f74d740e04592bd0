// A counter of units (ring slots) shared by two processes: a 12-byte block inside the window (lock
// count, value, waiters; signed 32-bit each) plus two named kernel objects, an auto-reset event
// (base + "_Event") that wakes a waiter and a lock semaphore (base + "_Mut", maximum 10) that queues
// lockers under contention. Both processes must run exactly these algorithms on the same block:
//
//   lock:    atomically add 1 to the lock count; result > 1: wait on the lock semaphore (no time limit).
//   unlock:  atomically subtract 1; result > 0: release the lock semaphore by 1.
//   post(n): n = 0 does nothing. Lock; atomically add n to value; read waiters; unlock; when the
//            waiters read was non-zero, set the event.
//   wait(n, t): lock; value >= n: go to take. Else add 1 to waiters, unlock, and repeat: wait on the
//            event for at most t ms; time-out: atomically subtract 1 from waiters, return "timed out";
//            woken and value >= n (read without the lock): leave the loop. Then lock, subtract 1 from
//            waiters. Take: atomically subtract n from value, unlock, return "taken".
//
// The event is set only when a poster saw a waiter, so each counter serves one waiting party at a time
// (the writer waits on freeSlots, the reader on filledSlots); any number of threads may post.
//
// One allowance on top: before locking, wait() spins briefly (bounded, reading the value only) in case
// the units are about to arrive. The spin writes nothing, so the shared state changes exactly as above;
// it saves the two system calls of a sleep and a wake-up when the other side is only a little behind.
//
// The writer create()s the counter (objects made exclusively, block initialised), the reader open()s it.
// The block must stay mapped while the counter is used; the counter does not own the mapping.
#pragma once
#include "namedevent.h"
#include "namedsemaphore.h"
#include "waitresult.h"
#include <cstdint>
#include <string>

class SharedCounter
{
public:
    static constexpr int32_t kLockSemaphoreMaximum = 10;

    SharedCounter() = default;
    ~SharedCounter() { closeHandles(); }
    SharedCounter(const SharedCounter &) = delete;
    SharedCounter &operator=(const SharedCounter &) = delete;

    // Creates "<baseName>_Event" (auto-reset, not signalled) and "<baseName>_Mut" (0 of 10), then sets
    // lock count = 0, waiters = 0, value = initialValue in `block`. True on failure: the counter is then
    // invalid and whatever object was made is closed again (its name removed).
    [[nodiscard]] bool create(const std::string &baseName, uint8_t *block, int32_t initialValue);
    // Opens the two objects of an existing counter whose block is at `block`. True on failure.
    [[nodiscard]] bool open(const std::string &baseName, uint8_t *block);
    bool isValid() const { return event_.isOpen() && lockSemaphore_.isOpen() && block_; }

    // Adds n units and wakes a waiter. n = 0 does nothing at all.
    void post(int32_t n);
    // Takes n units, waiting for them at most timeoutMs milliseconds (platform::kWaitForever: no limit).
    // True when the wait timed out (nothing taken, waiters restored); false when the units were taken.
    // A kernel failure of the event wait counts as a time-out.
    [[nodiscard]] bool wait(int32_t n, int32_t timeoutMs);

    // Closes the event and the semaphore (the creator also removes their names) and forgets the block.
    void closeHandles();

    // The block's fields, read atomically (for diagnostics and tests).
    int32_t value() const;
    int32_t waiters() const;
    int32_t lockCount() const;

    static std::string eventName(const std::string &baseName);
    static std::string lockName(const std::string &baseName);

private:
    void lock();
    void unlock();
    int32_t *field(int index) const { return reinterpret_cast<int32_t *>(block_) + index; }

    uint8_t *block_ = nullptr;
    platform::NamedEvent event_;
    platform::NamedSemaphore lockSemaphore_;
};
