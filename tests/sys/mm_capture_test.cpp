// Levels set through the multimedia mixer reach what the reference card records,
// played and recorded through the wrapper library as the program does; and the
// mixer_ignores_writes fault, which takes that away from the cable wizard.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "mm_support.h"

namespace {

using mmt::Read;
using mmt::Write;

constexpr UINT kMixer = 0;
constexpr DWORD kFull = 65535;

DWORD Percent(double p) { return static_cast<DWORD>(std::lround(p / 100.0 * kFull)); }
double Db(double ratio) { return 20.0 * std::log10(ratio); }

DWORD ControlOfLine(DWORD destinationType, DWORD sourceType, DWORD controlType) {
    const MIXERLINEA line = sourceType == 0 ? mmt::LineOfType(kMixer, destinationType)
                                            : mmt::SourceOf(kMixer, destinationType, sourceType);
    return mmt::ControlOf(kMixer, line.dwLineID, controlType).dwControlID;
}

class MixerOnTheLoopback : public testing::Test {
protected:
    void SetUp() override { mmt::ResetMixers(); }
    void TearDown() override { mmt::ResetMixers(); }
};

struct LevelCase {
    const char* name;
    DWORD destination;
    DWORD source;  // 0: the destination line itself
    DWORD control;
    DWORD channels;
    std::vector<DWORD> values;
    DWORD items;
    double left;  // expected scale of the recorded tone
    double right;
};

void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.name; }

class LevelThroughTheMixer : public MixerOnTheLoopback, public testing::WithParamInterface<LevelCase> {};

TEST_P(LevelThroughTheMixer, ScalesWhatTheCardRecords) {
    const LevelCase& c = GetParam();
    auto tone = mmt::PlayTone(0.4);
    ASSERT_TRUE(tone.buffer);
    const mmt::Heard full = mmt::Hear();
    ASSERT_GT(full.left, 0.3);
    ASSERT_GT(full.right, 0.3);

    const DWORD control = ControlOfLine(c.destination, c.source, c.control);
    ASSERT_EQ(Write(kMixer, control, c.channels, c.values, c.items), MMSYSERR_NOERROR);
    const mmt::Heard heard = mmt::Hear();
    const double want[2] = {c.left, c.right};
    const double got[2] = {heard.left / full.left, heard.right / full.right};
    for (int ch = 0; ch < 2; ++ch) {
        if (want[ch] == 0.0) {
            EXPECT_LT(got[ch], 1e-3) << "channel " << ch;  // nothing but the noise floor
        } else {
            EXPECT_NEAR(Db(got[ch]), Db(want[ch]), 0.1) << "channel " << ch;
        }
    }
}

constexpr DWORD kSpeakers = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
constexpr DWORD kWaveIn = MIXERLINE_COMPONENTTYPE_DST_WAVEIN;
constexpr DWORD kWaveOut = MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT;
constexpr DWORD kLine = MIXERLINE_COMPONENTTYPE_SRC_LINE;
constexpr DWORD kMicrophone = MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE;
constexpr DWORD kVolume = MIXERCONTROL_CONTROLTYPE_VOLUME;
constexpr DWORD kMute = MIXERCONTROL_CONTROLTYPE_MUTE;

INSTANTIATE_TEST_SUITE_P(
    Reference, LevelThroughTheMixer,
    testing::Values(
        LevelCase{"speakers_half_uniform", kSpeakers, 0, kVolume, 1, {Percent(50)}, 0, 0.5, 0.5},
        LevelCase{"waveout_left_quarter", kSpeakers, kWaveOut, kVolume, 2, {Percent(25), kFull}, 0, 0.25, 1.0},
        LevelCase{"wavein_right_tenth", kWaveIn, 0, kVolume, 2, {kFull, Percent(10)}, 0, 1.0, 0.1},
        LevelCase{"line_70", kWaveIn, kLine, kVolume, 1, {Percent(70)}, 0, 0.7, 0.7},
        LevelCase{"speakers_muted", kSpeakers, 0, kMute, 1, {1}, 0, 0.0, 0.0},
        LevelCase{"line_muted", kWaveIn, kLine, kMute, 1, {1}, 0, 0.0, 0.0},
        // The cable ends in the line input: recording the microphone hears nothing,
        // and the microphone's own level changes nothing while the line is recorded.
        LevelCase{"microphone_selected", kWaveIn, 0, MIXERCONTROL_CONTROLTYPE_MUX, 1, {0, 1}, 2, 0.0, 0.0},
        LevelCase{"microphone_muted", kWaveIn, kMicrophone, kMute, 1, {1}, 0, 1.0, 1.0}),
    [](const testing::TestParamInfo<LevelCase>& info) { return std::string(info.param.name); });

