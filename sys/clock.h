#pragma once
// The one clock every sleep, tick count and timed wait goes through. It can run
// faster than real time (the reference device only): set SORREL_TIME_FACTOR=F and
// one clock millisecond passes in 1/F real milliseconds. Read once, at first use.
#include <chrono>
#include <cstdint>

namespace sys {

class Clock {
public:
    static constexpr const char* kFactorVariable = "SORREL_TIME_FACTOR";

    // The time factor (1 unless the environment says otherwise; never below 1).
    static double Factor();

    // Clock milliseconds since the process started (monotonic).
    static std::uint64_t Milliseconds();

    // Clock microseconds since the process started (monotonic); for timelines finer
    // than a millisecond, such as the reference device's sample clock.
    static std::uint64_t Microseconds();

    // The tick counter: clock milliseconds wrapped to 32 bits.
    static std::uint32_t TickCount();

    // Sleeps for the given clock milliseconds.
    static void Sleep(std::uint32_t milliseconds);

    // Pacing is part of what a test case does, so tests watch it: while an observer
    // is set on a thread, every Sleep of that thread is reported to it first.
    // Returns the thread's previous observer (null: none).
    using SleepObserver = void (*)(std::uint32_t milliseconds);
    static SleepObserver ObserveSleeps(SleepObserver observer);

    // The real-time point at which the given clock milliseconds from now will have passed.
    static std::chrono::steady_clock::time_point DeadlineAfter(std::uint32_t milliseconds);

    // Real duration of a span of clock milliseconds.
    static std::chrono::steady_clock::duration RealDuration(std::uint32_t milliseconds);

    // Parses a factor text as the environment variable would be read (tests use it).
    static double ParseFactor(const char* text);
};

}  // namespace sys
