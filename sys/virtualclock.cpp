/*
 * Runs one process-wide virtual timeline that stands still while any taking-part thread runs. Once
 * none does, it jumps to the earliest deadline and times out every wait due by then. A single
 * Timeline, guarded by one mutex, holds the time, the count of running participants, the blocked
 * Waiters and every participant's Record; each thread reaches its own Record through t_record.
 * Block parks a Waiter and marks its Record Waiting, and Wake or a timeout ends it through Finish,
 * which marks it Running again. Every path here that lowers the running count then calls
 * AdvanceWhileIdle.
 */
#include "sys/virtualclock.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

#include "sys/clock.h"
#include "sys/event.h"

namespace sys {

struct ClockParticipant::Record {
    enum class State { Running, Waiting, Aside };
    // A null name falls back to "thread".
    explicit Record(const char* threadName) : name(threadName != nullptr ? threadName : "thread") {}
    std::string name;
    State state = State::Running;
    std::uint64_t deadline = virtual_clock::kNoDeadline;  // while waiting
};

namespace virtual_clock {
namespace {

using Record = ClockParticipant::Record;
using RealClock = std::chrono::steady_clock;

void ToStandardError(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

struct Timeline {
    std::mutex mutex;
    std::uint64_t now = 0;  // virtual microseconds
    // Raised by Reserve, Finish and ClockStandAside::End, and lowered when a participant waits,
    // stands aside or ends; time moves only while it is zero.
    int running = 0;        // taking-part threads that hold time still
    // Kept in arrival order; stable_partition preserves it.
    std::vector<Waiter*> waiting;
    std::vector<Record*> participants;
    RealClock::time_point lastMove = RealClock::now();
    // Limits reports to one per standstill; each jump resets it.
    bool stallReported = false;
    std::chrono::milliseconds stallLimit{30000};
    StallReport report = ToStandardError;
};

// Never destroyed: threads the process did not join may still wait on it at exit.
Timeline& TheTimeline() {
    static Timeline* const timeline = new Timeline;
    return *timeline;
}

// Set by Enter and cleared by the participant's destructor; null on threads that do not take part.
thread_local Record* t_record = nullptr;

void Finish(Timeline& timeline, Waiter& waiter, bool timedOut) {
    waiter.done = true;
    waiter.timedOut = timedOut;
    // A waiter not yet in Block has no Record to restore and no thread to notify, but done is
    // already set, so a later Block returns at once.
    if (!waiter.blocked) return;
    waiter.blocked = false;
    if (auto* record = static_cast<Record*>(waiter.participant)) {
        record->state = Record::State::Running;
        record->deadline = kNoDeadline;
        // Raising running stops AdvanceWhileIdle's loop after this pass. Two waiters due at the
        // same instant still both end first.
        ++timeline.running;
    }
    waiter.woken.notify_one();
}

// While no taking-part thread holds time still, it jumps to the earliest deadline and
// ends every wait due by then.
void AdvanceWhileIdle(Timeline& timeline) {
    // Waits of threads that do not take part leave running at zero, so when only those end, the
    // loop goes on to the next deadline in the same call.
    while (timeline.running == 0) {
        std::uint64_t earliest = kNoDeadline;
        for (const Waiter* waiter : timeline.waiting) earliest = std::min(earliest, waiter->deadline);
        // Only waits without a deadline remain, or none at all, so time stays put.
        if (earliest == kNoDeadline) return;
        if (earliest > timeline.now) {
            timeline.now = earliest;
            timeline.lastMove = RealClock::now();
            timeline.stallReported = false;
        }
        // Due waiters are moved to the back in order, copied out and erased before Finish runs on
        // them.
        auto due = std::stable_partition(timeline.waiting.begin(), timeline.waiting.end(),
                                         [&](const Waiter* waiter) { return waiter->deadline > timeline.now; });
        std::vector<Waiter*> ended(due, timeline.waiting.end());
        timeline.waiting.erase(due, timeline.waiting.end());
        for (Waiter* waiter : ended) Finish(timeline, *waiter, true);
    }
}

std::string Describe(const Timeline& timeline) {
    std::string running, waiting, aside;
    for (const Record* record : timeline.participants) {
        switch (record->state) {
        case Record::State::Running:
            running += (running.empty() ? "" : ", ") + record->name;
            break;
        case Record::State::Waiting:
            waiting += (waiting.empty() ? "" : ", ") + record->name;
            if (record->deadline != kNoDeadline) {
                // Deadlines are in microseconds; dividing by 1000 shows milliseconds.
                waiting += " (until " + std::to_string(record->deadline / 1000) + " ms)";
            } else {
                waiting += " (no time limit)";
            }
            break;
        case Record::State::Aside:
            aside += (aside.empty() ? "" : ", ") + record->name;
            break;
        }
    }
    const auto stood = std::chrono::duration_cast<std::chrono::seconds>(RealClock::now() - timeline.lastMove);
    std::string line = "clock: virtual time has stood at " + std::to_string(timeline.now / 1000) + " ms for " +
                       std::to_string(stood.count()) + " s of real time; running (holding it still): " +
                       (running.empty() ? "none" : running) + "; waiting on the clock: " +
                       (waiting.empty() ? "none" : waiting);
    if (!aside.empty()) line += "; standing aside: " + aside;
    return line;
}

void ReportStall(Timeline& timeline) {
    // Reports only while some participant holds time still, once per standstill.
    if (timeline.stallReported || timeline.running == 0) return;
    if (RealClock::now() - timeline.lastMove < timeline.stallLimit) return;
    timeline.stallReported = true;
    // The report runs with the clock's mutex held.
    timeline.report(Describe(timeline));
}

}  // namespace

std::uint64_t Now() {
    Timeline& timeline = TheTimeline();
    std::lock_guard<std::mutex> lock(timeline.mutex);
    return timeline.now;
}

std::uint64_t DeadlineAfter(std::uint32_t milliseconds) {
    if (milliseconds == kInfinite) return kNoDeadline;
    // Widened before multiplying. Example: 250 ms at now 1000000 gives 1250000.
    return Now() + std::uint64_t{milliseconds} * 1000;
}

bool Block(Waiter& waiter) {
    Timeline& timeline = TheTimeline();
    std::unique_lock<std::mutex> lock(timeline.mutex);
    // A wait ended by Wake before Block returns its outcome without parking.
    if (waiter.done) return !waiter.timedOut;
    if (waiter.deadline <= timeline.now) {
        waiter.done = waiter.timedOut = true;
        return false;
    }
    // Only a Running participant hands back its hold; a thread standing aside or not taking part
    // waits without changing running.
    Record* record = t_record != nullptr && t_record->state == Record::State::Running ? t_record : nullptr;
    waiter.participant = record;
    waiter.blocked = true;
    timeline.waiting.push_back(&waiter);
    if (record != nullptr) {
        record->state = Record::State::Waiting;
        record->deadline = waiter.deadline;
        --timeline.running;
    }
    // Runs before sleeping: this wait may have been the last hold on time and may itself end here,
    // so the loop below may never sleep.
    AdvanceWhileIdle(timeline);
    while (!waiter.done) {
        // Woken now and then to say so when time stops for good.
        if (waiter.woken.wait_for(lock, std::chrono::seconds(1)) == std::cv_status::timeout) ReportStall(timeline);
    }
    return !waiter.timedOut;
}

bool Wake(Waiter& waiter) {
    Timeline& timeline = TheTimeline();
    std::lock_guard<std::mutex> lock(timeline.mutex);
    if (waiter.done) return false;
    // A waiter not yet blocked is not in the list; Finish still marks it done, so its Block
    // returns true at once.
    if (waiter.blocked) {
        auto at = std::find(timeline.waiting.begin(), timeline.waiting.end(), &waiter);
        if (at != timeline.waiting.end()) timeline.waiting.erase(at);
    }
    Finish(timeline, waiter, false);
    return true;
}

void SetStallReport(std::chrono::milliseconds limit, StallReport report) {
    Timeline& timeline = TheTimeline();
    std::lock_guard<std::mutex> lock(timeline.mutex);
    timeline.stallLimit = limit;
    // Null restores the standard error default.
    timeline.report = report != nullptr ? report : ToStandardError;
}

}  // namespace virtual_clock

using virtual_clock::TheTimeline;
using virtual_clock::t_record;
using Record = ClockParticipant::Record;

namespace {

ClockParticipant::Record* Reserve(const char* name) {
    auto* record = new ClockParticipant::Record(name);
    auto& timeline = TheTimeline();
    std::lock_guard<std::mutex> lock(timeline.mutex);
    timeline.participants.push_back(record);
    // Counts as running from creation, before any thread calls Enter.
    ++timeline.running;
    return record;
}

}  // namespace

ClockParticipant::ClockParticipant(const char* name) {
    // Outside virtual mode, or when the thread already takes part, record_ stays null and the
    // destructor does nothing.
    if (!Clock::IsVirtual() || t_record != nullptr) return;
    record_ = Reserve(name);
    Enter();
}

ClockParticipant ClockParticipant::ForNewThread(const char* name) {
    return ClockParticipant(Clock::IsVirtual() ? Reserve(name) : nullptr);
}

void ClockParticipant::Enter() {
    if (record_ == nullptr || entered_) return;
    t_record = record_;
    entered_ = true;
}

ClockParticipant::ClockParticipant(ClockParticipant&& other) noexcept
    : record_(other.record_), entered_(other.entered_) {
    // The moved-from object's destructor then does nothing.
    other.record_ = nullptr;
    other.entered_ = false;
}

ClockParticipant::~ClockParticipant() {
    if (record_ == nullptr) return;
    // t_record is per thread, so only a thread that entered this record sees it cleared.
    if (t_record == record_) t_record = nullptr;
    auto& timeline = TheTimeline();
    {
        std::lock_guard<std::mutex> lock(timeline.mutex);
        // Waiting or Aside records were already uncounted.
        if (record_->state == Record::State::Running) --timeline.running;
        auto& all = timeline.participants;
        all.erase(std::remove(all.begin(), all.end(), record_), all.end());
        // The departure may leave nothing running, so time may move now.
        virtual_clock::AdvanceWhileIdle(timeline);
    }
    // Deleted after unlocking; it is already gone from participants, so Describe cannot reach it.
    delete record_;
}

ClockStandAside::ClockStandAside() {
    Record* record = t_record;
    if (record == nullptr || !Clock::IsVirtual()) return;
    auto& timeline = TheTimeline();
    std::lock_guard<std::mutex> lock(timeline.mutex);
    // A nested stand-aside while already aside or waiting leaves record_ null, so its End does
    // nothing.
    if (record->state != Record::State::Running) return;
    record->state = Record::State::Aside;
    --timeline.running;
    record_ = record;
    virtual_clock::AdvanceWhileIdle(timeline);
}

void ClockStandAside::End() {
    if (!Clock::IsVirtual()) return;
    auto& timeline = TheTimeline();
    std::lock_guard<std::mutex> lock(timeline.mutex);
    // record_ is checked under the clock mutex, so an End from another thread and the destructor's
    // End restore the hold only once.
    if (record_ == nullptr) return;
    auto* record = static_cast<Record*>(record_);
    record->state = Record::State::Running;
    ++timeline.running;
    record_ = nullptr;
}

}  // namespace sys