// What the cable wizard does with a full-scale tone: lower the playback
// (speakers) and recording (wave in and its line source) volumes in 5 % steps
// until nothing clips. The percentage it ends at, 0 when it never stopped clipping.
int LowerUntilNothingClips() {
    const DWORD controls[] = {ControlOfLine(kSpeakers, 0, kVolume), ControlOfLine(kWaveIn, 0, kVolume),
                              ControlOfLine(kWaveIn, kLine, kVolume)};
    auto tone = mmt::PlayTone(1.0);
    int percent = 100;
    while (percent > 0 && mmt::Hear().peak >= 0.9999) {
        percent -= 5;
        for (DWORD control : controls) EXPECT_EQ(Write(kMixer, control, 1, {Percent(percent)}), MMSYSERR_NOERROR);
    }
    return percent;
}

TEST_F(MixerOnTheLoopback, LoweringTheLevelsEndsTheClipping) {
    const int percent = LowerUntilNothingClips();
    EXPECT_GT(percent, 50);
    EXPECT_LT(percent, 100);
}

TEST_F(MixerOnTheLoopback, WithVolumeWritesIgnoredTheClippingNeverEnds) {
    mmt::Reference reference(nullptr, "mixer_ignores_writes");
    EXPECT_EQ(LowerUntilNothingClips(), 0);
}

// The fault changes exactly what it names: volume writes are answered but keep the
// level, while mutes and the multiplexer still work; other faults leave the mixer alone.
bool VolumeWriteIgnored() {
    const DWORD control = ControlOfLine(kSpeakers, kWaveOut, kVolume);
    std::vector<DWORD> before, after;
    EXPECT_EQ(Read(kMixer, control, 2, before), MMSYSERR_NOERROR);
    EXPECT_EQ(Write(kMixer, control, 2, {before[0] / 2, before[1] / 3}), MMSYSERR_NOERROR);
    EXPECT_EQ(Read(kMixer, control, 2, after), MMSYSERR_NOERROR);
    return after == before;
}

bool MuteWriteIgnored() {
    const DWORD control = ControlOfLine(kWaveIn, kLine, kMute);
    std::vector<DWORD> after;
    EXPECT_EQ(Write(kMixer, control, 1, {1}), MMSYSERR_NOERROR);
    EXPECT_EQ(Read(kMixer, control, 1, after), MMSYSERR_NOERROR);
    return after != std::vector<DWORD>{1};
}

bool SourceWriteIgnored() {
    const DWORD control = ControlOfLine(kWaveIn, 0, MIXERCONTROL_CONTROLTYPE_MUX);
    std::vector<DWORD> after;
    EXPECT_EQ(Write(kMixer, control, 1, {0, 1}, 2), MMSYSERR_NOERROR);
    EXPECT_EQ(Read(kMixer, control, 1, after, 2), MMSYSERR_NOERROR);
    return after != std::vector<DWORD>{0, 1};
}

// Halving the wave-out volume leaves the recorded tone as loud as before.
bool RecordingKeepsItsLevel() {
    auto tone = mmt::PlayTone(0.4);
    const double before = mmt::Hear().left;
    EXPECT_EQ(Write(kMixer, ControlOfLine(kSpeakers, kWaveOut, kVolume), 1, {Percent(50)}), MMSYSERR_NOERROR);
    const double after = mmt::Hear().left;
    return before > 0.1 && std::fabs(Db(after / before)) < 1.0;
}

struct Probe {
    const char* name;
    bool (*faulty)();
};

struct FaultCase {
    const char* devices;
    const char* faults;
    std::vector<std::string> shows;
};

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << (c.devices != nullptr ? c.devices : "") << " " << (c.faults != nullptr ? c.faults : "healthy");
}

class MixerFault : public MixerOnTheLoopback, public testing::WithParamInterface<FaultCase> {};

TEST_P(MixerFault, ChangesExactlyTheBehaviourItNames) {
    const FaultCase& c = GetParam();
    mmt::Reference reference(c.devices, c.faults);
    const Probe probes[] = {
        {"volume write ignored", VolumeWriteIgnored},
        {"mute write ignored", MuteWriteIgnored},
        {"source write ignored", SourceWriteIgnored},
        {"recording keeps its level", RecordingKeepsItsLevel},
    };
    for (const Probe& probe : probes) {
        mmt::ResetMixers();
        const bool expected = std::find(c.shows.begin(), c.shows.end(), probe.name) != c.shows.end();
        EXPECT_EQ(probe.faulty(), expected) << "probe: " << probe.name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Reference, MixerFault,
    testing::Values(FaultCase{nullptr, nullptr, {}},
                    FaultCase{nullptr, "mixer_ignores_writes", {"volume write ignored", "recording keeps its level"}},
                    // Only the card named: mixer 0 belongs to card 1.
                    FaultCase{"cards=2", "card2.mixer_ignores_writes", {}},
                    FaultCase{"cards=2", "card1.mixer_ignores_writes",
                              {"volume write ignored", "recording keeps its level"}},
                    FaultCase{nullptr, "readback_wrong", {}}, FaultCase{nullptr, "emulated", {}}),
    [](const testing::TestParamInfo<FaultCase>& info) {
        std::string name = info.param.faults != nullptr ? info.param.faults : "healthy";
        if (info.param.devices != nullptr) name = std::string(info.param.devices) + "_" + name;
        for (char& ch : name) {
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        }
        return name;
    });

}  // namespace
