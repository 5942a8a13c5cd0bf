// The run engine: passes over the run list, one worker thread per case, counters,
// the overall status and the statistics.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>
#include <unistd.h>

#include "harness/brannock.h"
#include "harness/progress.h"
#include "sys/clock.h"
#include "sys/virtualclock.h"

namespace {

// Folds one result into the overall status: FAIL wins, then ABORTED, then PENDING.
DWORD UpdateStatus(DWORD status, DWORD result) {
    if (result == TPR_FAIL) return TPR_FAIL;
    if (result == TPR_ABORTED) return status == 0 ? TPR_ABORTED : status;
    if (result == TPR_PENDING) return status == TPR_FAIL ? status : TPR_PENDING;
    return status;
}

const char* kMemoryFailure = "FAIL: Memory Allocation failure.  Tests not executed.";

// Sets a flag for the life of a scope.
class ScopedFlag {
public:
    explicit ScopedFlag(bool& flag) : m_flag(flag) { m_flag = true; }
    ~ScopedFlag() { m_flag = false; }
    ScopedFlag(const ScopedFlag&) = delete;
    ScopedFlag& operator=(const ScopedFlag&) = delete;

private:
    bool& m_flag;
};

}  // namespace

void CBrannock::CountResult(DWORD item, DWORD result) {
    for (DWORD i = item; i < m_items.size(); i = m_items[i].dwParent) {
        ++m_items[i].dwRunCount;
        ++m_items[i].rgdwResults[result];
    }
}

