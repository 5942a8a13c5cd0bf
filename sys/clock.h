#pragma once
// The one clock every sleep, tick count and timed wait goes through. It can run
// faster than real time (the reference device only): set SORREL_TIME_FACTOR=F and
// one clock millisecond passes in 1/F real milliseconds; or virtually, with
// SORREL_TIME_FACTOR=virtual (sys/virtualclock.h). Read once, at first use.
// One clock per process: it lives in a shared library of its own, which the program
// and the libraries it loads share.
#include <chrono>
#include <cstdint>
#include <string>

namespace sys {

class Clock {
public:
    static constexpr const char* kFactorVariable = "SORREL_TIME_FACTOR";
    static constexpr const char* kVirtualSetting = "virtual";

    // The time factor (1 unless the environment says otherwise; never below 1; 1 on
    // the virtual clock, where real time does not count).
    static double Factor();
    // True on the virtual clock.
    static bool IsVirtual();
    // Empty, or one line saying why the environment's setting was not understood (the
    // clock then runs in real time); the program stops at start-up with it.
    static std::string SettingError();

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

    // The real-time point at which the given clock milliseconds from now will have
    // passed; for waits outside the clock only (a real device's, the window's): on the
    // virtual clock a millisecond is taken as a real one.
    static std::chrono::steady_clock::time_point DeadlineAfter(std::uint32_t milliseconds);

    // Real duration of a span of clock milliseconds (a real one on the virtual clock).
    static std::chrono::steady_clock::duration RealDuration(std::uint32_t milliseconds);

    // A period of the given clock milliseconds, made longer where it would last less
    // than the given real milliseconds at a high factor (the virtual clock costs no
    // real time per period, so there it stays as given).
    static std::uint32_t PeriodAtLeastReal(std::uint32_t milliseconds, double realMilliseconds);

    // Parses a factor text as the environment variable would be read (tests use it):
    // 1 for no text or one that is not understood, 0 for "virtual".
    static double ParseFactor(const char* text);
};

}  // namespace sys
