/*
 * Tests sys::Event in manual and auto reset modes, its timed waits measured on sys::Clock, waking
 * waiters from other threads, sys::WaitFor on a null event, and sys::TimedMutex timeouts. A manual
 * event stays signaled for every wait until Reset, while an auto event is taken by one successful
 * wait.
 */
#include "sys/event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "sys/clock.h"

namespace {

using sys::Event;
using sys::WaitResult;

TEST(Event, ManualResetStaysSetUntilReset) {
    Event event(Event::ResetMode::Manual);
    EXPECT_EQ(event.Wait(0), WaitResult::Timeout);
    event.Set();
    EXPECT_EQ(event.Wait(0), WaitResult::Signaled);
    EXPECT_EQ(event.Wait(0), WaitResult::Signaled);
    EXPECT_EQ(event.Wait(10), WaitResult::Signaled);
    event.Reset();
    EXPECT_EQ(event.Wait(0), WaitResult::Timeout);
}

TEST(Event, AutoResetIsConsumedByOneWait) {
    // The second argument starts the event signaled, so the first zero wait succeeds and consumes
    // it.
    Event event(Event::ResetMode::Auto, true);
    EXPECT_EQ(event.Wait(0), WaitResult::Signaled);
    EXPECT_EQ(event.Wait(0), WaitResult::Timeout);
    event.Set();
    event.Set();  // setting twice does not count twice
    EXPECT_EQ(event.Wait(5), WaitResult::Signaled);
    EXPECT_EQ(event.Wait(0), WaitResult::Timeout);
}

TEST(Event, TimedWaitLastsItsClockMilliseconds) {
    Event event(Event::ResetMode::Manual);
    auto before = sys::Clock::Milliseconds();
    EXPECT_EQ(event.Wait(40), WaitResult::Timeout);
    EXPECT_GE(sys::Clock::Milliseconds() - before, 40u);
}

// Every waiter uses kInfinite, so if Set failed to release any of them the test would hang rather
// than fail.
TEST(Event, SetFromAnotherThreadWakesEveryManualWaiter) {
    Event event(Event::ResetMode::Manual);
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i) {
        waiters.emplace_back([&] {
            if (event.Wait(sys::kInfinite) == WaitResult::Signaled) ++woken;
        });
    }
    event.Set();
    for (auto& t : waiters) t.join();
    EXPECT_EQ(woken.load(), 3);
}

TEST(Event, AutoResetReleasesOneWaiterPerSet) {
    Event event(Event::ResetMode::Auto);
    std::atomic<int> woken{0};
    auto waiter = [&] {
        // The 2000 ms timeout keeps a waiter from blocking forever if a Set is lost.
        if (event.Wait(2000) == WaitResult::Signaled) ++woken;
    };
    std::thread a(waiter), b(waiter);
    event.Set();
    // Give the released waiter time to consume the event; the other must still wait.
    for (int i = 0; i < 200 && woken.load() == 0; ++i) sys::Clock::Sleep(5);
    // After at most 200 polls of 5 ms, exactly one waiter must have consumed the first Set.
    EXPECT_EQ(woken.load(), 1);
    event.Set();
    a.join();
    b.join();
    EXPECT_EQ(woken.load(), 2);
    // The second Set went to the other waiter, so nothing is left signaled.
    EXPECT_EQ(event.Wait(0), WaitResult::Timeout);
}

TEST(Event, WaitingOnNoEventFails) { EXPECT_EQ(sys::WaitFor(nullptr, 0), WaitResult::Failed); }

// The owner thread holds the mutex until release is set, so TryLockFor must fail after at least 30
// clock milliseconds and then succeed once the owner has joined.
TEST(TimedMutex, TimedLockGivesUpAfterItsClockMilliseconds) {
    sys::TimedMutex mutex;
    std::atomic<bool> held{false};
    Event release(Event::ResetMode::Manual);
    std::thread owner([&] {
        std::lock_guard<sys::TimedMutex> lock(mutex);
        held = true;
        release.Wait(sys::kInfinite);
    });
    while (!held) std::this_thread::yield();
    auto before = sys::Clock::Milliseconds();
    EXPECT_FALSE(mutex.TryLockFor(30));
    EXPECT_GE(sys::Clock::Milliseconds() - before, 30u);
    release.Set();
    owner.join();
    ASSERT_TRUE(mutex.TryLockFor(30));
    mutex.unlock();
}

}  // namespace
