#pragma once
// Events and timed mutex waits. Every timeout is in sys::Clock milliseconds, so
// waits shrink with the time factor like sleeps do; on the virtual clock every wait
// on them is a wait on the clock, with or without a timeout.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace sys {

namespace virtual_clock {
struct Waiter;
}

constexpr std::uint32_t kInfinite = 0xFFFFFFFF;

// What a wait answers; the values are the ones the test module logs.
enum class WaitResult : std::uint32_t {
    Signaled = 0x0,
    Timeout = 0x102,
    Failed = 0xFFFFFFFF,
};

// Events handed to another component (a sound buffer's notification positions)
// must be made with Create: the receiver keeps a reference, so an event closed by
// its creator while still registered stays valid, as a handle would.
class Event : public std::enable_shared_from_this<Event> {
public:
    enum class ResetMode { Manual, Auto };

    static std::shared_ptr<Event> Create(ResetMode mode, bool initiallySet = false);
    explicit Event(ResetMode mode, bool initiallySet = false);
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    // Any thread. A manual-reset event stays set until Reset; an auto-reset event
    // releases one waiter (or the next one to wait) and clears itself.
    void Set();
    // Any thread.
    void Reset();
    // Any thread. 0 only tests (an auto-reset event is consumed when set);
    // kInfinite waits for ever.
    WaitResult Wait(std::uint32_t milliseconds);

    bool IsManualReset() const { return manual_; }

private:
    struct VirtualWait;
    WaitResult WaitVirtually(std::unique_lock<std::mutex>& lock, std::uint32_t milliseconds);

    std::mutex mutex_;
    std::condition_variable changed_;
    bool set_;
    const bool manual_;
    std::vector<VirtualWait*> virtualWaits_;  // waits on the virtual clock, oldest first
};

// Wait on an event given by pointer, as handle-based callers do: a null event fails.
WaitResult WaitFor(Event* event, std::uint32_t milliseconds);

// A mutex whose timed waits are measured on the clock. Built on a condition
// variable rather than std::timed_mutex, whose clock-based lock the thread
// sanitizer does not follow.
class TimedMutex {
public:
    void lock();      // any thread
    bool try_lock();  // any thread
    void unlock();    // the owning thread
    // Any thread. True when the lock was taken within the clock milliseconds.
    bool TryLockFor(std::uint32_t milliseconds);

private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool locked_ = false;
    std::vector<virtual_clock::Waiter*> virtualWaits_;  // TryLockFor on the virtual clock
};

}  // namespace sys
