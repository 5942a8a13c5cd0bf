// The reference card's mixer lines on the loopback path: every line scales the
// recorded level by the amount set, mutes silence it, the multiplexer picks the
// input, and lowering the levels in 5 % steps ends the clipping of a full-scale tone.
#include <cmath>
#include <string>

#include "capture_support.h"
#include "kavra/reference/backend.h"
#include "kavra/reference/loopback.h"

namespace {

using kavra::reference::kFullLevel;
using kavra::reference::LineLevel;
using kavra::reference::MixerLine;
using kavra::reference::MixerModel;
using kt::Pcm;

constexpr double kTone = 1000.0;
constexpr double kGain = kavra::reference::kLineGain;

class MixerLevels : public testing::Test {
protected:
    void SetUp() override { Mixer().Reset(); }
    void TearDown() override { Mixer().Reset(); }
    static MixerModel& Mixer() { return kavra::reference::CardAt(0)->Mixer(); }

    // Amplitudes of the tone recorded from the default input, per channel.
    static std::pair<double, double> Recorded(double left, double right) {
        auto kavra = kt::Open();
        auto tone = kt::PlayTone(kavra.get(), kTone, left, right);
        auto capture = kt::OpenCapture();
        kt::Recording r = kt::Record(capture.get(), Pcm(2, 48000, 16), 200);
        if (r.channels.size() != 2) return {0, 0};
        return {kt::AmplitudeAt(r.channels[0], 48000, kTone, 2400), kt::AmplitudeAt(r.channels[1], 48000, kTone, 2400)};
    }
};

std::uint32_t Percent(double p) { return static_cast<std::uint32_t>(std::lround(p / 100.0 * kFullLevel)); }

struct LevelCase {
    const char* name;
    MixerLine line;
    LineLevel level;
    double left;  // expected scale of the recorded left channel
    double right;
};

class LineOnThePath : public MixerLevels, public testing::WithParamInterface<LevelCase> {};

TEST_P(LineOnThePath, ScalesTheRecordedLevelByTheAmountSet) {
    const LevelCase& c = GetParam();
    Mixer().SetLevel(c.line, c.level);
    const auto [left, right] = Recorded(0.4, 0.4);
    const double full = 0.4 * kGain;
    const double want[2] = {c.left, c.right};
    const double got[2] = {left, right};
    for (int ch = 0; ch < 2; ++ch) {
        if (want[ch] == 0.0) {
            EXPECT_LT(got[ch], 1e-4) << "channel " << ch;  // nothing but the noise floor
        } else {
            EXPECT_NEAR(kt::Db(got[ch] / full), kt::Db(want[ch]), 0.1) << "channel " << ch;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Reference, LineOnThePath,
    testing::Values(LevelCase{"full", MixerLine::Speakers, {}, 1.0, 1.0},
                    LevelCase{"speakers_half", MixerLine::Speakers, {Percent(50), Percent(50), false}, 0.5, 0.5},
                    LevelCase{"speakers_muted", MixerLine::Speakers, {kFullLevel, kFullLevel, true}, 0.0, 0.0},
                    LevelCase{"waveout_left_quarter", MixerLine::WaveOut, {Percent(25), kFullLevel, false}, 0.25, 1.0},
                    LevelCase{"waveout_muted", MixerLine::WaveOut, {kFullLevel, kFullLevel, true}, 0.0, 0.0},
                    LevelCase{"wavein_right_tenth", MixerLine::WaveIn, {kFullLevel, Percent(10), false}, 1.0, 0.1},
                    LevelCase{"wavein_muted", MixerLine::WaveIn, {kFullLevel, kFullLevel, true}, 0.0, 0.0},
                    LevelCase{"line_70", MixerLine::Line, {Percent(70), Percent(70), false}, 0.7, 0.7},
                    LevelCase{"line_muted", MixerLine::Line, {kFullLevel, kFullLevel, true}, 0.0, 0.0},
                    // The microphone is not the recorded source, so its level does nothing here.
                    LevelCase{"microphone_muted", MixerLine::Microphone, {0, 0, true}, 1.0, 1.0}),
    [](const testing::TestParamInfo<LevelCase>& info) { return std::string(info.param.name); });

TEST_F(MixerLevels, TheMultiplexerRecordsOnlyTheSelectedInput) {
    EXPECT_FALSE(Mixer().SetRecorded(MixerLine::WaveOut));
    ASSERT_TRUE(Mixer().SetRecorded(MixerLine::Microphone));
    EXPECT_LT(Recorded(0.4, 0.4).first, 1e-4);  // the cable is in the line input
    {
        kt::Reference reference("cable=mic", nullptr);
        EXPECT_NEAR(kt::Db(Recorded(0.4, 0.4).first / (0.4 * kGain)), 0.0, 0.1);
    }
    ASSERT_TRUE(Mixer().SetRecorded(MixerLine::Line));
    EXPECT_NEAR(kt::Db(Recorded(0.4, 0.4).first / (0.4 * kGain)), 0.0, 0.1);
}

TEST_F(MixerLevels, LevelsAboveFullAreStoredAsFull) {
    Mixer().SetLevel(MixerLine::Line, {70000, 1, true});
    const LineLevel level = Mixer().Level(MixerLine::Line);
    EXPECT_EQ(level.left, kFullLevel);
    EXPECT_EQ(level.right, 1u);
    EXPECT_TRUE(level.mute);
}

bool Clips() {
    auto kavra = kt::Open();
    auto tone = kt::PlayTone(kavra.get(), kTone, 1.0, 1.0);
    auto capture = kt::OpenCapture();
    kt::Recording r = kt::Record(capture.get(), Pcm(2, 48000, 16), 100);
    for (const auto& s : r.channels) {
        for (std::size_t i = 2400; i < s.size(); ++i) {
            if (std::fabs(s[i]) >= 0.9999f) return true;
        }
    }
    return false;
}

// What the cable wizard does: lower the levels in 5 % steps until a full-scale
// tone no longer clips. Lowering any one line on the path is enough.
class ClippingSteps : public MixerLevels, public testing::WithParamInterface<MixerLine> {};

TEST_P(ClippingSteps, StopsJustBelowEightyFivePercent) {
    int percent = 100;
    while (percent > 0 && Clips()) {
        percent -= 5;
        Mixer().SetLevel(GetParam(), {Percent(percent), Percent(percent), false});
    }
    EXPECT_EQ(percent, 80);
}

std::string LineName(const testing::TestParamInfo<MixerLine>& info) {
    static const char* const kNames[] = {"speakers", "waveout", "wavein", "line", "microphone"};
    return kNames[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Reference, ClippingSteps,
                         testing::Values(MixerLine::Speakers, MixerLine::WaveOut, MixerLine::WaveIn, MixerLine::Line),
                         LineName);

}  // namespace
