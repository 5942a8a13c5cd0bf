// lumetFitSine, lumetMeasureDistortion and lumetFindLag against numpy/scipy run on the
// same samples.
#include "tests/lumet/lumet_api.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <numbers>
#include <random>
#include <sstream>

namespace lumet_test {
namespace {

constexpr double kPi = std::numbers::pi;

// Debian's interpreter: another python3 on the PATH may lack numpy and scipy.
constexpr const char* kPython = "/usr/bin/python3";

// Writes raw native-endian 32-bit floats with no header. The same name is reused for every case,
// but each file is passed to the script before the next case overwrites it.
std::string WriteSamples(const TempDirectory& dir, const std::string& name, const std::vector<float>& samples) {
    const std::string path = dir.Path() + "/" + name + ".f32";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(samples.data()), std::streamsize(samples.size() * sizeof(float)));
    return path;
}

// The numbers the script prints; empty (and a failure) when it did not run.
std::vector<double> Reference(const std::string& arguments) {
    // 2>&1 folds the script's error output into the captured text, so a failure message shows the
    // script's own complaint.
    const std::string command = std::string(kPython) + " " + LUMET_NUMPY_REFERENCE + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << command;
        return {};
    }
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    const int status = pclose(pipe);
    std::istringstream in(output);
    std::vector<double> values;
    // Collects whitespace-separated numbers and stops at the first token that is not a number. Any
    // text printed before the figures would therefore leave values empty.
    for (double v; in >> v;) values.push_back(v);
    // Either a nonzero exit or no numbers at all yields an empty result, which the callers' size
    // assertions flag as well.
    if (status != 0 || values.empty()) {
        ADD_FAILURE() << command << " failed:\n" << output;
        return {};
    }
    return values;
}

// std::remainder maps the difference into [-pi, pi], so angles a whole turn apart compare equal.
// For example, 3.1 and -3.1 give about 0.083.
double AngleBetween(double a, double b) { return std::abs(std::remainder(a - b, 2 * kPi)); }

// Evaluates at for each index 0..n-1 and narrows the result to float, the sample type the
// measuring calls take.
std::vector<float> Synthesise(std::size_t n, const std::function<double(std::size_t)>& at) {
    std::vector<float> samples(n);
    for (std::size_t i = 0; i < n; ++i) samples[i] = static_cast<float>(at(i));
    return samples;
}

TEST(LumetSineFit, MatchesScipyCurveFit) {
    LUMET_API_OR_FAIL(api);
    struct Case {
        const char* name;
        uint32_t rate;
        std::size_t frames;
        double freq, amplitude, phase, offset, noiseRms, approxFreq;
    };
    // approxFreq is the starting guess handed to FitSine. In the second case the guess is 2.5 Hz
    // off, roughly half of the 44100/8192 ≈ 5.38 Hz bin.
    const Case cases[] = {
        {"clean tone", 48000, 4800, 997.3, 0.5, 0.7, 0.0, 0.0, 997.3},
        {"tone with noise and offset, guess off by half a bin", 44100, 8192, 1234.5, 0.3, -2.0, 0.12, 0.02, 1232.0},
        {"two and a half periods", 8000, 400, 50.0, 0.8, 3.0, -0.05, 0.001, 51.0},
        {"near Nyquist", 48000, 2048, 21000.7, 0.25, 1.0, 0.01, 0.005, 21001.0},
    };
    TempDirectory dir;
    // A fixed seed makes the noisy samples, and so both fits, identical on every run.
    std::mt19937 random(11);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::normal_distribution<double> noise(0.0, c.noiseRms);
        const auto samples = Synthesise(c.frames, [&](std::size_t i) {
            return c.amplitude * std::sin(2 * kPi * c.freq * double(i) / c.rate + c.phase) + c.offset +
                   (c.noiseRms > 0 ? noise(random) : 0.0);
        });
        LUMET_SINE_FIT fit{};
        fit.dwSize = sizeof fit;
        // FitSine runs first, so a bad status stops the case before the script is started.
        ASSERT_EQ(api.FitSine(samples.data(), uint32_t(samples.size()), c.rate, c.approxFreq, &fit), LUMET_OK);
        const auto want = Reference("sine " + std::to_string(c.rate) + " " + std::to_string(c.approxFreq) + " " +
                                    WriteSamples(dir, "tone", samples));
        ASSERT_EQ(want.size(), 5u);
        // The frequency tolerance scales with bin width. For the first case, 48000/4800 gives 10
        // Hz, so the tolerance is 1e-6 Hz.
        const double bin = double(c.rate) / c.frames;
        EXPECT_NEAR(fit.dFrequency, want[0], 1e-7 * bin);
        EXPECT_NEAR(fit.dAmplitude, want[1], 1e-7 * c.amplitude);
        EXPECT_LT(AngleBetween(fit.dPhase, want[2]), 1e-6) << fit.dPhase << " vs " << want[2];
        EXPECT_NEAR(fit.dOffset, want[3], 1e-7 * c.amplitude);
        // The residual RMS gets a relative tolerance plus 1e-12, so the clean tone, whose residual
        // is near zero, still has a nonzero bound.
        EXPECT_NEAR(fit.dResidualRMS, want[4], 1e-4 * want[4] + 1e-12);
        // Besides matching modulo a turn, the phase must come back already wrapped into [-pi, pi].
        EXPECT_LE(fit.dPhase, kPi);
        EXPECT_GE(fit.dPhase, -kPi);
    }
}

