// lumetFindGlitches on tones made with known faults: each found where it was made, of its
// kind and size, and nothing on a clean tone.
#include "tests/lumet/lumet_api.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <random>

namespace lumet_test {
namespace {

constexpr uint32_t kRate = 48000;
constexpr double kFreq = 997.0;
constexpr double kAmplitude = 0.5;

// The tone with a noise floor near -90 dBFS, rounded to 16 bits as a capture gives it;
// `index` maps each output sample to the tone's sample (a drop skips one, a repeat
// takes one twice), `extra` adds to an output sample.
std::vector<float> Tone(std::size_t n, const std::function<double(std::size_t)>& index,
                        const std::function<double(std::size_t)>& extra, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> noise(-5.5e-5, 5.5e-5);
    std::vector<float> y(n);
    for (std::size_t k = 0; k < n; ++k) {
        const double x = kAmplitude * std::sin(2 * std::numbers::pi * kFreq * index(k) / kRate + 0.4);
        y[k] = static_cast<float>(std::round((x + extra(k) + noise(random)) * 32767.0) / 32767.0);
    }
    return y;
}

double Same(std::size_t k) { return double(k); }
double Nothing(std::size_t) { return 0.0; }

struct Scan {
    LUMET_GLITCHES report{};
    std::vector<LUMET_GLITCH> glitches;
};

Scan Find(const LumetApi& api, const std::vector<float>& y) {
    Scan scan;
    scan.report.dwSize = sizeof scan.report;
    scan.glitches.resize(16);
    EXPECT_EQ(api.FindGlitches(y.data(), uint32_t(y.size()), kRate, kFreq + 0.5, &scan.report, scan.glitches.data(),
                               uint32_t(scan.glitches.size())),
              LUMET_OK);
    scan.glitches.resize(std::min<std::size_t>(scan.report.dwFound, scan.glitches.size()));
    return scan;
}

TEST(LumetGlitches, TenSecondsCleanHaveNone) {
    LUMET_API_OR_FAIL(api);
    const auto y = Tone(10 * kRate, Same, Nothing, 1);
    const Scan scan = Find(api, y);
    EXPECT_EQ(scan.report.fit.dwSize, sizeof(LUMET_SINE_FIT));
    EXPECT_NEAR(scan.report.fit.dAmplitude, kAmplitude, 1e-3);
    EXPECT_NEAR(scan.report.fit.dFrequency, kFreq, 1e-2);
    EXPECT_EQ(scan.report.dwFound, 0u);
    EXPECT_EQ(scan.report.llJudgedFrom, 0);
    EXPECT_EQ(scan.report.llLongestClean, int64_t(y.size()));
}

// A single frame dropped or repeated, and a one-sample pop of 0.05, at many places in the
// tone's period: each found within a frame of where it is.
TEST(LumetGlitches, OneFrameOrOnePopIsFoundWhereItIs) {
    LUMET_API_OR_FAIL(api);
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> place(kRate / 5, 2 * kRate - kRate / 5);
    for (int trial = 0; trial < 24; ++trial) {
        const std::size_t at = place(random);
        SCOPED_TRACE("at frame " + std::to_string(at));
        const auto dropped = Tone(2 * kRate, [&](std::size_t k) { return double(k < at ? k : k + 1); }, Nothing, trial);
        const auto repeated = Tone(2 * kRate, [&](std::size_t k) { return double(k <= at ? k : k - 1); }, Nothing, trial);
        const auto popped = Tone(2 * kRate, Same, [&](std::size_t k) { return k == at ? 0.05 : 0.0; }, trial);
        struct Expect {
            const char* name;
            const std::vector<float>& samples;
            uint32_t kind;
            int64_t frames;
        };
        for (const Expect& e : {Expect{"dropped", dropped, LUMET_GLITCH_FRAMES, 1},
                                Expect{"repeated", repeated, LUMET_GLITCH_FRAMES, -1},
                                Expect{"pop", popped, LUMET_GLITCH_POP, 1}}) {
            SCOPED_TRACE(e.name);
            const Scan scan = Find(api, e.samples);
            ASSERT_EQ(scan.report.dwFound, 1u);
            EXPECT_EQ(scan.glitches[0].dwKind, e.kind);
            EXPECT_EQ(scan.glitches[0].llFrames, e.frames);
            EXPECT_LE(std::abs(scan.glitches[0].llFrame - int64_t(at + (e.kind == LUMET_GLITCH_FRAMES ? 1 : 0))), 1)
                << "found at " << scan.glitches[0].llFrame;
        }
    }
}

TEST(LumetGlitches, SeveralKindsInOneRecordInOrder) {
    LUMET_API_OR_FAIL(api);
    // 10 ms of silence at 1 s, a frame dropped at 2.5 s, a pop of 0.2 at 4 s, tone arriving at 0.3 s.
    const std::size_t arrive = 14400, gapAt = 48000, dropAt = 120000, popAt = 192000;
    const auto y = Tone(
        5 * kRate, [&](std::size_t k) { return double(k < dropAt ? k : k + 1); },
        [&](std::size_t k) { return k == popAt ? 0.2 : 0.0; }, 3);
    std::vector<float> withGap = y;
    for (std::size_t k = 0; k < arrive; ++k) withGap[k] = 0;
    for (std::size_t k = gapAt; k < gapAt + 480; ++k) withGap[k] = 0;
    const Scan scan = Find(api, withGap);
    EXPECT_NEAR(double(scan.report.llJudgedFrom), double(arrive), 480.0 / 4 + 1);
    ASSERT_EQ(scan.report.dwFound, 3u);
    EXPECT_EQ(scan.glitches[0].dwKind, uint32_t(LUMET_GLITCH_DROPOUT));
    EXPECT_NEAR(double(scan.glitches[0].llFrame), double(gapAt), 3);
    EXPECT_NEAR(double(scan.glitches[0].llFrames), 480, 6);
    EXPECT_NEAR(scan.glitches[0].dSize, 1.0, 0.01);
    EXPECT_EQ(scan.glitches[1].dwKind, uint32_t(LUMET_GLITCH_FRAMES));
    EXPECT_NEAR(double(scan.glitches[1].llFrame), double(dropAt + 1), 1);
    EXPECT_EQ(scan.glitches[2].dwKind, uint32_t(LUMET_GLITCH_POP));
    EXPECT_EQ(scan.glitches[2].llFrame, int64_t(popAt));
    EXPECT_NEAR(scan.glitches[2].dSize, 0.4, 0.01);
    EXPECT_NEAR(double(scan.report.llLongestClean), double(popAt - dropAt), 4);
    // Room for one: the first is stored, all are counted.
    LUMET_GLITCHES report{};
    report.dwSize = sizeof report;
    LUMET_GLITCH first{};
    ASSERT_EQ(api.FindGlitches(withGap.data(), uint32_t(withGap.size()), kRate, kFreq, &report, &first, 1), LUMET_OK);
    EXPECT_EQ(report.dwFound, 3u);
    EXPECT_EQ(first.llFrame, scan.glitches[0].llFrame);
}

TEST(LumetGlitches, SilenceHasNoToneAndBadArgumentsTheirStatus) {
    LUMET_API_OR_FAIL(api);
    const std::vector<float> silence(kRate, 0.0f);
    LUMET_GLITCHES report{};
    report.dwSize = sizeof report;
    ASSERT_EQ(api.FindGlitches(silence.data(), kRate, kRate, kFreq, &report, nullptr, 0), LUMET_OK);
    EXPECT_EQ(report.fit.dAmplitude, 0.0);
    EXPECT_EQ(report.dwFound, 0u);
    EXPECT_EQ(api.FindGlitches(silence.data(), kRate, kRate, kFreq, &report, nullptr, 4), LUMET_E_BUFFER);
    EXPECT_EQ(api.FindGlitches(silence.data(), kRate, kRate, kFreq, nullptr, nullptr, 0), LUMET_E_BUFFER);
    EXPECT_EQ(api.FindGlitches(silence.data(), kRate, kRate, 30000.0, &report, nullptr, 0), LUMET_E_BAND);
    EXPECT_EQ(api.FindGlitches(nullptr, kRate, kRate, kFreq, &report, nullptr, 0), LUMET_E_NULL_DATA);
    report.dwSize = 0;
    EXPECT_EQ(api.FindGlitches(silence.data(), kRate, kRate, kFreq, &report, nullptr, 0), LUMET_E_BUFFER);
}

}  // namespace
}  // namespace lumet_test
