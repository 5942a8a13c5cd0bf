#include "sys/event.h"

#include "sys/clock.h"

namespace sys {

std::shared_ptr<Event> Event::Create(ResetMode mode, bool initiallySet) {
    return std::make_shared<Event>(mode, initiallySet);
}

Event::Event(ResetMode mode, bool initiallySet) : set_(initiallySet), manual_(mode == ResetMode::Manual) {}

void Event::Set() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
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
    }
    released_.notify_one();
}

bool TimedMutex::TryLockFor(std::uint32_t milliseconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    auto free = [this] { return !locked_; };
    if (milliseconds == kInfinite) {
        released_.wait(lock, free);
    } else if (!released_.wait_until(lock, Clock::DeadlineAfter(milliseconds), free)) {
        return false;
    }
    locked_ = true;
    return true;
}

}  // namespace sys
