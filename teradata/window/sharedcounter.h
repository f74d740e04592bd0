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
// How this implementation takes and gives units goes beyond that text in ways the other side cannot
// tell apart from it, so a peer running exactly the algorithms above still works with it (the reasons
// are set out in docs/window.md):
//   - lock: a compare-and-swap of the lock count from 0 to 1 (what an add that yields 1 does), tried
//     again whenever the count is seen back at 0, first with PAUSEs, then yielding, then every 50 us.
//     This side never adds to a count above 0, so it never queues on the lock semaphore (a plain peer
//     that queues is released by unlock() as the protocol says), and a wait for the lock leaves no trace:
//     a timed wait gives it up at its time-out, and abandonLockWaits() ends it for a peer that died
//     inside the lock.
//   - wait: this process is the counter's only taker (the protocol gives each counter one waiting
//     party), and units only ever arrive in between, so a value seen >= n can be taken with one atomic
//     subtraction without the lock. The result of that subtraction is remembered: while it says units
//     are left, the next wait subtracts at once without reading the value first. Before it sleeps, a wait
//     polls the value for a while (spaced PAUSEs, then yielding the processor), so that a partner a few
//     records behind costs no system call on either side. Sleeping is the plain algorithm.
//   - take-ahead (setTakeAhead; the writer on freeSlots, the reader on filledSlots): a wait that finds
//     more units than it needs takes several with one subtraction and keeps the surplus (heldUnits)
//     for later waits, so the counter's line is touched once per batch instead of once per record.
//     Posts are never batched: every post adds its units at once.
//
// The writer create()s the counter (objects made exclusively, block initialised), the reader open()s it.
// The block must stay mapped while the counter is used; the counter does not own the mapping.
#pragma once
#include "platform/namedevent.h"
#include "platform/namedsemaphore.h"
#include "platform/waitresult.h"
#include <atomic>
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

    // Adds n units and wakes a waiter. n = 0 does nothing at all. True when the units could not be
    // posted: the lock was abandoned (abandonLockWaits) while another party held it.
    bool post(int32_t n);
    // Takes n units, waiting for them at most timeoutMs milliseconds (platform::kWaitForever: no limit).
    // True when the wait timed out (nothing taken, waiters restored); false when the units were taken.
    // A kernel failure of the event wait counts as a time-out.
    [[nodiscard]] bool wait(int32_t n, int32_t timeoutMs);

    // Take-ahead (None by default): a wait that finds more than n units takes more and holds the surplus
    // for later waits. All: every unit it finds. KeepOneVisible: at most kMaxTakeAhead more, and never
    // the last unit it sees, so that the value stays above 0 for as long as any unit is left that
    // this side has not used (what the other side may watch). Only for a counter whose only taker is
    // this object.
    enum class TakeAhead { None, All, KeepOneVisible };
    static constexpr int32_t kMaxTakeAhead = 64;
    void setTakeAhead(TakeAhead mode) { takeAhead_ = mode; }
    // PAUSEs between two looks at the value while a wait polls (the same polling time in all).
    void setPollSpacing(int pausesPerPoll) { pausesPerPoll_ = pausesPerPoll; }
    // Units taken from the block but not yet handed out by wait() (take-ahead's surplus).
    int32_t heldUnits() const { return held_; }
    // Hands out one held unit, as wait(1, ...) would first; false when none is held (nothing changed).
    bool takeHeldUnit()
    {
        if (held_ <= 0)
            return false;
        --held_;
        return true;
    }

    // For the abort of a run, or once the peer's process has ended (any thread): from now on a wait for
    // the counter's lock gives up after a grace period of 100 ms, a post then posts nothing (and says
    // so) and a wait reports a time-out. For a peer that died inside the lock, which would otherwise hold
    // it for ever. A lock that is free is still taken at once.
    void abandonLockWaits() { abandoned_.store(true); }

    // Closes the event and the semaphore (the creator also removes their names) and forgets the block.
    void closeHandles();

    // The block's fields, read atomically (for diagnostics and tests).
    int32_t value() const;
    int32_t waiters() const;
    int32_t lockCount() const;

    static std::string eventName(const std::string &baseName);
    static std::string lockName(const std::string &baseName);

private:
    bool lock(int32_t timeoutMs = -1);
    void unlock();
    bool take(int32_t n, int32_t available);
    bool waitPlain(int32_t n, int32_t timeoutMs);
    int32_t *field(int index) const { return reinterpret_cast<int32_t *>(block_) + index; }

    uint8_t *block_ = nullptr;
    int32_t held_ = 0;        // units taken ahead (take-ahead)
    int32_t known_ = 0;       // the value is at least this (the result of this side's last subtraction)
    TakeAhead takeAhead_ = TakeAhead::None;
    int pausesPerPoll_ = 96;
    std::atomic<bool> abandoned_{false};
    platform::NamedEvent event_;
    platform::NamedSemaphore lockSemaphore_;
};
