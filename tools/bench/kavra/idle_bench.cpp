// What the reference device costs at time factor 1 with nothing playing
// (goal: under 1 % of a core): a device object and stopped buffers exist, the
// render thread is running, and the process's CPU time is measured over a second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "common.h"

namespace {

const bool kRealTime = [] {
    ::setenv("SORREL_TIME_FACTOR", "1", 1);
    return true;
}();

void BM_IdleDevice(benchmark::State& state) {
    IKavra* kavra = nullptr;
    std::vector<IKavraBuffer*> buffers;
    if (KavraCreate(nullptr, &kavra, nullptr) < 0 || !bench::PlayVoices(kavra, 8, buffers)) {
        state.SkipWithError("cannot create the device");
        return;
    }
    for (IKavraBuffer* buffer : buffers) buffer->Stop();
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpu0 = bench::ProcessCpuSeconds();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        cpu += bench::ProcessCpuSeconds() - cpu0;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["cpu_percent"] = 100.0 * cpu / wall;
    for (IKavraBuffer* buffer : buffers) buffer->Release();
    kavra->Release();
}
BENCHMARK(BM_IdleDevice)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same with one quiet buffer playing, for comparison: the render thread ticks.
void BM_OneVoiceAtRealTime(benchmark::State& state) {
    IKavra* kavra = nullptr;
    std::vector<IKavraBuffer*> buffers;
    if (KavraCreate(nullptr, &kavra, nullptr) < 0 || !bench::PlayVoices(kavra, 1, buffers)) {
        state.SkipWithError("cannot create the device");
        return;
    }
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpu0 = bench::ProcessCpuSeconds();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        cpu += bench::ProcessCpuSeconds() - cpu0;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["cpu_percent"] = 100.0 * cpu / wall;
    for (IKavraBuffer* buffer : buffers) buffer->Release();
    kavra->Release();
}
BENCHMARK(BM_OneVoiceAtRealTime)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
