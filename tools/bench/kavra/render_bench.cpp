// How many times faster than real time the reference device mixes 32 playing
// voices on one core (goal: at least 200). The clock runs 100 times faster than
// real time, and the figure is the clock time rendered per second of CPU time
// used. The device mixes every frame however late it gets to it, so this figure
// over the clock factor is the headroom a loaded machine leaves it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "common.h"
#include "kavra/core/mixkernel.h"
#include "kavra/core/timeline.h"
#include "kavra/reference/backend.h"
#include "sys/clock.h"

namespace {

const bool kFastClock = [] {
    ::setenv("SORREL_TIME_FACTOR", "100", 0);
    return true;
}();

void BM_ReferenceDevice32Voices(benchmark::State& state) {
    IKavra* kavra = nullptr;
    std::vector<IKavraBuffer*> buffers;
    if (KavraCreate(nullptr, &kavra, nullptr) < 0 || !bench::PlayVoices(kavra, 32, buffers)) {
        state.SkipWithError("cannot start 32 voices");
        return;
    }
    auto card = kavra::reference::CardAt(0);
    double rendered = 0, cpu = 0;
    for (auto _ : state) {
        card->OutputEnd();  // caught up
        const auto clock0 = sys::Clock::Microseconds();
        const double cpu0 = bench::ProcessCpuSeconds();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        card->OutputEnd();  // renders everything up to now
        rendered += (sys::Clock::Microseconds() - clock0) / 1e6;
        cpu += bench::ProcessCpuSeconds() - cpu0;
    }
    state.counters["times_real_time"] = rendered / cpu;
    state.counters["cpu_s_per_audio_s"] = cpu / rendered;
    for (IKavraBuffer* buffer : buffers) buffer->Release();
    kavra->Release();
}
BENCHMARK(BM_ReferenceDevice32Voices)->Iterations(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// The mixing kernel alone: 32 resampled 16-bit voices into one 10 ms block.
void BM_MixKernel32Voices(benchmark::State& state) {
    std::vector<std::int16_t> samples(2 * 44100, 1000);
    const std::uint32_t block = kavra::kMixRate / 100;
    std::vector<float> out(2 * block);
    std::vector<kavra::SourceCursor> cursors(32);
    for (int i = 0; i < 32; ++i) cursors[i] = {0, kavra::StepFor(i % 3 ? 44100 : 22050), true};
    for (auto _ : state) {
        for (int i = 0; i < 32; ++i) {
            kavra::SourceView view{reinterpret_cast<const std::uint8_t*>(samples.data()), 44100,
                                   static_cast<std::uint16_t>(i % 2 ? 2 : 1), 16};
            kavra::MixSource(view, cursors[i], 0.5f, 0.5f, out.data(), block);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["times_real_time"] =
        benchmark::Counter(0.01 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MixKernel32Voices);

}  // namespace