// Tones with known harmonics and noise: the figures match numpy's least squares at the
// frequency lumet fitted, and the settings the tones were made with.
TEST(LumetDistortion, MatchesNumpyAndTheTonesSettings) {
    LUMET_API_OR_FAIL(api);
    struct Case {
        const char* name;
        uint32_t rate;
        std::size_t frames;
        double freq, amplitude;
        std::vector<double> harmonics;  // amplitudes of the 2nd, 3rd, ...
        double noiseRms;
        unsigned fitted;  // harmonics below rate / 2, at most 9
        bool quantised;   // to 16 bits: the settings say nothing of the noise
    };
    // For the 7 kHz case, only 14006 Hz and 21009 Hz lie below the 24000 Hz Nyquist frequency, so
    // two harmonics are fitted. Of those, the 2nd has amplitude 0 and the 3rd has 0.008.
    const Case cases[] = {
        {"-6 dBFS, 1 % second and 0.5 % third harmonic", 48000, 48000, 997.0, 0.5, {0.005, 0.0025}, 1e-4, 9, false},
        {"-20 dBFS in noise, no harmonics", 44100, 22050, 1001.3, 0.1, {}, 3e-4, 9, false},
        {"7 kHz: two harmonics below Nyquist", 48000, 9600, 7003.0, 0.8, {0.0, 0.008}, 1e-5, 2, false},
        {"-1 dBFS quantised to 16 bits", 48000, 48000, 997.0, 0.891, {}, 0.0, 9, true},
    };
    TempDirectory dir;
    // A fixed seed makes the same samples every run.
    std::mt19937 random(23);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // std::normal_distribution needs a positive deviation. When noiseRms is 0 it is built with
        // 1.0, but the lambda never draws from it.
        std::normal_distribution<double> noise(0.0, c.noiseRms > 0 ? c.noiseRms : 1.0);
        const auto samples = Synthesise(c.frames, [&](std::size_t i) {
            const double t = 2 * kPi * c.freq * double(i) / c.rate;
            double x = c.amplitude * std::sin(t + 0.3);
            // Adds harmonic h+2 of the fundamental, all at phase 1.1, on top of the tone.
            for (std::size_t h = 0; h < c.harmonics.size(); ++h) x += c.harmonics[h] * std::sin(double(h + 2) * t + 1.1);
            if (c.noiseRms > 0) x += noise(random);
            return c.quantised ? std::round(x * 32767.0) / 32767.0 : x;
        });
        LUMET_DISTORTION d{};
        d.dwSize = sizeof d;
        // The guess is 0.4 Hz above the true tone, so the call has to refine the frequency itself;
        // the next check allows only 1e-3 Hz.
        ASSERT_EQ(api.MeasureDistortion(samples.data(), uint32_t(samples.size()), c.rate, c.freq + 0.4, &d), LUMET_OK);
        EXPECT_EQ(d.fit.dwSize, sizeof(LUMET_SINE_FIT));
        EXPECT_NEAR(d.fit.dFrequency, c.freq, 1e-3);
        EXPECT_EQ(d.dwHarmonics, c.fitted);
        char freq[40];
        // %.17g prints enough digits to round-trip a double, so the script fits at exactly the
        // frequency lumet found. std::to_string would keep only six decimals.
        std::snprintf(freq, sizeof freq, "%.17g", d.fit.dFrequency);
        const auto want = Reference("distortion " + std::to_string(c.rate) + " " + freq + " " +
                                    WriteSamples(dir, "tone", samples));
        ASSERT_EQ(want.size(), 4u);
        // The script's harmonic count arrives as a double and is truncated before comparing.
        EXPECT_EQ(d.dwHarmonics, unsigned(want[0]));
        EXPECT_NEAR(d.dThdNoiseDb, want[1], 1e-3);
        EXPECT_NEAR(d.dThdDb, want[2], 1e-2);
        EXPECT_NEAR(d.dSnrDb, want[3], 1e-3);
        if (c.quantised) {
            // 16-bit rounding: about 98 dB below a full-scale tone.
            EXPECT_NEAR(d.dThdNoiseDb, -97.0, 2.0);
            continue;
        }
        // Expected figures follow from the settings. Tone power is amplitude²/2, each harmonic
        // adds a²/2, and noise adds noiseRms². In the first case, 0.5·(0.005²+0.0025²) + 1e-8 over
        // 0.125 gives THD+N ≈ -39.0 dB.
        const double toneRms = c.amplitude / std::sqrt(2.0);
        double harmonicPower = 0;
        for (double a : c.harmonics) harmonicPower += 0.5 * a * a;
        // SNR compares tone RMS with noise RMS only. In the second case, 20·log10(0.0707/3e-4) ≈
        // 47.4 dB.
        EXPECT_NEAR(d.dSnrDb, 20 * std::log10(toneRms / c.noiseRms), 0.2);
        EXPECT_NEAR(d.dThdNoiseDb, 10 * std::log10((harmonicPower + c.noiseRms * c.noiseRms) / (toneRms * toneRms)), 0.2);
        // THD is checked only when harmonics were added. With none, the settings give log10(0),
        // which has no finite value.
        if (harmonicPower > 0) {
            EXPECT_NEAR(d.dThdDb, 10 * std::log10(harmonicPower / (toneRms * toneRms)), 0.1);
        }
    }
}

