// Reports two figures of the harness's run loop on a scripted window:
//  - raw lines per second a worker can log through the queue into the log file;
//  - the CPU the run loop uses (percent of one core) while a case sleeps.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "fixture.h"
#include "sys/clock.h"

namespace {

// Sums user and system time of the whole process, so work on every thread of the run counts, not
// only the caller's.
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Times one run of a single passing row whose body logs `lines` lines, then counts the marker text
// in the default log file to check that each line arrived; returns 0 if the session cannot start.
double LinesPerSecond(int lines) {
    ScratchHome home;
    Fixture().Reset();
    HarnessSession session("", false);
    if (!session.Start()) return 0;
    session.shell->SetFlags(SF_QUIET);
    Fixture().body = [lines](const std::string&) {
        for (int i = 0; i < lines; ++i) g_IShell->Log(1, "benchmark line %d of the worker thread", i);
        return DWORD{TPR_PASS};
    };
    session.shell->Selection() = {kPassingRow};
    auto start = std::chrono::steady_clock::now();
    session.Command(IDM_DORUN);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::string log = ReadFile(home.DefaultLog());
    std::size_t written = 0;
    // Each search resumes one character past the previous hit, so every occurrence is counted
    // once.
    for (std::size_t at = log.find("benchmark line"); at != std::string::npos; at = log.find("benchmark line", at + 1))
        ++written;
    if (written != static_cast<std::size_t>(lines)) std::fprintf(stderr, "lost lines: %zu of %d\n", written, lines);
    return lines / seconds;
}

// Same run with a body that only sleeps; process CPU over the run's wall time gives the
// percentage, e.g. 0.02 s over 2.01 s is about 1 %. Returns -1 if the session cannot start.
double IdleCpuPercent(std::uint32_t sleepMs) {
    ScratchHome home;
    Fixture().Reset();
    HarnessSession session("", false);
    if (!session.Start()) return -1;
    session.shell->SetFlags(SF_QUIET);
    Fixture().body = [sleepMs](const std::string&) {
        sys::Clock::Sleep(sleepMs);
        return DWORD{TPR_PASS};
    };
    session.shell->Selection() = {kPassingRow};
    double cpuBefore = CpuSeconds();
    auto start = std::chrono::steady_clock::now();
    session.Command(IDM_DORUN);
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return 100.0 * (CpuSeconds() - cpuBefore) / wall;
}

}  // namespace

int main(int argc, char** argv) {
    // The first argument sets the line count, 500000 without one; atoi gives 0 for text that is
    // not a number.
    int lines = argc > 1 ? std::atoi(argv[1]) : 500000;
    // Result discarded: one-time costs of the first session fall here, not into the measured run.
    LinesPerSecond(1000);  // warm-up
    std::printf("raw lines through the queue to the log file: %.0f lines/s (%d lines)\n", LinesPerSecond(lines), lines);
    std::printf("run loop CPU while a case sleeps 2 s: %.2f %% of one core\n", IdleCpuPercent(2000));
    return 0;
}
