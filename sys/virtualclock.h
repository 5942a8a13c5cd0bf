#pragma once
// The virtual clock (SORREL_TIME_FACTOR=virtual): time stands still while any thread
// that takes part in it runs, and when every one of them waits on the clock (a sleep,
// an event or timed lock with a timeout, a wait without one), it jumps to the earliest
// deadline and wakes that waiter. A thread blocked on anything else (a mutex, a Qt
// event, the window draining the log) counts as running, so time never jumps past
// work still to be done. The reference device's sound is computed from this time, so
// verdicts do not depend on machine load and a run costs only its CPU work.
//
// Taking part is explicit: a thread takes part while a ClockParticipant made for it
// lives. Threads that do not take part (the window's) still wait on the virtual time
// but never hold it still. Outside the virtual mode all of this costs nothing.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>

namespace sys {

class ClockParticipant {
public:
    // The calling thread takes part from now until this ends (nothing when it already does).
    explicit ClockParticipant(const char* name);
    // A place for a thread about to be started: it counts as running from now, so time
    // cannot jump between the start and the thread's first step; the new thread calls
    // Enter first thing.
    static ClockParticipant ForNewThread(const char* name);
    void Enter();

    ClockParticipant(ClockParticipant&& other) noexcept;
    ClockParticipant& operator=(ClockParticipant&&) = delete;
    ClockParticipant(const ClockParticipant&) = delete;
    ~ClockParticipant();

    struct Record;  // the clock's own

private:
    explicit ClockParticipant(Record* record) : record_(record) {}
    Record* record_ = nullptr;
    bool entered_ = false;
};

// Starts a thread that takes part in the clock from its start until `body` returns.
template <typename Body>
std::thread StartTakingPart(const char* name, Body body) {
    return std::thread([part = ClockParticipant::ForNewThread(name), body = std::move(body)]() mutable {
        part.Enter();
        body();
    });
}

// While it lives, the calling thread no longer holds time still although it takes part
// (it waits for another taking-part thread that it started, or for the user). End may
// be called from another thread, so that a worker hands time back before it ends.
class ClockStandAside {
public:
    ClockStandAside();
    ~ClockStandAside() { End(); }
    void End();
    ClockStandAside(const ClockStandAside&) = delete;
    ClockStandAside& operator=(const ClockStandAside&) = delete;

private:
    void* record_ = nullptr;
};

namespace virtual_clock {

constexpr std::uint64_t kNoDeadline = ~std::uint64_t{0};

// One wait on the virtual time, on the stack of the waiting thread. Whoever can end
// it early (an event's Set, a lock's release) finds it through its own list and calls
// Wake while holding its own lock; the waiter calls Block without that lock.
struct Waiter {
    explicit Waiter(std::uint64_t deadlineMicroseconds) : deadline(deadlineMicroseconds) {}
    const std::uint64_t deadline;  // virtual microseconds, or kNoDeadline
    // Everything below belongs to the clock's lock.
    std::condition_variable woken;
    bool done = false;
    bool timedOut = false;
    bool blocked = false;
    void* participant = nullptr;
};

// Virtual microseconds since the process started.
std::uint64_t Now();
// The deadline of a wait of the given clock milliseconds from now (kInfinite: none).
std::uint64_t DeadlineAfter(std::uint32_t milliseconds);
// Waits until woken or timed out; true when woken by Wake.
bool Block(Waiter& waiter);
// Ends a wait early; false when it had already ended (timed out).
bool Wake(Waiter& waiter);

// When time has not moved for `limit` of real time while a taking-part thread waits on
// it, `report` gets one line naming every taking-part thread and what it does (by
// default it goes to standard error). Tests shorten the limit.
using StallReport = void (*)(const std::string& line);
void SetStallReport(std::chrono::milliseconds limit, StallReport report);

}  // namespace virtual_clock
}  // namespace sys
