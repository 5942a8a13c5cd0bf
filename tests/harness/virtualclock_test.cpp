// The run engine on the virtual clock: the case's thread holds time still while it
// works, even while it waits for the window to take in its log, and the run engine's
// thread, which only waits for the case, does not.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "fixture.h"
#include "sys/clock.h"
#include "sys/virtualclock.h"

namespace {

// Before main: the clock reads its setting once, at its first use.
const bool kVirtual = [] {
    ::setenv("SORREL_TIME_FACTOR", "virtual", 1);
    return true;
}();

void SetLevel(CBrannock& shell, const std::string& name, DWORD level) {
    for (auto& d : shell.Destinations())
        if (d.name == name) d.level = level;
    shell.RecomputeMaxLevel();
}

TEST(VirtualRun, ACaseLoggingThroughAFullQueueHoldsTimeStill) {
    ASSERT_TRUE(sys::Clock::IsVirtual());
    ScratchHome home;
    Fixture().Reset();
    HarnessSession session;
    ASSERT_TRUE(session.Start());
    SetLevel(*session.shell, "Window", 10);
    std::uint64_t started = 0, afterLogging = 0, afterSleep = 0, sleeperWoke = 0;
    Fixture().body = [&](const std::string&) {
        started = sys::Clock::Microseconds();
        // A worker of the case, waiting on the clock meanwhile.
        std::thread sleeper = sys::StartTakingPart("sleeper", [&] {
            sys::Clock::Sleep(50);
            sleeperWoke = sys::Clock::Microseconds();
        });
        // Far more lines than the queue holds: the case waits for the window again and again.
        for (int i = 0; i < 20000; ++i) g_IShell->Log(1, "line %05d of the case", i);
        afterLogging = sys::Clock::Microseconds();
        sys::Clock::Sleep(100);
        afterSleep = sys::Clock::Microseconds();
        sleeper.join();
        return DWORD{TPR_PASS};
    };
    session.shell->Selection() = {kPassingRow};
    session.Command(IDM_DORUN);
    EXPECT_EQ(Recorder::Instance().Texts(LOG_RAW).size(), 20000u);
    EXPECT_EQ(afterLogging, started) << "time moved while the case logged";
    EXPECT_EQ(sleeperWoke - started, 50'000u);
    EXPECT_EQ(afterSleep - started, 100'000u);
    Fixture().Reset();
}

}  // namespace
