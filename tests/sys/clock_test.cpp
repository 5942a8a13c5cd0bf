/*
 * Checks sys::Clock: how factor text is parsed, that Sleep moves the millisecond clock forward by
 * at least the time slept, and that a sleep observer is installed for one thread only.
 */
#include "sys/clock.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Null, empty, non-numeric, trailing-text, below-one and negative inputs all fall back to 1, and
// so does "1e9".
TEST(Clock, FactorTextIsValidatedAndDefaultsToOne) {
    struct Case { const char* text; double factor; };
    for (const Case& c : {Case{nullptr, 1}, Case{"", 1}, Case{"8", 8}, Case{"2.5", 2.5}, Case{"0.5", 1},
                          Case{"-3", 1}, Case{"abc", 1}, Case{"4x", 1}, Case{"1e9", 1}}) {
        EXPECT_DOUBLE_EQ(sys::Clock::ParseFactor(c.text), c.factor) << (c.text ? c.text : "(null)");
    }
}

TEST(Clock, SleepAdvancesTheClockAtLeastThatFar) {
    auto before = sys::Clock::Milliseconds();
    sys::Clock::Sleep(30);
    EXPECT_GE(sys::Clock::Milliseconds() - before, 30u);
}

// thread_local, so a sleep on another thread would record into that thread's own copy.
thread_local std::vector<std::uint32_t> t_seen;
void Keep(std::uint32_t milliseconds) { t_seen.push_back(milliseconds); }

// ObserveSleeps returns the observer it replaces: none at first, then Keep when removed. The 3 ms
// sleep on another thread and the 1 ms sleep after removal are not seen, but the 0 ms sleep is.
TEST(Clock, AnObserverSeesTheSleepsOfItsOwnThreadOnly) {
    EXPECT_EQ(sys::Clock::ObserveSleeps(Keep), nullptr);
    sys::Clock::Sleep(2);
    std::thread([] { sys::Clock::Sleep(3); }).join();
    sys::Clock::Sleep(0);
    EXPECT_EQ(sys::Clock::ObserveSleeps(nullptr), Keep);
    sys::Clock::Sleep(1);
    EXPECT_EQ(t_seen, (std::vector<std::uint32_t>{2, 0}));
}

}  // namespace
