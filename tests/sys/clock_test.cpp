#include "sys/clock.h"

#include <gtest/gtest.h>

namespace {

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

}  // namespace
