// What callers judge: base frequency, power, level and balance of synthesised recordings.
#include "tests/lumet/lumet_api.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <thread>

namespace lumet_test {
namespace {

constexpr double kSilenceThreshold = 100.0;  // what the callers compare total power with

double Db(double ratio) { return 10.0 * std::log10(ratio); }

// A tone anywhere from 50 Hz to 0.45 x the rate, analysed over half a second, is found
// within 1 Hz, at every rate and sample size; its level is -6.02 dB at half scale.
TEST(LumetAccuracy, PureToneFrequencyAndLevelAcrossRatesAndSampleSizes) {
    LUMET_API_OR_FAIL(api);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> phase(0.0, 6.283);
    for (uint32_t rate : {8000u, 11025u, 22050u, 44100u, 48000u, 96000u, 100000u}) {
        for (uint16_t bits : {uint16_t(8), uint16_t(16)}) {
            const double lo = 50.0, hi = 0.45 * rate;
            for (int i = 0; i <= 16; ++i) {
                // Log-spaced, pushed off the bin grid by an irrational step.
                const double f = lo * std::pow(hi / lo, i / 16.0) + (i == 0 || i == 16 ? 0.0 : 0.37 * i);
                const Recording rec = Record(rate, bits, {{{{f, 0.5, phase(random)}}}});
                const LUMET_ANALYZE_PARAM param = rec.Param();
                ASSERT_EQ(api.Analyze(&param), LUMET_OK) << rate << " Hz " << bits << " bit";
                const Figures got = Query(api, CHANNEL_MONO);
                SCOPED_TRACE(::testing::Message() << rate << " Hz, " << bits << "-bit, tone " << f << " Hz");
                EXPECT_NEAR(got.baseFreq, f, 1.0);
                EXPECT_NEAR(got.db, -6.02, bits == 8 ? 0.1 : 0.02);
                // The mean square over a cut-off period swings by up to 1 / (2 pi f T).
                const double cutPeriod = 1.0 / (2.0 * 3.14159 * f * 0.5);
                EXPECT_NEAR(got.totalPower / SinePower(0.5), 1.0, (bits == 8 ? 0.01 : 0.0005) + cutPeriod);
                EXPECT_NEAR(got.basePower / SinePower(0.5), 1.0, bits == 8 ? 0.01 : 0.0005);
                SNR snr = SnrRecord(CHANNEL_MONO);
                EXPECT_GT(api.GetSNR(&snr), bits == 8 ? 40.0 : 60.0);  // no noise but rounding
                EXPECT_DOUBLE_EQ(got.rmsPower, std::sqrt(got.totalPower));
            }
        }
    }
}

struct LevelCase {
    double amplitude;
    double db;
};

TEST(LumetAccuracy, LevelIsDecibelsBelowAFullScaleSine) {
    LUMET_API_OR_FAIL(api);
    const LevelCase cases[] = {{1.0, 0.0}, {0.5, -6.0206}, {0.25, -12.0412}, {0.1, -20.0}, {0.01, -40.0}, {0.001, -60.0}};
    for (const LevelCase& c : cases) {
        const Recording rec = Record(48000, 16, {{{{997.0, c.amplitude, 0.3}}}});
        const LUMET_ANALYZE_PARAM param = rec.Param();
        ASSERT_EQ(api.Analyze(&param), LUMET_OK);
        // 16-bit rounding adds 1/12 of power: noticeable only at the lowest level.
        EXPECT_NEAR(api.GetDBPower(CHANNEL_MONO), c.db, c.amplitude < 0.01 ? 0.05 : 0.01) << c.amplitude;
        EXPECT_NEAR(api.GetBasePower(CHANNEL_MONO) / SinePower(c.amplitude), 1.0, 0.002) << c.amplitude;
    }
}

// Silence and the noise floor stay under the callers' threshold of 100; a quiet tone is far
// above it. A DC offset is not sound and does not count.
TEST(LumetAccuracy, SilenceNoiseFloorAndOffsetStayBelowTheThreshold) {
    LUMET_API_OR_FAIL(api);
    struct Case {
        const char* name;
        uint16_t bits;
        ChannelSignal signal;
        bool silent;
    };
    const Case cases[] = {
        {"16-bit digital silence", 16, {}, true},
        {"8-bit digital silence", 8, {}, true},
        {"noise floor of 5 units rms", 16, {{}, 5.0}, true},
        {"DC offset of 300 units", 16, {{}, 0.0, 300.0}, true},
        {"tone at -40 dB", 16, {{{1000.0, 0.01}}}, false},
        {"8-bit tone at -30 dB", 8, {{{1000.0, 0.0316}}}, false},
    };
    for (const Case& c : cases) {
        const Recording rec = Record(44100, c.bits, {c.signal});
        const LUMET_ANALYZE_PARAM param = rec.Param();
        ASSERT_EQ(api.Analyze(&param), LUMET_OK) << c.name;
        const Figures got = Query(api, CHANNEL_MONO);
        if (c.silent) {
            EXPECT_LT(got.totalPower, kSilenceThreshold) << c.name;
            EXPECT_LT(got.db, -70.0) << c.name;
        } else {
            EXPECT_GT(got.totalPower, 100.0 * kSilenceThreshold) << c.name;
            EXPECT_NEAR(got.baseFreq, 1000.0, 1.0) << c.name;
        }
        EXPECT_GE(got.totalPower, 0.0) << c.name;
        EXPECT_TRUE(std::isfinite(got.db)) << c.name;
    }
    // Digital silence: exactly nothing, a large finite negative level.
    const Recording zero = Record(44100, 16, {{}});
    const LUMET_ANALYZE_PARAM param = zero.Param();
    ASSERT_EQ(api.Analyze(&param), LUMET_OK);
    EXPECT_EQ(api.GetTotalPower(CHANNEL_MONO), 0.0);
    EXPECT_EQ(api.GetBasePower(CHANNEL_MONO), 0.0);
    EXPECT_EQ(api.GetDBPower(CHANNEL_MONO), LUMET_DB_SILENCE);
}

TEST(LumetAccuracy, TwoToneMixReportsTheStrongerToneAndItsShare) {
    LUMET_API_OR_FAIL(api);
    struct Case {
        Tone a, b;
        double expected;
    };
    const Case cases[] = {
        {{1000.0, 0.5}, {3150.0, 0.2}, 1000.0},
        {{1000.0, 0.2}, {3150.0, 0.5}, 3150.0},
        {{440.0, 0.4}, {523.25, 0.3}, 440.0},  // a few dozen bins apart
    };
    for (const Case& c : cases) {
        const Recording rec = Record(48000, 16, {{{c.a, c.b}}});
        const LUMET_ANALYZE_PARAM param = rec.Param();
        ASSERT_EQ(api.Analyze(&param), LUMET_OK);
        const double strong = std::max(c.a.amplitude, c.b.amplitude), weak = std::min(c.a.amplitude, c.b.amplitude);
        EXPECT_NEAR(api.GetBaseFreq(CHANNEL_MONO), c.expected, 1.0);
        EXPECT_NEAR(api.GetBasePower(CHANNEL_MONO) / SinePower(strong), 1.0, 0.01);
        EXPECT_NEAR(api.GetTotalPower(CHANNEL_MONO) / (SinePower(strong) + SinePower(weak)), 1.0, 0.01);
        SNR snr = SnrRecord(CHANNEL_MONO);
        EXPECT_NEAR(api.GetSNR(&snr), Db(strong * strong / (weak * weak)), 0.2);
    }
}

TEST(LumetAccuracy, ToneInNoiseKeepsFrequencyAndReportsTheSignalToNoiseRatio) {
    LUMET_API_OR_FAIL(api);
    for (double snrDb : {40.0, 20.0, 10.0}) {
        const double amplitude = 0.3;
        const double noiseRms = std::sqrt(SinePower(amplitude) / std::pow(10.0, snrDb / 10.0));
        const Recording rec = Record(44100, 16, {{{{1234.5, amplitude}}, noiseRms}});
        const LUMET_ANALYZE_PARAM param = rec.Param();
        ASSERT_EQ(api.Analyze(&param), LUMET_OK);
        EXPECT_NEAR(api.GetBaseFreq(CHANNEL_MONO), 1234.5, 1.0) << snrDb;
        SNR snr = SnrRecord(CHANNEL_MONO);
        const double measured = api.GetSNR(&snr);
        EXPECT_EQ(snr.lStatus, LUMET_OK);
        EXPECT_EQ(snr.dSNR, measured);
        EXPECT_NEAR(measured, snrDb, 0.5) << snrDb;
        // The base power wavers with the noise in its own bins.
        EXPECT_NEAR((snr.dSignalPower + snr.dNoisePower) / api.GetTotalPower(CHANNEL_MONO), 1.0, 0.01);
    }
}

// A tone driven into clipping keeps its frequency but reads above -3 dB (the level under
// which the cable wizard stops lowering the volume) and shows its distortion in the SNR.
TEST(LumetAccuracy, ClippedToneIsLoudAndDistorted) {
    LUMET_API_OR_FAIL(api);
    for (uint16_t bits : {uint16_t(8), uint16_t(16)}) {
        const Recording clipped = Record(22050, bits, {{{{800.0, 2.0}}}});
        LUMET_ANALYZE_PARAM param = clipped.Param();
        ASSERT_EQ(api.Analyze(&param), LUMET_OK);
        EXPECT_NEAR(api.GetBaseFreq(CHANNEL_MONO), 800.0, 1.0) << bits;
        EXPECT_GT(api.GetDBPower(CHANNEL_MONO), -3.0) << bits;
        EXPECT_LT(api.GetDBPower(CHANNEL_MONO), 3.02) << bits;  // a square wave is the limit
        SNR snr = SnrRecord(CHANNEL_MONO);
        EXPECT_LT(api.GetSNR(&snr), 15.0) << bits;

        const Recording clean = Record(22050, bits, {{{{800.0, 0.5}}}});
        param = clean.Param();
        ASSERT_EQ(api.Analyze(&param), LUMET_OK);
        EXPECT_GT(api.GetSNR(&snr), bits == 8 ? 35.0 : 80.0) << bits;
    }
}

struct StereoCase {
    const char* name;
    double left, right;  // amplitudes; 0 = silent
};

TEST(LumetAccuracy, StereoChannelsAreMeasuredApartForBalanceAndSilence) {
    LUMET_API_OR_FAIL(api);
    const StereoCase cases[] = {
        {"left only", 0.5, 0.0},      {"right only", 0.0, 0.5},        {"balanced", 0.4, 0.4},
        {"-3 dB against -6 dB", 0.7079, 0.5012}, {"-11 dB left", 0.2818, 0.7},
    };
    for (uint16_t bits : {uint16_t(8), uint16_t(16)}) {
        for (const StereoCase& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.name << ", " << bits << "-bit");
            ChannelSignal left, right;
            if (c.left > 0) left.tones.push_back({1000.0, c.left});
            if (c.right > 0) right.tones.push_back({1000.0, c.right, 1.0});
            const Recording rec = Record(44100, bits, {left, right});
            const LUMET_ANALYZE_PARAM param = rec.Param();
            ASSERT_EQ(api.Analyze(&param), LUMET_OK);
            const Figures l = Query(api, CHANNEL_LEFT), r = Query(api, CHANNEL_RIGHT);
            const double tolerance = bits == 8 ? 0.15 : 0.02;
            for (auto [got, amplitude] : {std::pair{l, c.left}, std::pair{r, c.right}}) {
                if (amplitude > 0) {
                    EXPECT_NEAR(got.baseFreq, 1000.0, 1.0);
                    EXPECT_NEAR(got.db, 20.0 * std::log10(amplitude), tolerance);
                } else {
                    EXPECT_LT(got.totalPower, kSilenceThreshold);
                    EXPECT_LT(got.db, -100.0);
                }
            }
            // Both together: the powers averaged.
            const Figures both = Query(api, CHANNEL_STEREO);
            EXPECT_NEAR(both.totalPower, 0.5 * (l.totalPower + r.totalPower), 1e-9 * both.totalPower);
            EXPECT_NEAR(both.baseFreq, 1000.0, 1.0);
            const Figures mono = Query(api, CHANNEL_MONO);
            EXPECT_EQ(mono.totalPower, both.totalPower);
        }
    }
}

TEST(LumetAccuracy, MonoDataAnswersEveryChannelSelectorAlike) {
    LUMET_API_OR_FAIL(api);
    const Recording rec = Record(11025, 16, {{{{700.0, 0.3}}}});
    const LUMET_ANALYZE_PARAM param = rec.Param();
    ASSERT_EQ(api.Analyze(&param), LUMET_OK);
    const Figures mono = Query(api, CHANNEL_MONO);
    for (CHANNEL c : {CHANNEL_LEFT, CHANNEL_RIGHT, CHANNEL_STEREO}) {
        const Figures got = Query(api, c);
        EXPECT_EQ(got.baseFreq, mono.baseFreq);
        EXPECT_EQ(got.totalPower, mono.totalPower);
        EXPECT_EQ(got.db, mono.db);
    }
}

TEST(LumetAccuracy, ShortAndOddLengthsAndUnalignedData) {
    LUMET_API_OR_FAIL(api);
    // The capture tester analyses 4096 frames; other callers any count, from any byte.
    for (uint32_t frames : {16u, 4096u, 4099u, 22050u}) {
        const Recording rec = Record(44100, 16, {{{{8000.0, 0.5}}}, {{{8000.0, 0.5}}}}, frames + 1);
        std::vector<unsigned char> shifted(rec.bytes.size() + 1);
        std::copy(rec.bytes.begin(), rec.bytes.end(), shifted.begin() + 1);
        LUMET_ANALYZE_PARAM param = rec.Param();
        param.pData = shifted.data() + 1;
        param.dwFrames = frames;
        ASSERT_EQ(api.Analyze(&param), LUMET_OK) << frames;
        const double binWidth = 44100.0 / frames;
        EXPECT_NEAR(api.GetBaseFreq(CHANNEL_LEFT), 8000.0, frames >= 4096 ? 1.0 : 0.1 * binWidth) << frames;
        EXPECT_NEAR(api.GetDBPower(CHANNEL_RIGHT), -6.02, frames >= 4096 ? 0.02 : 0.5) << frames;
    }
}

// sndAnalyzeDFT: a rectangular window for whole periods, and a band that ignores a louder
// tone outside it (mains hum, for instance).
TEST(LumetAccuracy, WindowChoiceAndSearchBand) {
    LUMET_API_OR_FAIL(api);
    const Recording rec = Record(48000, 16, {{{{50.0, 0.6}, {1000.0, 0.2}}}}, 24000);
    LUMET_ANALYZE_PARAM_W param{};
    param.dwSize = sizeof param;
    param.dwSignature = LUMET_PARAM_W_SIGNATURE;
    param.pwfx = &rec.format;
    param.pData = rec.bytes.data();
    param.dwFrames = rec.frames;
    param.dwWindow = LUMET_WINDOW_RECTANGULAR;
    ASSERT_EQ(api.AnalyzeDFT(&param), LUMET_OK);
    EXPECT_NEAR(api.GetBaseFreq(CHANNEL_MONO), 50.0, 0.01);
    EXPECT_NEAR(api.GetBasePower(CHANNEL_MONO) / SinePower(0.6), 1.0, 0.001);

    param.dwWindow = LUMET_WINDOW_HANN;
    param.dMinFreq = 200.0;
    param.dMaxFreq = 5000.0;
    ASSERT_EQ(api.AnalyzeDFT(&param), LUMET_OK);
    EXPECT_NEAR(api.GetBaseFreq(CHANNEL_MONO), 1000.0, 0.1);
    EXPECT_NEAR(api.GetBasePower(CHANNEL_MONO) / SinePower(0.2), 1.0, 0.002);
    // The total is still the whole signal.
    EXPECT_NEAR(api.GetTotalPower(CHANNEL_MONO) / (SinePower(0.6) + SinePower(0.2)), 1.0, 0.002);
}

TEST(LumetAccuracy, SpectrumLevelsPeakAtTheToneRelativeToFullScale) {
    LUMET_API_OR_FAIL(api);
    // 1500 Hz falls on bin 150 of 4800 frames at 48 kHz.
    const Recording rec = Record(48000, 16, {{{{1500.0, 0.5}}}, {}}, 4800);
    const LUMET_ANALYZE_PARAM param = rec.Param();
    ASSERT_EQ(api.Analyze(&param), LUMET_OK);
    uint32_t bins = 0;
    double binWidth = 0;
    ASSERT_EQ(api.GetSpectrum(CHANNEL_LEFT, nullptr, 0, &bins, &binWidth), LUMET_OK);
    EXPECT_EQ(bins, 2401u);
    EXPECT_DOUBLE_EQ(binWidth, 10.0);
    std::vector<float> levels(bins);
    EXPECT_EQ(api.GetSpectrum(CHANNEL_LEFT, levels.data(), bins - 1, &bins, nullptr), LUMET_E_BUFFER);
    ASSERT_EQ(api.GetSpectrum(CHANNEL_LEFT, levels.data(), bins, &bins, nullptr), LUMET_OK);
    EXPECT_EQ(std::max_element(levels.begin(), levels.end()) - levels.begin(), 150);
    EXPECT_NEAR(levels[150], -6.02, 0.01);
    EXPECT_LT(levels[1000], -90.0f);
    ASSERT_EQ(api.GetSpectrum(CHANNEL_RIGHT, levels.data(), bins, nullptr, nullptr), LUMET_OK);
    EXPECT_EQ(*std::max_element(levels.begin(), levels.end()), static_cast<float>(LUMET_DB_SILENCE));
}

// Queries answer about the last successful analysis; a failed one leaves it in place, and a
// thread that analysed nothing gets no values.
TEST(LumetAccuracy, FailedAnalysisKeepsTheLastResult) {
    LUMET_API_OR_FAIL(api);
    const Recording rec = Record(44100, 16, {{{{440.0, 0.5}}}});
    LUMET_ANALYZE_PARAM param = rec.Param();
    ASSERT_EQ(api.Analyze(&param), LUMET_OK);
    param.dwFrames = 0;
    ASSERT_EQ(api.Analyze(&param), LUMET_E_NO_FRAMES);
    EXPECT_NEAR(api.GetBaseFreq(CHANNEL_MONO), 440.0, 1.0);

    std::thread([&] {
        EXPECT_EQ(api.GetBaseFreq(CHANNEL_MONO), LUMET_NO_VALUE);
        EXPECT_EQ(api.GetTotalPower(CHANNEL_LEFT), LUMET_NO_VALUE);
        EXPECT_EQ(api.GetDBPower(CHANNEL_MONO), LUMET_DB_NO_VALUE);
        EXPECT_EQ(api.ShowData(nullptr), LUMET_E_NO_ANALYSIS);
    }).join();
}

}  // namespace
}  // namespace lumet_test
