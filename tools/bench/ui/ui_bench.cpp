// Lines appended per second with immediate drawing, resident memory after a million
// lines at the default 1 MB limit, and the GUI thread's CPU time while a case sleeps.
#include <benchmark/benchmark.h>
#include <time.h>

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "fixture.h"
#include "harness/startup.h"
#include "ui/qtfrontend.h"
#include "ui/textlogrules.h"
#include "ui/textpane.h"

namespace {

constexpr int kLinesPerTurn = 64;  // about one delivery of the 4 KB log queue

double ResidentMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            double kilobytes = 0;
            status >> kilobytes;
            return kilobytes / 1024.0;
        }
        status.ignore(1 << 16, '\n');
    }
    return 0;
}

// A pane set up as the "Window" destination sets it up, shown at a usual size.
std::unique_ptr<ui::TextPane> WindowPane() {
    auto pane = std::make_unique<ui::TextPane>();
    pane->resize(900, 600);
    pane->SetColorCount(ui::kPaneColours);
    pane->SetMemoryLimit(0, ui::kDefaultTextLimit);
    pane->SetRedraw(true);
    pane->show();
    QCoreApplication::processEvents();
    return pane;
}

void Append(ui::TextPane& pane, long i) {
    pane.PrintfColor(static_cast<int>(i % 13), "    Case %ld: buffer 0x%08lx played, cursor at %ld bytes, status PASS", i,
                     static_cast<unsigned long>(i * 2654435761u), i * 4);
}

// Registered first: heap that earlier benchmarks freed but kept resident would hide
// the growth.
void BM_ResidentMemoryAfterAMillionLines(benchmark::State& state) {
    for (auto _ : state) {
        auto pane = WindowPane();
        for (long i = 0; i < 1000; ++i) Append(*pane, i);  // fonts and caches warm
        QCoreApplication::processEvents();
        const double before = ResidentMegabytes();
        for (long i = 0; i < 1000000; ++i) {
            Append(*pane, i);
            if (i % kLinesPerTurn == 0) QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
        const double growth = ResidentMegabytes() - before;
        const double limit = static_cast<double>(pane->MemoryLimit()) / (1024.0 * 1024.0);
        state.counters["rss_growth_MB"] = growth;
        state.counters["limit_MB"] = limit;
        state.counters["beyond_limit_MB"] = growth - limit;
        state.counters["lines_kept"] = static_cast<double>(pane->LineCount());
    }
}
BENCHMARK(BM_ResidentMemoryAfterAMillionLines)->Iterations(1)->Unit(benchmark::kMillisecond);

// Argument: lines appended between two event-loop turns (0: one turn at the end, so
// the store's own cost shows).
void BM_AppendWithImmediateDrawing(benchmark::State& state) {
    const int perTurn = static_cast<int>(state.range(0));
    auto pane = WindowPane();
    long i = 0;
    for (auto _ : state) {
        Append(*pane, i++);
        if (perTurn != 0 && i % perTurn == 0) QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    state.SetItemsProcessed(i);
    state.counters["lines_per_turn"] = perTurn;
}
BENCHMARK(BM_AppendWithImmediateDrawing)->Arg(kLinesPerTurn)->Arg(1)->Arg(0)->MinTime(2.0);

double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The whole program on the Qt window runs one case that sleeps a second; what the
// GUI thread spends meanwhile is its cost of waiting.
void BM_GuiThreadWhileACaseSleeps(benchmark::State& state) {
    for (auto _ : state) {
        ScratchHome home;
        WriteFile(home.DefaultProfile(), "[Fixture Module]\nNumTests=1\ntestcasename0000=Fixture Root\\Automatic\\Passing case\n");
        Fixture().Reset();
        Fixture().body = [](const std::string&) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            return DWORD{TPR_PASS};
        };
        double cpu = 0;
        ui::QtFrontEnd frontEnd;
        Fixture().onNewIteration = [&](int) { cpu = ThreadCpuMs(); };
        Fixture().onEndTestRun = [&] { cpu = ThreadCpuMs() - cpu; };
        RunBrannock(frontEnd, NewFixtureModule, nullptr, "/C");
        state.counters["gui_cpu_ms_per_sleeping_s"] = cpu;
        state.counters["wakeups"] = frontEnd.Pump().Wakeups();
    }
}
BENCHMARK(BM_GuiThreadWhileACaseSleeps)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
