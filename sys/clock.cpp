#include "sys/clock.h"

#include <cstdlib>
#include <thread>

namespace sys {
namespace {

struct ClockState {
    std::chrono::steady_clock::time_point origin = std::chrono::steady_clock::now();
    double factor = Clock::ParseFactor(std::getenv(Clock::kFactorVariable));
};

const ClockState& State() {
    static const ClockState state;
    return state;
}

}  // namespace

double Clock::ParseFactor(const char* text) {
    if (text == nullptr || *text == '\0') return 1.0;
    char* end = nullptr;
    double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || !(value >= 1.0) || value > 100000.0) return 1.0;
    return value;
}

double Clock::Factor() { return State().factor; }

std::uint64_t Clock::Milliseconds() {
    const auto& state = State();
    auto real = std::chrono::steady_clock::now() - state.origin;
    double realMs = std::chrono::duration<double, std::milli>(real).count();
    return static_cast<std::uint64_t>(realMs * state.factor);
}

std::uint64_t Clock::Microseconds() {
    const auto& state = State();
    auto real = std::chrono::steady_clock::now() - state.origin;
    double realUs = std::chrono::duration<double, std::micro>(real).count();
    return static_cast<std::uint64_t>(realUs * state.factor);
}

std::uint32_t Clock::TickCount() { return static_cast<std::uint32_t>(Milliseconds()); }

std::chrono::steady_clock::duration Clock::RealDuration(std::uint32_t milliseconds) {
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
    if (t_sleepObserver != nullptr) t_sleepObserver(milliseconds);
    if (milliseconds == 0) {
        std::this_thread::yield();
        return;
    }
    std::this_thread::sleep_for(RealDuration(milliseconds));
}

}  // namespace sys
