#include "sharedcounter.h"
#include "platform/atomic32.h"
#include "windowlayout.h"
#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

namespace {

enum Field : int { LockCount = 0, Value = 1, Waiters = 2 };

// The block's fields are operated on inline: interlocked 32-bit operations on the mapped memory, the
// same instructions the platform layer's functions issue, without a call per operation. They must be
// address-free to work across processes, which lock-free atomics are.
static_assert(std::atomic_ref<int32_t>::is_always_lock_free);

inline int32_t load(int32_t *f)
{
    return std::atomic_ref<int32_t>(*f).load(std::memory_order_seq_cst);
}

// Returns the new value, like platform::atomicAdd32.
inline int32_t add(int32_t *f, int32_t delta)
{
    return std::atomic_ref<int32_t>(*f).fetch_add(delta, std::memory_order_seq_cst) + delta;
}

inline bool compareExchange(int32_t *f, int32_t expected, int32_t desired)
{
    return std::atomic_ref<int32_t>(*f).compare_exchange_strong(expected, desired, std::memory_order_seq_cst);
}

// Polling before a wait sleeps. Every poll pulls the counter's line into this processor's cache, and
// the other side's next post (a locked instruction) then waits for the line to come back, a few dozen to
// a few hundred nanoseconds. So the polls are spaced (96 PAUSEs, about 3 us on the development machine):
// a partner a few records ahead posts them with the line at hand, and the wait takes them in one go.
// After about 17 us of that, polls that yield the processor (a partner further behind, or one
// that shares this processor and needs it to run); then the wait sleeps. All of it is shorter than the
// sleep and wake-up it saves (two system calls and a scheduling round on both sides).
constexpr int kPausePolls = 6;
constexpr int kPausesPerPoll = 96;
constexpr int kYieldPolls = 64;
// Polls of the lock count while another party holds the lock (held only for a few instructions), then
// polls that yield, then polls every 50 us; and how long a wait for the lock goes on after
// abandonLockWaits().
constexpr int kLockPolls = 64;
constexpr int kLockYields = 64;
constexpr int kLockSleepUs = 50;
constexpr int kAbandonGraceMs = 100;

} // namespace
std::string SharedCounter::eventName(const std::string &baseName)
{
    return baseName + windowlayout::kEventSuffix;
}

std::string SharedCounter::lockName(const std::string &baseName)
{
    return baseName + windowlayout::kLockSuffix;
}

bool SharedCounter::create(const std::string &baseName, uint8_t *block, int32_t initialValue)
{
    closeHandles();
    if (!block || event_.create(eventName(baseName)) ||
        lockSemaphore_.create(lockName(baseName), 0, kLockSemaphoreMaximum)) {
        closeHandles();
        return true;
    }
    block_ = block;
    held_ = known_ = 0;
    abandoned_ = false;
    platform::atomicStore32(field(LockCount), 0);
    platform::atomicStore32(field(Waiters), 0);
    platform::atomicStore32(field(Value), initialValue);
    return false;
}

bool SharedCounter::open(const std::string &baseName, uint8_t *block)
{
    closeHandles();
    if (!block || event_.open(eventName(baseName)) ||
        lockSemaphore_.open(lockName(baseName), kLockSemaphoreMaximum)) {
        closeHandles();
        return true;
    }
    block_ = block;
    held_ = known_ = 0;
    abandoned_ = false;
    return false;
}

void SharedCounter::closeHandles()
{
    event_.close();
    lockSemaphore_.close();
    block_ = nullptr;
    held_ = known_ = 0;
}

bool SharedCounter::lock(int32_t timeoutMs)
{
    int32_t *count = field(LockCount);
    // One compare-and-swap 0 -> 1, which is exactly an add that yields 1: the lock is this side's and
    // nobody queues. Tried blind first (the line usually has to come from the other side anyway; a read
    // first would fetch it twice), then whenever the count is seen back at 0. This side never adds to a
    // count above 0, so it never queues on the lock semaphore: a wait for the lock leaves no trace and
    // can be given up. A plain peer that queues meanwhile is released by unlock() as ever.
    if (compareExchange(count, 0, 1))
        return true;
    for (int i = 0; i < kLockPolls; ++i) {
        platform::spinPause();
        if (load(count) == 0 && compareExchange(count, 0, 1))
            return true;
    }
    for (int i = 0; i < kLockYields; ++i) {
        std::this_thread::yield();
        if (load(count) == 0 && compareExchange(count, 0, 1))
            return true;
    }
    // Held for longer than a holder that runs ever holds it: the holder lost its processor, or its
    // process died inside the lock and the count will never come back to 0. Poll at a slower pace; give
    // up when the caller's time-out has passed, or a grace period after abandonLockWaits().
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    std::optional<Clock::time_point> abandonedAt;
    for (;;) {
        std::this_thread::sleep_for(std::chrono::microseconds(kLockSleepUs));
        if (load(count) == 0 && compareExchange(count, 0, 1))
            return true;
        const auto now = Clock::now();
        if (timeoutMs >= 0 && now - start >= std::chrono::milliseconds(timeoutMs))
            return false;
        if (abandoned_.load(std::memory_order_relaxed)) {
            if (!abandonedAt)
                abandonedAt = now;
            else if (now - *abandonedAt >= std::chrono::milliseconds(kAbandonGraceMs))
                return false;
        }
    }
}