TEST(LumetLag, MatchesNumpyNormalisedCorrelation) {
    LUMET_API_OR_FAIL(api);
    constexpr uint32_t kRate = 48000;
    // A fixed seed; every case below draws from this one generator in order.
    std::mt19937 random(5);
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::vector<float> burst(1024);
    for (float& s : burst) s = static_cast<float>(0.3 * gauss(random));
    // A 500 Hz .. 15 kHz sweep of 20 ms, band-limited, so a fractional delay can be drawn exactly.
    const double sweepSeconds = 0.02, f0 = 500.0, f1 = 15000.0;
    // The sweep is zero outside [0, 0.02 s). Inside, a sin² taper that starts and ends at zero
    // multiplies a chirp rising linearly from f0 to f1. Because it is a function of continuous
    // time, it can be evaluated at shifted non-integer times to draw fractional delays.
    auto sweep = [&](double t) {
        if (t < 0 || t >= sweepSeconds) return 0.0;
        const double taper = std::sin(kPi * t / sweepSeconds);
        return 0.5 * taper * taper * std::sin(2 * kPi * (f0 * t + 0.5 * (f1 - f0) / sweepSeconds * t * t));
    };
    // 0.02 s at 48 kHz gives a 960-frame reference.
    const auto sweepReference = Synthesise(std::size_t(sweepSeconds * kRate), [&](std::size_t i) { return sweep(double(i) / kRate); });

    struct Case {
        const char* name;
        std::vector<float> reference, recording;
        double trueLag;  // < 0: no match in the recording
    };
    // Places gain·ref starting at frame delay in a buffer of the given length, with zeros
    // elsewhere, plus noise. gauss is drawn for every frame even when noiseRms is 0, which
    // advances the shared generator for the later cases.
    auto delayed = [&](const std::vector<float>& ref, std::size_t frames, std::size_t delay, double gain, double noiseRms) {
        return Synthesise(frames, [&](std::size_t i) {
            const double s = i >= delay && i - delay < ref.size() ? gain * ref[i - delay] : 0.0;
            return s + noiseRms * gauss(random);
        });
    };
    std::vector<Case> cases;
    cases.push_back({"noise burst, 317 frames late, quiet noise", burst, delayed(burst, 4096, 317, 0.5, 0.01), 317});
    cases.push_back({"noise burst at the very start", burst, delayed(burst, 2000, 0, 1.0, 0.0), 0});
    cases.push_back({"noise burst inverted", burst, delayed(burst, 3000, 1200, -0.8, 0.02), 1200});
    // The recording evaluates the sweep 200.4 frames later in continuous time, so the true lag
    // lies between two frames.
    cases.push_back({"sweep 200.4 frames late", sweepReference,
                     Synthesise(4000, [&](std::size_t i) { return 0.7 * sweep((double(i) - 200.4) / kRate); }), 200.4});
    cases.push_back({"sweep 1777.75 frames late in noise", sweepReference,
                     Synthesise(6000, [&](std::size_t i) { return sweep((double(i) - 1777.75) / kRate) + 0.05 * gauss(random); }),
                     1777.75});
    // The recording shares nothing with the reference, so only a low confidence is required.
    cases.push_back({"unrelated noise", burst, Synthesise(8000, [&](std::size_t) { return 0.3 * gauss(random); }), -1});
    cases.push_back({"silent recording", burst, std::vector<float>(3000, 0.0f), -1});

    TempDirectory dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LUMET_LAG lag{};
        lag.dwSize = sizeof lag;
        ASSERT_EQ(api.FindLag(c.reference.data(), uint32_t(c.reference.size()), c.recording.data(),
                              uint32_t(c.recording.size()), &lag),
                  LUMET_OK);
        const auto want = Reference("lag " + WriteSamples(dir, "reference", c.reference) + " " +
                                    WriteSamples(dir, "recording", c.recording));
        ASSERT_EQ(want.size(), 4u);
        // The integer lag and the polarity must match exactly. The script prints them as numbers,
        // which are converted back here.
        EXPECT_EQ(lag.llLag, int64_t(want[0]));
        EXPECT_NEAR(lag.dLag, want[1], 1e-6);
        EXPECT_NEAR(lag.dConfidence, want[2], 1e-6);
        EXPECT_EQ(lag.lPolarity, int(want[3]));
        if (c.trueLag >= 0) {
            // The parabola is a coarse model of the peak: within a tenth of a frame.
            EXPECT_NEAR(lag.dLag, c.trueLag, 0.1);
            // A real match must be strong, above 0.9.
            EXPECT_GT(lag.dConfidence, 0.9);
        } else {
            EXPECT_LT(lag.dConfidence, 0.2);
        }
    }
}

