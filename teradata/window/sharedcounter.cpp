#include "sharedcounter.h"
#include "atomic32.h"
#include "windowlayout.h"

namespace {

enum Field : int { LockCount = 0, Value = 1, Waiters = 2 };

// A few microseconds of PAUSEs: long enough to catch a partner on another processor that is a record
// or two behind, short enough not to matter when it is slow, gone, or shares this processor.
constexpr int kSpinIterations = 256;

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
    return false;
}

void SharedCounter::closeHandles()
{
    event_.close();
    lockSemaphore_.close();
    block_ = nullptr;
}

void SharedCounter::lock()
{
    if (platform::atomicAdd32(field(LockCount), 1) > 1)
        (void)lockSemaphore_.wait(platform::kWaitForever);
}

void SharedCounter::unlock()
{
    // A refused release (queue at its maximum) cannot happen with the two parties of a window.
    if (platform::atomicAdd32(field(LockCount), -1) > 0)
        (void)lockSemaphore_.release();
}

void SharedCounter::post(int32_t n)
{
    if (n == 0 || !block_)
        return;
    lock();
    platform::atomicAdd32(field(Value), n);
    const int32_t waiters = platform::atomicLoad32(field(Waiters));
    unlock();
    if (waiters != 0)
        (void)event_.set();
}

bool SharedCounter::wait(int32_t n, int32_t timeoutMs)
{
    if (!block_)
        return true;
    for (int i = 0; i < kSpinIterations && platform::atomicLoad32(field(Value)) < n; ++i)
        platform::spinPause();

    lock();
    if (platform::atomicLoad32(field(Value)) < n) {
        platform::atomicAdd32(field(Waiters), 1);
        unlock();
        for (;;) {
            if (event_.wait(timeoutMs) != platform::WaitResult::Signalled) {
                platform::atomicAdd32(field(Waiters), -1);
                return true;
            }
            if (platform::atomicLoad32(field(Value)) >= n)
                break;
        }
        lock();
        platform::atomicAdd32(field(Waiters), -1);
    }
    platform::atomicAdd32(field(Value), -n);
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
