// The virtual clock: time stands still while a taking-part thread runs and jumps to
// the earliest deadline when all of them wait. Real time only decides how long a test
// gives a fault to show itself, never a verdict.
#include "sys/virtualclock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "sys/clock.h"
#include "sys/event.h"

namespace {

// Before main: the clock reads its setting once, at its first use.
const bool kVirtual = [] {
    ::setenv("SORREL_TIME_FACTOR", "virtual", 1);
    return true;
}();

using sys::Clock;
using sys::ClockParticipant;
using sys::Event;
using sys::WaitResult;

TEST(VirtualClock, IsTheSettingVirtualAndKnowsNoOtherWord) {
    EXPECT_TRUE(Clock::IsVirtual());
    EXPECT_EQ(Clock::Factor(), 1.0);
    EXPECT_EQ(Clock::SettingError(), "");
    EXPECT_EQ(Clock::ParseFactor("virtual"), 0.0);
    EXPECT_EQ(Clock::ParseFactor("Virtual"), 1.0);
    // No real time per period on the virtual clock: periods stay as asked.
    EXPECT_EQ(Clock::PeriodAtLeastReal(10, 2.0), 10u);
}

TEST(VirtualClock, ADeadlineIsReachedByAJumpNotByWaiting) {
    ClockParticipant self("test");
    // A day: waited for in real time, the suite's time limit would end it.
    const std::uint64_t start = Clock::Milliseconds();
    Clock::Sleep(86'400'000);
    EXPECT_EQ(Clock::Milliseconds() - start, 86'400'000u);
    Event never(Event::ResetMode::Manual);
    EXPECT_EQ(never.Wait(3'600'000), WaitResult::Timeout);
    EXPECT_EQ(Clock::Milliseconds() - start, 90'000'000u);
}

TEST(VirtualClock, ABusyTakingPartThreadHoldsTimeStillUntilItWaits) {
    ClockParticipant self("test");
    const std::uint64_t start = Clock::Microseconds();
    std::atomic<bool> release{false};
    std::atomic<bool> timeMoved{false};
    std::uint64_t sleeperWoke = 0;
    // The sleeper waits 10 ms; the computer runs (as a case computes, or is blocked on
    // the log queue) until released, then waits 5 ms itself.
    std::thread sleeper = sys::StartTakingPart("sleeper", [&] {
        Clock::Sleep(10);
        sleeperWoke = Clock::Microseconds() - start;
    });
    std::thread computer = sys::StartTakingPart("computer", [&] {
        while (!release.load()) {
            if (Clock::Microseconds() != start) timeMoved = true;
        }
        Clock::Sleep(5);
    });
    {
        sys::ClockStandAside aside;  // this thread only waits for the two
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(Clock::Microseconds(), start) << "time moved while a taking-part thread ran";
        release = true;
        sleeper.join();
        computer.join();
    }
    EXPECT_FALSE(timeMoved.load());
    EXPECT_EQ(sleeperWoke, 10'000u);
}

TEST(VirtualClock, ABlockedTakingPartThreadCountsAsRunning) {
    ClockParticipant self("test");
    const std::uint64_t start = Clock::Microseconds();
    std::mutex mutex;
    std::condition_variable drained;
    bool windowDrained = false;
    std::uint64_t sleeperWoke = 0;
    // A taking-part thread waits for the window (not on the clock), as a full log
    // queue makes it wait: time stands still until the window lets it go.
    std::thread writer = sys::StartTakingPart("log writer", [&] {
        std::unique_lock<std::mutex> lock(mutex);
        drained.wait(lock, [&] { return windowDrained; });
    });
    std::thread sleeper = sys::StartTakingPart("sleeper", [&] {
        Clock::Sleep(50);
        sleeperWoke = Clock::Microseconds() - start;
    });
    {
        sys::ClockStandAside aside;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the window, busy
        EXPECT_EQ(Clock::Microseconds(), start);
        {
            std::lock_guard<std::mutex> lock(mutex);
            windowDrained = true;
        }
        drained.notify_all();
        writer.join();
        sleeper.join();
    }
    EXPECT_EQ(sleeperWoke, 50'000u);
}

TEST(VirtualClock, AnEventSetByOneThreadWakesAnotherAtThatTime) {
    ClockParticipant self("test");
    const std::uint64_t start = Clock::Microseconds();
    auto event = Event::Create(Event::ResetMode::Auto);
    std::thread setter = sys::StartTakingPart("setter", [&] {
        Clock::Sleep(300);
        event->Set();
    });
    EXPECT_EQ(event->Wait(1000), WaitResult::Signaled);
    EXPECT_EQ(Clock::Microseconds() - start, 300'000u);
    setter.join();
    // The auto-reset event was handed to the waiter, not left set.
    EXPECT_EQ(event->Wait(0), WaitResult::Timeout);
}

TEST(VirtualClock, AnAutoResetEventReleasesOneWaiterPerSet) {
    ClockParticipant self("test");
    const std::uint64_t start = Clock::Microseconds();
    Event event(Event::ResetMode::Auto);
    std::atomic<int> signaled{0};
    std::atomic<int> timedOut{0};
    auto waiter = [&] {
        if (event.Wait(500) == WaitResult::Signaled) {
            ++signaled;
        } else {
            ++timedOut;
        }
    };
    std::thread first = sys::StartTakingPart("first", waiter);
    std::thread second = sys::StartTakingPart("second", waiter);
    Clock::Sleep(100);  // both wait by now: time moved only when they did
    event.Set();
    {
        sys::ClockStandAside aside;  // a join is no wait on the clock
        first.join();
        second.join();
    }
    EXPECT_EQ(signaled.load(), 1);
    EXPECT_EQ(timedOut.load(), 1);
    EXPECT_EQ(Clock::Microseconds() - start, 500'000u);
}

TEST(VirtualClock, ATimedLockTimesOutOrIsTakenOnTheClock) {
    ClockParticipant self("test");
    const std::uint64_t start = Clock::Microseconds();
    sys::TimedMutex mutex;
    Event holding(Event::ResetMode::Manual);
    std::thread holder = sys::StartTakingPart("holder", [&] {
        std::lock_guard<sys::TimedMutex> lock(mutex);
        holding.Set();
        Clock::Sleep(100);
    });
    ASSERT_EQ(holding.Wait(sys::kInfinite), WaitResult::Signaled);
    EXPECT_FALSE(mutex.TryLockFor(40));
    EXPECT_EQ(Clock::Microseconds() - start, 40'000u);
    EXPECT_TRUE(mutex.TryLockFor(1000));
    EXPECT_EQ(Clock::Microseconds() - start, 100'000u);
    mutex.unlock();
    holder.join();
}

std::mutex g_reportMutex;
std::condition_variable g_reported;
std::string g_report;

void KeepReport(const std::string& line) {
    std::lock_guard<std::mutex> lock(g_reportMutex);
    g_report = line;
    g_reported.notify_all();
}

TEST(VirtualClock, TimeStoppedForGoodIsReportedWithWhatEachThreadDoes) {
    sys::virtual_clock::SetStallReport(std::chrono::milliseconds(200), KeepReport);
    ClockParticipant self("test");  // time stays put until both threads are there
    std::mutex lock;
    std::condition_variable released;
    bool release = false;
    // The sleeper holds a lock while it sleeps; the other thread waits for it (not on
    // the clock), so it counts as running and time can never reach the sleeper's end.
    std::thread sleeper = sys::StartTakingPart("sleeper", [&] { Clock::Sleep(20); });
    std::thread blocked = sys::StartTakingPart("blocked", [&] {
        std::unique_lock<std::mutex> guard(lock);
        released.wait(guard, [&] { return release; });
    });
    std::string report;
    sys::ClockStandAside aside;
    {
        std::unique_lock<std::mutex> guard(g_reportMutex);
        g_reported.wait_for(guard, std::chrono::seconds(20), [] { return !g_report.empty(); });
        report = g_report;
    }
    {
        std::lock_guard<std::mutex> guard(lock);
        release = true;
    }
    released.notify_all();
    blocked.join();
    sleeper.join();
    sys::virtual_clock::SetStallReport(std::chrono::seconds(30), nullptr);
    EXPECT_NE(report.find("clock: virtual time has stood at "), std::string::npos) << report;
    EXPECT_NE(report.find("running (holding it still): blocked;"), std::string::npos) << report;
    EXPECT_NE(report.find("waiting on the clock: sleeper (until "), std::string::npos) << report;
}

}  // namespace
