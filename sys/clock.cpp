/*
 * Reads the time factor from the environment once, when State() is first called, and derives every
 * clock reading, sleep and deadline from it. A stored factor of 0 marks the virtual clock:
 * readings and sleeps then go to virtual_clock, and Factor() reports 1. Otherwise the real
 * steady_clock time elapsed since the state's origin is multiplied by the factor, and clock spans
 * are divided by it to get real ones. Sleep observers are kept per thread.
 */
#include "sys/clock.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "sys/virtualclock.h"

namespace sys {
namespace {

constexpr double kVirtual = 0.0;
constexpr double kMaxFactor = 100000.0;

double ParsedFactor(const char* text, bool* understood) {
    *understood = true;
    // No setting at all means real time, and it counts as understood, so no error is built.
    if (text == nullptr || *text == '\0') return 1.0;
    if (std::strcmp(text, Clock::kVirtualSetting) == 0) return kVirtual;
    char* end = nullptr;
    double value = std::strtod(text, &end);
    // The negated comparison also rejects NaN; trailing text such as "3x" leaves end on 'x' and is
    // rejected, as is "0.5", which is below 1. Every rejection falls back to factor 1.
    if (end == text || *end != '\0' || !(value >= 1.0) || value > kMaxFactor) {
        *understood = false;
        return 1.0;
    }
    return value;
}

struct ClockState {
    ClockState() {
        const char* text = std::getenv(Clock::kFactorVariable);
        bool understood = true;
        factor = ParsedFactor(text, &understood);
        if (!understood) {
            // Text cannot be null here, because a null setting is always understood.
            error = std::string(Clock::kFactorVariable) + "=\"" + text +
                    "\" is not understood: give a factor from 1 to 100000 (1 is real time) or \"" +
                    Clock::kVirtualSetting + "\"";
        }
    }
    // Readings count from the moment this state is first built, not from any earlier point.
    std::chrono::steady_clock::time_point origin = std::chrono::steady_clock::now();
    double factor = 1.0;
    std::string error;
};

const ClockState& State() {
    static const ClockState state;
    return state;
}

}  // namespace

double Clock::ParseFactor(const char* text) {
    bool understood = true;
    return ParsedFactor(text, &understood);
}

double Clock::Factor() { return IsVirtual() ? 1.0 : State().factor; }

bool Clock::IsVirtual() { return State().factor == kVirtual; }

std::string Clock::SettingError() { return State().error; }

std::uint32_t Clock::PeriodAtLeastReal(std::uint32_t milliseconds, double realMilliseconds) {
    if (IsVirtual()) return milliseconds;
    // For example, at factor 10 a 20 ms period that must last 5 real ms becomes ceil(5 * 10) = 50;
    // at factor 1 it stays 20.
    const double floor = std::ceil(realMilliseconds * Factor());
    return floor > milliseconds ? static_cast<std::uint32_t>(floor) : milliseconds;
}

std::uint64_t Clock::Milliseconds() {
    // The virtual clock counts microseconds, so dividing by 1000 gives milliseconds.
    if (IsVirtual()) return virtual_clock::Now() / 1000;
    const auto& state = State();
    auto real = std::chrono::steady_clock::now() - state.origin;
    double realMs = std::chrono::duration<double, std::milli>(real).count();
    // At factor 4, 250 real ms read as 1000 clock ms.
    return static_cast<std::uint64_t>(realMs * state.factor);
}

std::uint64_t Clock::Microseconds() {
    if (IsVirtual()) return virtual_clock::Now();
    const auto& state = State();
    auto real = std::chrono::steady_clock::now() - state.origin;
    double realUs = std::chrono::duration<double, std::micro>(real).count();
    return static_cast<std::uint64_t>(realUs * state.factor);
}

// Wraps to 0 after 2^32 clock milliseconds.
std::uint32_t Clock::TickCount() { return static_cast<std::uint32_t>(Milliseconds()); }

std::chrono::steady_clock::duration Clock::RealDuration(std::uint32_t milliseconds) {
    // At factor 10, 100 clock ms last 10 real ms; on the virtual clock Factor() is 1, so they last
    // 100.
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double, std::milli>(milliseconds / Factor()));
}

std::chrono::steady_clock::time_point Clock::DeadlineAfter(std::uint32_t milliseconds) {
    return std::chrono::steady_clock::now() + RealDuration(milliseconds);
}

namespace {
thread_local Clock::SleepObserver t_sleepObserver = nullptr;
}  // namespace

Clock::SleepObserver Clock::ObserveSleeps(SleepObserver observer) {
    SleepObserver previous = t_sleepObserver;
    t_sleepObserver = observer;
    return previous;
}

void Clock::Sleep(std::uint32_t milliseconds) {
    // The observer sees every call, including zero-length ones, before any waiting starts.
    if (t_sleepObserver != nullptr) t_sleepObserver(milliseconds);
    if (milliseconds == 0) {
        std::this_thread::yield();
        return;
    }
    if (IsVirtual()) {
        // Blocks until the virtual clock reaches the deadline rather than spending real time.
        virtual_clock::Waiter waiter(virtual_clock::DeadlineAfter(milliseconds));
        virtual_clock::Block(waiter);
        return;
    }
    std::this_thread::sleep_for(RealDuration(milliseconds));
}

}  // namespace sys
