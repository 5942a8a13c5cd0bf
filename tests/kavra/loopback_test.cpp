// What the reference card's input records: its own line output through the
// loopback cable and the analog path, in every capture format.
#include <cmath>
#include <string>

#include "capture_support.h"
#include "kavra/reference/loopback.h"

namespace {

using kt::Pcm;

constexpr double kTone = 1000.0;
constexpr double kGain = kavra::reference::kLineGain;

struct FormatCase {
    WORD channels;
    DWORD rate;
    WORD bits;
};

class LoopbackFormats : public testing::TestWithParam<FormatCase> {};

// The left channel plays louder than the right, so a swapped or mixed-up channel shows.
TEST_P(LoopbackFormats, AToneComesBackAtItsFrequencyLevelAndBalance) {
    const FormatCase& c = GetParam();
    auto kavra = kt::Open();
    auto tone = kt::PlayTone(kavra.get(), kTone, 0.5, 0.25);
    auto capture = kt::OpenCapture();
    const tWAVEFORMATEX format = Pcm(c.channels, c.rate, c.bits);
    kt::Recording r = kt::Record(capture.get(), format, 300);
    ASSERT_EQ(r.channels.size(), c.channels);
    const std::size_t settle = c.rate / 20;  // the first 50 ms may hold the start of the tone
    const double tolerance = c.bits == 8 ? 0.4 : 0.1;  // dB
    const double expected[2] = {0.5 * kGain, 0.25 * kGain};
    for (WORD ch = 0; ch < c.channels; ++ch) {
        const auto& s = r.channels[ch];
        const double want = c.channels == 1 ? (expected[0] + expected[1]) / 2 : expected[ch];
        EXPECT_NEAR(kt::Db(kt::AmplitudeAt(s, c.rate, kTone, settle) / want), 0.0, tolerance) << "channel " << ch;
        // Nothing beside the tone: what is left is near the quantisation floor.
        EXPECT_LT(kt::AmplitudeAt(s, c.rate, kTone * 1.5, settle), want / 100) << "channel " << ch;
        EXPECT_LT(kt::AmplitudeAt(s, c.rate, kTone * 3, settle), want / 100) << "channel " << ch;
    }
}

INSTANTIATE_TEST_SUITE_P(Reference, LoopbackFormats,
                         testing::Values(FormatCase{1, 11025, 8}, FormatCase{2, 11025, 16},
                                         FormatCase{2, 22050, 8}, FormatCase{1, 22050, 16},
                                         FormatCase{2, 44100, 16}, FormatCase{1, 44100, 8},
                                         FormatCase{2, 48000, 16}, FormatCase{2, 8000, 16}),
                         [](const testing::TestParamInfo<FormatCase>& info) {
                             return std::to_string(info.param.channels) + "ch_" + std::to_string(info.param.rate) +
                                    "_" + std::to_string(info.param.bits);
                         });

// Playback volume in hundredths of a dB for a linear level.
LONG VolumeFor(double level) { return static_cast<LONG>(std::lround(2000.0 * std::log10(level))); }

struct LevelCase {
    double level;
    bool clips;
};

class LoopbackClipping : public testing::TestWithParam<LevelCase> {};

TEST_P(LoopbackClipping, AFullScaleToneClipsOnlyNearFullLevel) {
    const LevelCase& c = GetParam();
    auto kavra = kt::Open();
    auto tone = kt::PlayTone(kavra.get(), kTone, 1.0, 1.0, VolumeFor(c.level));
    auto capture = kt::OpenCapture();
    kt::Recording r = kt::Record(capture.get(), Pcm(2, 48000, 16), 200);
    ASSERT_EQ(r.channels.size(), 2u);
    for (const auto& s : r.channels) {
        std::size_t atFullScale = 0;
        for (std::size_t i = 2400; i < s.size(); ++i) atFullScale += std::fabs(s[i]) >= 0.9999f;
        EXPECT_EQ(atFullScale > 0, c.clips) << atFullScale << " samples at full scale";
        if (!c.clips) {
            EXPECT_NEAR(kt::PeakOf(s, 2400), c.level * kGain, 0.01);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Reference, LoopbackClipping,
                         testing::Values(LevelCase{1.0, true}, LevelCase{0.9, true}, LevelCase{0.85, true},
                                         LevelCase{0.8, false}, LevelCase{0.75, false}),
                         [](const testing::TestParamInfo<LevelCase>& info) {
                             return "level" + std::to_string(static_cast<int>(info.param.level * 100));
                         });

class Unplugged : public testing::TestWithParam<const char*> {};

TEST_P(Unplugged, LeavesOnlyTheNoiseFloor) {
    kt::Reference reference(GetParam(), nullptr);
    auto kavra = kt::Open();
    auto tone = kt::PlayTone(kavra.get(), kTone, 0.5, 0.5);
    auto capture = kt::OpenCapture();
    kt::Recording r = kt::Record(capture.get(), Pcm(2, 48000, 16), 200);
    ASSERT_EQ(r.channels.size(), 2u);
    for (const auto& s : r.channels) {
        const double rms = kt::Rms(s);
        EXPECT_GT(kt::Db(rms), -96.0);  // the floor is there, not digital silence
        EXPECT_LT(kt::Db(rms), -84.0);
        EXPECT_LT(kt::AmplitudeAt(s, 48000, kTone), 1e-4);
    }
}

// The microphone input is not the recorded one, so a cable there carries nothing in.
INSTANTIATE_TEST_SUITE_P(Reference, Unplugged, testing::Values("cable=none", "cable=mic"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param).substr(6);
                         });

TEST(Loopback, SilenceOnTheOutputRecordsTheNoiseFloor) {
    auto capture = kt::OpenCapture();
    kt::Recording r = kt::Record(capture.get(), Pcm(1, 44100, 16), 200);
    ASSERT_EQ(r.channels.size(), 1u);
    EXPECT_LT(kt::Db(kt::Rms(r.channels[0])), -84.0);
}

}  // namespace