void SharedCounter::unlock()
{
    // A refused release (queue at its maximum) cannot happen with the two parties of a window.
    if (add(field(LockCount), -1) > 0)
        (void)lockSemaphore_.release();
}

bool SharedCounter::post(int32_t n)
{
    if (n == 0)
        return false;
    if (!block_)
        return true;
    if (!lock())
        return true;   // abandoned: the peer is gone or the run is over, the units would go to nobody
    add(field(Value), n);
    const int32_t waiters = load(field(Waiters));
    unlock();
    if (waiters != 0)
        (void)event_.set();
    return false;
}

// Takes n units when `available` (a value read from the block, or known from this side's last
// subtraction) says they are there. Only this object ever subtracts from the value and everybody else
// only adds, so the value cannot have dropped below `available` since: the subtraction needs no lock.
bool SharedCounter::take(int32_t n, int32_t available)
{
    if (available < n)
        return false;
    int32_t amount = n;
    if (takeAhead_ == TakeAhead::All)
        amount = available;
    else if (takeAhead_ == TakeAhead::KeepOneVisible && available > n + 1)
        amount = std::min(available - 1, n + kMaxTakeAhead);
    known_ = add(field(Value), -amount);
    held_ += amount - n;
    return true;
}

bool SharedCounter::wait(int32_t n, int32_t timeoutMs)
{
    if (!block_)
        return true;
    if (n <= held_) {
        held_ -= n;
        return false;
    }
    n -= held_;
    const int32_t ownHeld = held_;
    held_ = 0;
    auto restoreHeld = [this, ownHeld] { held_ += ownHeld; };

    int32_t *value = field(Value);
    // What this side knows from its last subtraction lets it take without reading the value; in
    // KeepOneVisible mode, when that is only the unit it keeps visible, a read first may find a batch.
    if (known_ >= n) {
        const bool lastVisible = takeAhead_ == TakeAhead::KeepOneVisible && known_ == n;
        (void)take(n, lastVisible ? load(value) : known_);
        return false;
    }
    // The counter was short at the last look. Without a time limit, look again only after the first
    // pause: right after an empty look, units are rarely there yet, and every look takes the line from
    // the poster (see the polling budgets above).
    if (timeoutMs == 0 && take(n, load(value)))
        return false;
    if (timeoutMs != 0) {
        const int polls = kPausePolls * kPausesPerPoll / pausesPerPoll_;
        for (int i = 0; i < polls; ++i) {
            for (int k = 0; k < pausesPerPoll_; ++k)
                platform::spinPause();
            if (take(n, load(value)))
                return false;
        }
        for (int i = 0; i < kYieldPolls; ++i) {
            std::this_thread::yield();
            if (take(n, load(value)))
                return false;
        }
    }
    if (waitPlain(n, timeoutMs)) {
        restoreHeld();
        return true;
    }
    return false;
}

// The plain algorithm, for a wait that has to sleep (or that was told not to wait at all).
bool SharedCounter::waitPlain(int32_t n, int32_t timeoutMs)
{
    int32_t *value = field(Value);
    int32_t *waiters = field(Waiters);
    // A lock that cannot be had within the time-out ends the wait as a time-out, nothing changed.
    if (!lock(timeoutMs))
        return true;
    if (load(value) < n) {
        add(waiters, 1);
        unlock();
        for (;;) {
            if (event_.wait(timeoutMs) != platform::WaitResult::Signalled) {
                add(waiters, -1);
                return true;
            }
            if (load(value) >= n)
                break;
        }
        if (!lock(timeoutMs)) {
            add(waiters, -1);   // as a waiter that timed out: the one change allowed without the lock
            return true;
        }
        add(waiters, -1);
    }
    known_ = add(value, -n);
    unlock();
    return false;
}

int32_t SharedCounter::value() const
{
    return block_ ? platform::atomicLoad32(field(Value)) : 0;
}

int32_t SharedCounter::waiters() const
{
    return block_ ? platform::atomicLoad32(field(Waiters)) : 0;
}

int32_t SharedCounter::lockCount() const
{
    return block_ ? platform::atomicLoad32(field(LockCount)) : 0;
}