TEST(LumetMeasure, BadArgumentsGiveTheirStatus) {
    LUMET_API_OR_FAIL(api);
    const std::vector<float> tone = Synthesise(1000, [](std::size_t i) { return std::sin(0.1 * double(i)); });
    const float* data = tone.data();
    struct FitCase {
        const char* name;
        const float* samples;
        uint32_t count, rate;
        double freq;
        uint32_t size;
        int status;
    };
    // Each case breaks exactly one argument. The limit cases sit one below LUMET_MIN_FRAMES or
    // LUMET_MIN_RATE. The Nyquist case uses 24000, exactly half of 48000. NaN, which fails every
    // comparison, must still be refused.
    const FitCase fits[] = {
        {"null samples", nullptr, 1000, 48000, 1000, sizeof(LUMET_SINE_FIT), LUMET_E_NULL_DATA},
        {"no samples", data, 0, 48000, 1000, sizeof(LUMET_SINE_FIT), LUMET_E_NO_FRAMES},
        {"too few samples", data, LUMET_MIN_FRAMES - 1, 48000, 1000, sizeof(LUMET_SINE_FIT), LUMET_E_TOO_FEW_FRAMES},
        {"rate too low", data, 1000, LUMET_MIN_RATE - 1, 10, sizeof(LUMET_SINE_FIT), LUMET_E_RATE},
        {"frequency 0", data, 1000, 48000, 0.0, sizeof(LUMET_SINE_FIT), LUMET_E_BAND},
        {"negative frequency", data, 1000, 48000, -50.0, sizeof(LUMET_SINE_FIT), LUMET_E_BAND},
        {"frequency at Nyquist", data, 1000, 48000, 24000.0, sizeof(LUMET_SINE_FIT), LUMET_E_BAND},
        {"frequency NaN", data, 1000, 48000, std::nan(""), sizeof(LUMET_SINE_FIT), LUMET_E_BAND},
        {"wrong record size", data, 1000, 48000, 1000, sizeof(LUMET_SINE_FIT) - 1, LUMET_E_BUFFER},
    };
    for (const FitCase& c : fits) {
        LUMET_SINE_FIT fit{};
        fit.dwSize = c.size;
        EXPECT_EQ(api.FitSine(c.samples, c.count, c.rate, c.freq, &fit), c.status) << c.name;
    }
    // A null output record gives the same status as a wrong dwSize.
    EXPECT_EQ(api.FitSine(data, 1000, 48000, 1000, nullptr), LUMET_E_BUFFER);
    // The distortion measurement takes the same arguments and answers alike.
    for (const FitCase& c : fits) {
        LUMET_DISTORTION d{};
        // Carries each case's record-size verdict over: a correct fit size becomes the full
        // LUMET_DISTORTION size, and the wrong one becomes 1.
        d.dwSize = c.size == sizeof(LUMET_SINE_FIT) ? sizeof d : 1;
        EXPECT_EQ(api.MeasureDistortion(c.samples, c.count, c.rate, c.freq, &d), c.status) << c.name;
    }
    EXPECT_EQ(api.MeasureDistortion(data, 1000, 48000, 1000, nullptr), LUMET_E_BUFFER);
    const std::vector<float> silence(1000, 0.0f);
    LUMET_DISTORTION quiet{};
    quiet.dwSize = sizeof quiet;
    // Silence succeeds rather than failing, and the ratios come back as exactly 0.0.
    ASSERT_EQ(api.MeasureDistortion(silence.data(), 1000, 48000, 1000, &quiet), LUMET_OK);
    EXPECT_EQ(quiet.dThdNoiseDb, 0.0);
    EXPECT_EQ(quiet.dSnrDb, 0.0);

    struct LagCase {
        const char* name;
        const float *reference, *recording;
        uint32_t referenceCount, recordingCount, size;
        int status;
    };
    const LagCase lags[] = {
        {"null reference", nullptr, data, 100, 1000, sizeof(LUMET_LAG), LUMET_E_NULL_DATA},
        {"null recording", data, nullptr, 100, 1000, sizeof(LUMET_LAG), LUMET_E_NULL_DATA},
        {"empty reference", data, data, 0, 1000, sizeof(LUMET_LAG), LUMET_E_NO_FRAMES},
        {"empty recording", data, data, 100, 0, sizeof(LUMET_LAG), LUMET_E_NO_FRAMES},
        {"recording shorter than the reference", data, data, 500, 499, sizeof(LUMET_LAG), LUMET_E_TOO_FEW_FRAMES},
        {"recording too long", data, data, 100, LUMET_MAX_FRAMES + 1, sizeof(LUMET_LAG), LUMET_E_TOO_MANY_FRAMES},
        {"wrong record size", data, data, 100, 1000, 0, LUMET_E_BUFFER},
    };
    for (const LagCase& c : lags) {
        LUMET_LAG lag{};
        lag.dwSize = c.size;
        EXPECT_EQ(api.FindLag(c.reference, c.referenceCount, c.recording, c.recordingCount, &lag), c.status) << c.name;
    }
    EXPECT_EQ(api.FindLag(data, 100, data, 1000, nullptr), LUMET_E_BUFFER);
    // The text names what was wrong.
    LUMET_SINE_FIT fit{};
    fit.dwSize = sizeof fit;
    // Provokes the error first. The next check expects the text for LUMET_E_BAND to quote the
    // 30000 from this last failing call.
    ASSERT_EQ(api.FitSine(data, 1000, 48000, 30000.0, &fit), LUMET_E_BAND);
    EXPECT_NE(ErrorText(api, LUMET_E_BAND).find("30000"), std::string::npos) << ErrorText(api, LUMET_E_BAND);
}

}  // namespace
}  // namespace lumet_test
