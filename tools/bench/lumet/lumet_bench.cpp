// sndAnalyze on half a second of 48 kHz stereo 16-bit: goal under 1 ms once the length has
// been planned. The first-call figure includes the plan, the window and the buffers.
#include "lumet/lumet.h"
#include "lumet/src/context.h"
#include "lumet/src/fft_plans.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace {

struct StereoTone {
    LUMET_WAVEFORMAT format{};
    std::vector<int16_t> samples;
    LUMET_ANALYZE_PARAM param{};

    explicit StereoTone(uint32_t frames) : samples(2 * std::size_t(frames)) {
        format = {LUMET_WAVE_FORMAT_PCM, 2, 48000, 48000 * 4, 4, 16, 0};
        for (uint32_t i = 0; i < frames; ++i) {
            samples[2 * i] = static_cast<int16_t>(16000 * std::sin(2 * std::numbers::pi * 1000.3 * i / 48000));
            samples[2 * i + 1] = static_cast<int16_t>(8000 * std::sin(2 * std::numbers::pi * 440.7 * i / 48000));
        }
        param.dwSize = sizeof param;
        param.pwfx = &format;
        param.pData = samples.data();
        param.dwFrames = frames;
    }
};

void BM_AnalyzeStereo48k(benchmark::State& state) {
    const StereoTone tone(static_cast<uint32_t>(state.range(0)));
    if (sndAnalyze(&tone.param) != LUMET_OK) state.SkipWithError("analysis failed");
    for (auto _ : state) benchmark::DoNotOptimize(sndAnalyze(&tone.param));
}
BENCHMARK(BM_AnalyzeStereo48k)->Arg(24000)->Arg(4096)->Unit(benchmark::kMicrosecond);

void BM_AnalyzeStereo48kFirstCall(benchmark::State& state) {
    const StereoTone tone(static_cast<uint32_t>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        // Nothing left from before: no plan, no FFTW wisdom, no buffers of this thread.
        lumet::PlanCache::Instance().Clear();
        lumet::ResetThreadContext();
        fftw_forget_wisdom();
        state.ResumeTiming();
        benchmark::DoNotOptimize(sndAnalyze(&tone.param));
    }
}
BENCHMARK(BM_AnalyzeStereo48kFirstCall)->Arg(24000)->Unit(benchmark::kMicrosecond);

// A second of 48 kHz tone with the guess half a bin off, and a 20 ms pulse sought in a
// second of recording: what one loopback measurement costs.
void BM_FitSine48k(benchmark::State& state) {
    std::vector<float> samples(48000);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 1000.3 * double(i) / 48000) + 0.01);
    LUMET_SINE_FIT fit{};
    fit.dwSize = sizeof fit;
    for (auto _ : state) benchmark::DoNotOptimize(lumetFitSine(samples.data(), 48000, 48000, 1000.8, &fit));
}
BENCHMARK(BM_FitSine48k)->Unit(benchmark::kMicrosecond);

// The same second with a little second harmonic: the fit, then nine harmonics.
void BM_MeasureDistortion48k(benchmark::State& state) {
    std::vector<float> samples(48000);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double t = 2 * std::numbers::pi * 1000.3 * double(i) / 48000;
        samples[i] = static_cast<float>(0.5 * std::sin(t) + 0.005 * std::sin(2 * t));
    }
    LUMET_DISTORTION distortion{};
    distortion.dwSize = sizeof distortion;
    for (auto _ : state)
        benchmark::DoNotOptimize(lumetMeasureDistortion(samples.data(), 48000, 48000, 1000.8, &distortion));
}
BENCHMARK(BM_MeasureDistortion48k)->Unit(benchmark::kMicrosecond);

// Ten seconds of a 997 Hz tone with one frame dropped: the loopback glitch case's record.
void BM_FindGlitches10s(benchmark::State& state) {
    std::vector<float> samples(480000);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double k = double(i < 250000 ? i : i + 1);
        samples[i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 997.0 * k / 48000));
    }
    LUMET_GLITCHES report{};
    report.dwSize = sizeof report;
    LUMET_GLITCH glitches[8];
    for (auto _ : state)
        benchmark::DoNotOptimize(lumetFindGlitches(samples.data(), 480000, 48000, 997.0, &report, glitches, 8));
}
BENCHMARK(BM_FindGlitches10s)->Unit(benchmark::kMillisecond);

void BM_FindLag48k(benchmark::State& state) {
    std::vector<float> pulse(960), recording(48000);
    for (std::size_t i = 0; i < pulse.size(); ++i) pulse[i] = static_cast<float>(std::sin(0.001 * double(i * i)));
    std::copy(pulse.begin(), pulse.end(), recording.begin() + 12345);
    LUMET_LAG lag{};
    lag.dwSize = sizeof lag;
    for (auto _ : state) benchmark::DoNotOptimize(lumetFindLag(pulse.data(), 960, recording.data(), 48000, &lag));
}
BENCHMARK(BM_FindLag48k)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