void CBrannock::RunTests(DWORD) {
    // One run, one case thread, whoever asks: a run started from the events a case's
    // wait dispatches would drive the same device from a second thread, and its end
    // would switch queueing off under the outer case, whose lines would then reach the
    // window from the case thread.
    if (RefusedDuringRun("Run Tests")) return;
    const ScopedFlag active(m_runEngineActive);
    std::vector<DWORD> runList;
    try {
        if (Flags() & SF_RUNALL) {
            for (DWORD i = 0; i < m_items.size(); ++i)
                if (IsTestCase(&m_items[i])) runList.push_back(i);
        } else {
            runList = m_selection;
        }
    } catch (const std::bad_alloc&) {
        Log(1, "%s", kMemoryFailure);
        return;
    }
    m_bNothingRan = false;
    if (runList.empty()) {
        ClearFlags(SF_RUNALL);
        m_bNothingRan = true;
        // A run that is to quit by itself has no one to answer a box.
        if (Flags() & (SF_QUIET | SF_CLOSEAFTER | SF_QUITAFTER))
            Log(1, "Error: No test cases selected.");
        else
            m_frontEnd.MessageBox("No test cases selected.", "Error!", MB_ICONINFORMATION);
        // A run that was to quit when it ends must still end, or an unattended
        // session waits for ever; it quits with the status of a run of nothing.
        if (Flags() & (SF_CLOSEAFTER | SF_QUITAFTER)) {
            Log(1, "Error: No test cases selected; nothing to run, quitting.");
            std::fprintf(stderr, "sorrel: no test cases selected; nothing to run, quitting\n");
            ClearFlags(SF_QUITAFTER | SF_ABORT);
            m_frontEnd.PostQuit(RunExitStatus());
        }
        return;
    }
    const DWORD count = static_cast<DWORD>(runList.size());
    std::vector<bool> visited;

    // Cases the run will start: those the automated/manual filter lets through, once per
    // pass; unknown when passes repeat until told to stop.
    std::size_t planned = 0;
    if ((Flags() & (SF_STRESS | SF_VARITER)) == 0) {
        const DWORD filter = Flags() & (SF_AUTOMATED | SF_MANUAL);
        for (DWORD item : runList) {
            const bool manual = (m_items[item].dwFlags & TCF_MANUAL) != 0;
            if (!(filter == SF_AUTOMATED && manual) && !(filter == SF_MANUAL && !manual)) ++planned;
        }
        planned *= m_dwRunCount;
    }
    // The run takes part in the virtual clock: time stands still between its cases, and
    // while a case runs it is the case's thread that holds it (RunTestCase).
    sys::ClockParticipant runEngine("run engine");
    const std::uint64_t clockStart = sys::Clock::Milliseconds();
    harness::RunProgress progress(STDERR_FILENO);
    std::size_t started = 0;  // cases the run started
    progress.Start(planned, harness::RunProgress::Clock::now());

    SetFlags(SF_RUNNING);
    m_frontEnd.EnableToolbar(false);
    LogStartRun();
    LogUnloaded();  // the run's own log says which requested outputs it lacks
    g_pTestModule->StartTestRun();

    if (RequestAbortWithPM() || (Flags() & SF_ABORT)) {
        m_dwStatus = UpdateStatus(m_dwStatus, TPR_ABORTED);
    } else {
        bool more = false;
        for (DWORD pass = 0; pass < m_dwRunCount || more; ++pass) {
            // Random order is read once per pass: ticked or cleared during a case, it
            // counts from the next pass on.
            const bool randomPass = (Flags() & SF_RANDOM) != 0;
            if (randomPass) visited.assign(count, false);
            if (g_pTestModule->NotifyNewIteration(static_cast<int>(pass)) != 0) break;

            if (DWORD size = g_pTestModule->GetConfigSize(); size != 0) {
                std::vector<char> config(static_cast<std::size_t>(size) + 2, '\0');
                g_pTestModule->GetConfigMsg(config.data());
                LogConfigMsg(config.data());
                FilterConfigMsg(config.data());
            }

            for (DWORD i = 0; i < count; ++i) {
                DWORD item;
                if (randomPass) {
                    Random();
                    DWORD at = Random() % count;
                    while (visited[at]) at = (at + 1) % count;
                    visited[at] = true;
                    item = runList[at];
                } else {
                    item = runList[i];
                }
                char name[256] = {};
                char id[256] = {};
                GetTestName(item, name, sizeof name);
                GetCaseID(item, id, sizeof id);

                const DWORD filter = Flags() & (SF_AUTOMATED | SF_MANUAL);
                const bool manual = (m_items[item].dwFlags & TCF_MANUAL) != 0;
                if (filter == SF_AUTOMATED && manual) {
                    LogNotRunTest(&m_items[item], TRUE);
                    continue;
                }
                if (filter == SF_MANUAL && !manual) {
                    LogNotRunTest(&m_items[item], FALSE);
                    continue;
                }
                if (!QueryFilters(m_dwIDMinor, id, name, nullptr, count, Flags(), 1, i)) continue;

                ++started;
                LogStartTest(name, id);
                progress.Case(name, harness::RunProgress::Clock::now());
                LogStatusTestCase(item);
                m_frontEnd.TakeEscapePressed();  // only a press during the case counts
                m_frontEnd.DispatchPending();

                DWORD r = RunTestCase(item);
                if (r > TPR_PENDING) r = TPR_FAIL;
                LogEndTest(name, id, r);
                CountResult(item, r);
                if (RequestAbortWithPM() || (Flags() & SF_ABORT)) r = TPR_ABORTED;
                m_dwStatus = UpdateStatus(m_dwStatus, r);
                if (r == TPR_ABORTED) break;
            }

            if (Flags() & SF_ABORT) break;
            if (Flags() & SF_STRESS) {
                more = true;
            } else if (Flags() & SF_VARITER) {
                if (g_pTestModule->NotifyEndIteration(static_cast<int>(pass)) != 0) break;
                more = true;
            } else {
                more = false;
            }
        }
    }

    progress.Finish();
    // Every selected case filtered out: the run ran nothing, which must not read as a PASS.
    if (started == 0 && m_dwStatus == 0) {
        m_bNothingRan = true;
        if (Flags() & (SF_CLOSEAFTER | SF_QUITAFTER))
            std::fprintf(stderr, "sorrel: no case ran: every selected case was filtered out\n");
    }
    // What the cases asked of the clock: the least a run on a real device takes.
    if (sys::Clock::IsVirtual()) {
        std::fprintf(stderr, "sorrel: the run took %.1f s of virtual time\n",
                     static_cast<double>(sys::Clock::Milliseconds() - clockStart) / 1000.0);
    }
    g_pTestModule->EndTestRun();
    ClearFlags(SF_RUNNING);
    LogStats(FALSE);
    LogEndRun(m_dwStatus);
    m_frontEnd.EnableToolbar(true);
    ClearFlags(SF_RUNALL);
    if (Flags() & (SF_CLOSEAFTER | SF_QUITAFTER)) m_frontEnd.PostQuit(RunExitStatus());
    ClearFlags(SF_QUITAFTER | SF_ABORT);
    RunNextDrop();
}

void CBrannock::Interrupt(const char* signalName, DWORD exitStatus) {
    if (Flags() & SF_RUNNING) {
        Log(1, "Interrupted by %s: the run ends after the case under way.", signalName);
        std::fprintf(stderr, "sorrel: interrupted by %s: the run ends after the case under way (again to stop at once)\n",
                     signalName);
        SetFlags(SF_ABORT | SF_QUITAFTER);
        m_frontEnd.Wake();
        return;
    }
    Log(1, "Interrupted by %s.", signalName);
    std::fprintf(stderr, "sorrel: interrupted by %s\n", signalName);
    m_frontEnd.PostQuit(exitStatus);
}

