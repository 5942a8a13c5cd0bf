#include "sys/event.h"

#include <algorithm>

#include "sys/clock.h"
#include "sys/virtualclock.h"

namespace sys {

// A wait on the virtual clock: Set hands the signal to it directly, as it would
// release a thread blocked on the event.
struct Event::VirtualWait {
    explicit VirtualWait(std::uint32_t milliseconds) : waiter(virtual_clock::DeadlineAfter(milliseconds)) {}
    virtual_clock::Waiter waiter;
    bool signaled = false;  // the event's lock
};

namespace {

template <typename T>
void Forget(std::vector<T*>& list, T* item) {
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

}  // namespace

std::shared_ptr<Event> Event::Create(ResetMode mode, bool initiallySet) {
    return std::make_shared<Event>(mode, initiallySet);
}

Event::Event(ResetMode mode, bool initiallySet) : set_(initiallySet), manual_(mode == ResetMode::Manual) {}

void Event::Set() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!virtualWaits_.empty()) {
            // A manual-reset event releases every waiter and stays set; an auto-reset one
            // releases the oldest waiter still waiting and stays clear, or stays set.
            auto waits = std::move(virtualWaits_);
            virtualWaits_.clear();
            bool handed = false;
            for (std::size_t i = 0; i < waits.size(); ++i) {
                if (!manual_ && handed) {
                    virtualWaits_.push_back(waits[i]);
                } else if (virtual_clock::Wake(waits[i]->waiter)) {
                    waits[i]->signaled = true;
                    handed = true;
                }
            }
            set_ = manual_ || !handed;
            return;
        }
        set_ = true;
    }
    if (manual_) {
        changed_.notify_all();
    } else {
        changed_.notify_one();
    }
}

void Event::Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    set_ = false;
}

WaitResult Event::Wait(std::uint32_t milliseconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    auto isSet = [this] { return set_; };
    if (Clock::IsVirtual() && milliseconds != 0 && !set_) return WaitVirtually(lock, milliseconds);
    if (milliseconds == kInfinite) {
        changed_.wait(lock, isSet);
    } else if (milliseconds == 0) {
        if (!set_) return WaitResult::Timeout;
    } else if (!changed_.wait_until(lock, Clock::DeadlineAfter(milliseconds), isSet)) {
        return WaitResult::Timeout;
    }
    if (!manual_) set_ = false;
    return WaitResult::Signaled;
}

WaitResult Event::WaitVirtually(std::unique_lock<std::mutex>& lock, std::uint32_t milliseconds) {
    VirtualWait wait(milliseconds);
    virtualWaits_.push_back(&wait);
    lock.unlock();
    virtual_clock::Block(wait.waiter);
    lock.lock();
    Forget(virtualWaits_, &wait);
    if (wait.signaled) return WaitResult::Signaled;
    // Timed out; a Set that came meanwhile left the event set for whoever waits next,
    // which is this wait.
    if (!set_) return WaitResult::Timeout;
    if (!manual_) set_ = false;
    return WaitResult::Signaled;
}

WaitResult WaitFor(Event* event, std::uint32_t milliseconds) {
    if (event == nullptr) return WaitResult::Failed;
    return event->Wait(milliseconds);
}

void TimedMutex::lock() {
    std::unique_lock<std::mutex> lock(mutex_);
    released_.wait(lock, [this] { return !locked_; });
    locked_ = true;
}

bool TimedMutex::try_lock() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (locked_) return false;
    locked_ = true;
    return true;
}

void TimedMutex::unlock() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        locked_ = false;
        // Every timed wait looks again; the first to get the lock takes it.
        for (virtual_clock::Waiter* waiter : virtualWaits_) virtual_clock::Wake(*waiter);
        virtualWaits_.clear();
    }
    released_.notify_one();
}

bool TimedMutex::TryLockFor(std::uint32_t milliseconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    auto free = [this] { return !locked_; };
    if (Clock::IsVirtual() && milliseconds != 0) {
        const std::uint64_t deadline = virtual_clock::DeadlineAfter(milliseconds);
        while (locked_) {
            virtual_clock::Waiter waiter(deadline);
            virtualWaits_.push_back(&waiter);
            lock.unlock();
            const bool woken = virtual_clock::Block(waiter);
            lock.lock();
            Forget(virtualWaits_, &waiter);
            if (!woken && locked_) return false;
        }
        locked_ = true;
        return true;
    }
    if (milliseconds == kInfinite) {
        released_.wait(lock, free);
    } else if (!released_.wait_until(lock, Clock::DeadlineAfter(milliseconds), free)) {
        return false;
    }
    locked_ = true;
    return true;
}

}  // namespace sys