DWORD CBrannock::RunTestCase(DWORD item) {
    CTestModule* module = g_pTestModule;
    if (DWORD r = module->StartTestCase(); r != 0) return r;

    if (m_items[item].dwFlags & TCF_NOTHREAD) {
        DWORD r = module->RunTest(item);
        CommitLog();
        module->EndTestCase();
        return r;
    }

    SetQueueMode(true);
    std::atomic<bool> ended{false};
    std::atomic<DWORD> exitCode{TPR_FAIL};
    std::thread worker;
    // The case's thread holds the clock from its start; this one stands aside until the
    // case hands it back, as it ends.
    auto casePart = sys::ClockParticipant::ForNewThread("test case");
    sys::ClockStandAside waitingForTheCase;
    try {
        worker = std::thread([&, part = std::move(casePart)]() mutable {
            part.Enter();
            DWORD r = TPR_FAIL;
            try {
                r = module->RunTest(item);
            } catch (...) {
                r = TPR_FAIL;  // nothing may leave the worker but its result
            }
            exitCode.store(r);
            waitingForTheCase.End();
            ended.store(true);
            m_frontEnd.Wake();
        });
    } catch (const std::exception&) {
        ended.store(true);
    }

    // Dispatch, look whether the case ended, deliver the queued output; then sleep
    // until a window event, a queued line or the worker's end wakes us.
    for (;;) {
        m_frontEnd.DispatchPending();
        bool done = ended.load();
        ActiveLog();
        if (done) break;
        m_frontEnd.WaitForEvents();
    }
    if (worker.joinable()) worker.join();
    waitingForTheCase.End();
    DWORD r = exitCode.load();

    CommitLog();
    module->EndTestCase();
    SetQueueMode(false);
    ActiveLog();  // what was queued after the worker ended is not left behind
    return r;
}

void CBrannock::LogStatusTestCase(DWORD item) {
    if ((Flags() & SF_STATUSBAR) == 0 || item >= m_items.size()) return;
    const testiteminfo_tag& info = m_items[item];
    char line[kPathSize];
    if (info.szID != nullptr) {
        if (m_dwIDMajor != 0)
            std::snprintf(line, sizeof line, "ID: %u.%u:%s", m_dwIDMajor, m_dwIDMinor, info.szID);
        else
            std::snprintf(line, sizeof line, "ID: %u:%s", m_dwIDMinor, info.szID);
        m_frontEnd.SetStatusText(1, line);
    }
    char path[kPathSize] = {};
    std::string pathLine = "Path: ";
    if (GetTestPath(item, path, static_cast<UINT>(sizeof path - pathLine.size()))) pathLine += path;
    m_frontEnd.SetStatusText(2, pathLine);
    m_frontEnd.SetStatusText(3, std::string("Test: ") + info.szName);
}

void CBrannock::LogStats(BOOL) {
    for (DWORD i = 0; i < m_items.size(); ++i) {
        const testiteminfo_tag& item = m_items[i];
        if (item.dwRunCount == 0) continue;
        std::string line;
        for (DWORD p = item.dwParent; p < m_items.size(); p = m_items[p].dwParent) line += ' ';
        char buffer[600];
        if (item.szID != nullptr) {
            if (m_dwIDMajor != 0)
                std::snprintf(buffer, sizeof buffer, "%u.%u:%s ", m_dwIDMajor, m_dwIDMinor, item.szID);
            else
                std::snprintf(buffer, sizeof buffer, "%u:%s ", m_dwIDMinor, item.szID);
            line += buffer;
        }
        line += item.szName;
        for (DWORD code = 0; code <= TPR_PENDING; ++code) {
            if (item.rgdwResults[code] == 0) continue;
            std::snprintf(buffer, sizeof buffer, ":[%s:%d]", StringStatus(code), static_cast<int>(item.rgdwResults[code]));
            line += buffer;
        }
        LogSummary(2, "%s", line.c_str());
    }
    LogSummary(2, "");
    LogConfigInfo();

    DWORD totals[5] = {};
    for (const auto& item : m_items) {
        if (item.dwParent != kNoParent) continue;
        for (int code = 0; code < 5; ++code) totals[code] += item.rgdwResults[code];
    }
    const std::string equals = "     " + std::string(70, '=');
    const std::string dashes = "     " + std::string(70, '-');
    std::string header = "     ";
    std::string counts = "     ";
    for (DWORD code = 0; code <= TPR_PENDING; ++code) {
        char field[32];
        std::snprintf(field, sizeof field, "%14s", StringStatus(code));
        header += field;
        std::snprintf(field, sizeof field, "%14u", totals[code]);
        counts += field;
    }
    LogSummary(1, "\nTotal:");
    LogSummary(1, "%s", equals.c_str());
    LogSummary(1, "%s", header.c_str());
    LogSummary(1, "%s", dashes.c_str());
    LogSummary(1, "%s", counts.c_str());
    LogSummary(1, "%s", equals.c_str());
    switch (m_dwStatus) {
    case TPR_PASS: LogSummary(1, "\nStatus: PASS\n"); break;
    case TPR_ABORTED: LogSummary(1, "\nStatus: ABORTED\n"); break;
    case TPR_PENDING: LogSummary(1, "\nStatus: PENDING\n"); break;
    default: LogSummary(1, "\nStatus: FAIL\n"); break;
    }
}
