// The capture converter on its own: the capture clock's arithmetic, sample
// conversion, and resampling of a known input.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "kavra/core/captureinput.h"
#include "kavra/core/capturering.h"
#include "kavra/core/timeline.h"
#include "kavra/reference/settings.h"

namespace {

using kavra::LayoutOf;
using kavra::MakePcmFormat;

// Each row counts capture frames from an absolute device count rather than adding per-step
// amounts, so no error accumulates. The rows fit floor(device × rate / 48000): 47999 device frames
// at 44100 give 44099.08, which becomes 44099, and 1 device frame at 8000 gives 0 while 6 give 1.
// The 480000000 × 11025 product needs 64-bit arithmetic.
TEST(CaptureClock, CaptureFramesFollowTheDeviceClockWithoutDrift) {
    struct Case {
        std::uint64_t device;
        std::uint32_t rate;
        std::uint64_t frames;
    };
    for (const Case& c : {Case{48000, 44100, 44100}, Case{47999, 44100, 44099}, Case{480000000, 11025, 110250000},
                          Case{1, 8000, 0}, Case{6, 8000, 1}, Case{48000, 100000, 100000}}) {
        EXPECT_EQ(kavra::CaptureFramesAfter(c.device, c.rate), c.frames) << c.device << " @ " << c.rate;
    }
    // Capture frame k lies where the device clock says: whole device frames at whole rates.
    EXPECT_EQ(kavra::DevicePositionOf(8000, 8000), std::uint64_t{48000} << 32);
    EXPECT_EQ(kavra::DevicePositionOf(1, 96000), std::uint64_t{1} << 31);
}

// One store row: the format's channel count and bit depth, the two float inputs, and the exact
// little-endian bytes expected out.
struct StoreCase {
    WORD channels;
    WORD bits;
    float left;
    float right;
    std::vector<std::uint8_t> bytes;
};

class StoreFrame : public testing::TestWithParam<StoreCase> {};

TEST_P(StoreFrame, RoundsSaturatesAndMixesDownToMono) {
    const StoreCase& c = GetParam();
    const kavra::PcmLayout layout = LayoutOf(MakePcmFormat(c.channels, 8000, c.bits));
    // The output is pre-filled with 0xEE and sized to exactly one block, so any byte StoreFrame
    // leaves unwritten shows up as a mismatch.
    std::vector<std::uint8_t> out(layout.blockAlign, 0xEE);
    kavra::StoreFrame(layout, c.left, c.right, out.data());
    EXPECT_EQ(out, c.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, StoreFrame,
    testing::Values(StoreCase{2, 16, 1.0f, -1.0f, {0xFF, 0x7F, 0x01, 0x80}},
                    StoreCase{2, 16, 2.0f, -3.0f, {0xFF, 0x7F, 0x01, 0x80}},  // beyond full scale saturates
                    StoreCase{1, 16, 0.5f, -0.5f, {0x00, 0x00}},
                    StoreCase{1, 16, 0.5f, 0.0f, {0x00, 0x20}},  // mean 0.25 = 8191.75 -> 8192
                    StoreCase{2, 8, 0.0f, 1.0f, {0x80, 0xFF}}, StoreCase{2, 8, -1.0f, 0.5f, {0x01, 0xC0}},
                    StoreCase{1, 8, -1.0f, -1.0f, {0x01}}));

// A ramp input: device frame n reads n / 48000 on the left and its negation on the right.
class RampInput final : public kavra::CaptureInput {
public:
    // Answers a default-constructed card configuration.
    const kavra::CardConfig& Config() const override { return config_; }
    std::uint64_t Present() override { return 0; }
    // Fills count interleaved stereo frames, starting at device frame first. The right channel is
    // the negated left, so swapped or mixed channels would change the expected samples.
    void Read(std::uint64_t first, std::uint32_t count, float* stereo) override {
        for (std::uint32_t i = 0; i < count; ++i) {
            stereo[2 * i] = static_cast<float>(first + i) / 48000.0f;
            stereo[2 * i + 1] = -stereo[2 * i];
        }
    }

private:
    kavra::CardConfig config_;
};

TEST(FillCapture, ResamplesByInterpolationAndWrapsTheRing) {
    RampInput input;
    // Stereo 16-bit at 32000 Hz takes 4 bytes per frame, so the 1000-frame ring is 4000 bytes.
    const kavra::PcmLayout layout = LayoutOf(MakePcmFormat(2, 32000, 16));
    constexpr std::uint32_t kFrames = 1000;
    std::vector<std::uint8_t> ring(kFrames * layout.blockAlign);
    // Frames 5000..6499 of a run from device frame 0 land at ring frames 700.. and wrap.
    kavra::FillCapture(input, layout, 0, 5000, 6500, ring.data(), kFrames, 700);
    // Reads a little-endian signed 16-bit sample; channel 1 sits 2 bytes after channel 0 within
    // the frame.
    auto sample = [&](std::uint32_t slot, int channel) {
        const std::uint8_t* at = &ring[slot * layout.blockAlign + 2 * channel];
        return static_cast<std::int16_t>(at[0] | (at[1] << 8));
    };
    // The last 1000 frames written are the ones the ring holds: k = 5500..6499.
    for (std::uint32_t k : {5500u, 6001u, 6499u}) {
        // k=5500 lands in slot (700 + 500) % 1000 = 200, and k=6499 in slot (700 + 1499) % 1000 =
        // 199, just behind where writing began.
        const std::uint32_t slot = (700 + (k - 5000)) % kFrames;
        // Capture frame k at 32000 Hz lies at device frame 1.5k, so t equals k / 32000. For k=6001
        // that is device frame 9001.5, between two device frames, so only interpolating between
        // them gives the expected ramp value.
        const double t = k * 48000.0 / 32000.0 / 48000.0;  // interpolated between device frames
        EXPECT_EQ(sample(slot, 0), static_cast<std::int16_t>(std::lround(t * 32767.0))) << k;
        EXPECT_EQ(sample(slot, 1), static_cast<std::int16_t>(std::lround(-t * 32767.0))) << k;
    }
}

// One settings row: the device and fault strings, whether they parse without problems, and the
// cable and fault values card 0 must end up with.
struct SettingCase {
    const char* devices;
    const char* faults;
    bool understood;
    kavra::Cable cable;
    std::int32_t hardwareLevelDb;
    std::uint32_t rightLossDb;
};

class CaptureSettings : public testing::TestWithParam<SettingCase> {};

TEST_P(CaptureSettings, AreParsedOrReported) {
    const SettingCase& c = GetParam();
    // ParseSettings collects anything it cannot understand in problems instead of failing, so an
    // empty list is what understood means.
    const kavra::reference::Settings s = kavra::reference::ParseSettings(c.devices, c.faults);
    EXPECT_EQ(s.problems.empty(), c.understood);
    const kavra::CardConfig& config = s.card[0].config;
    EXPECT_EQ(config.cable, c.cable);
    EXPECT_EQ(s.card[0].faults.hardwareLevelDb, c.hardwareLevelDb);
    EXPECT_EQ(s.card[0].faults.loopbackRightLossDb, c.rightLossDb);
}

using kavra::Cable;
// With no settings the cable is Line. card1 addresses the first card, which is card[0]. Unknown
// values, an hw_level_offset of 0 or 21, a loopback_right_loss without a value, and a
// capture_cursor_stall given a value are all reported and leave the defaults in place.
INSTANTIATE_TEST_SUITE_P(
    Items, CaptureSettings,
    testing::Values(SettingCase{nullptr, nullptr, true, Cable::Line, 0, 0},
                    SettingCase{"cable=mic", nullptr, true, Cable::Microphone, 0, 0},
                    SettingCase{"cable=none", nullptr, true, Cable::None, 0, 0},
                    SettingCase{"cable=usb", nullptr, false, Cable::Line, 0, 0},
                    SettingCase{"card1.cable=none", nullptr, true, Cable::None, 0, 0},
                    SettingCase{nullptr, "hw_level_offset=-6", true, Cable::Line, -6, 0},
                    SettingCase{nullptr, "hw_level_offset=0", false, Cable::Line, 0, 0},
                    SettingCase{nullptr, "hw_level_offset=21", false, Cable::Line, 0, 0},
                    SettingCase{nullptr, "loopback_right_loss=6", true, Cable::Line, 0, 6},
                    SettingCase{nullptr, "loopback_right_loss", false, Cable::Line, 0, 0},
                    SettingCase{nullptr, "capture_cursor_stall=1", false, Cable::Line, 0, 0}));

// The loopback's faults in time and in sound, with their values and bounds.
struct LoopbackFaultCase {
    // Trailing members have defaults, so rows that test early fields may stop before them.
    const char* faults;
    bool understood;
    std::uint32_t dropEveryMs;
    float pop;
    // Rows that give no period show 1000 here; loopback_pop=0.5:6000 shows the period taken from
    // after the colon.
    std::uint32_t popEveryMs;
    std::uint32_t latencyFrames;
    std::optional<std::int32_t> noiseDb;
    std::optional<std::int32_t> harmonicDb;
    kavra::reference::LoopbackChannels channels = kavra::reference::LoopbackChannels::Straight;
    std::optional<std::int32_t> crosstalkDb = {};
    std::int32_t gainErrorDb = 0;
    std::optional<std::uint32_t> lowpassHz = {};
};

class LoopbackFaultSettings : public testing::TestWithParam<LoopbackFaultCase> {};

// Every loopback field is compared in each row, so a row also proves its setting leaves the other
// loopback faults at their defaults.
TEST_P(LoopbackFaultSettings, AreParsedOrReported) {
    const LoopbackFaultCase& c = GetParam();
    const kavra::reference::Settings s = kavra::reference::ParseSettings(nullptr, c.faults);
    EXPECT_EQ(s.problems.empty(), c.understood);
    const kavra::reference::Faults& f = s.card[0].faults;
    EXPECT_EQ(f.loopbackDropEveryMs, c.dropEveryMs);
    EXPECT_EQ(f.loopbackPop, c.pop);
    EXPECT_EQ(f.loopbackPopEveryMs, c.popEveryMs);
    EXPECT_EQ(f.loopbackLatencyFrames, c.latencyFrames);
    EXPECT_EQ(f.loopbackNoiseDb, c.noiseDb);
    EXPECT_EQ(f.loopbackHarmonicDb, c.harmonicDb);
    EXPECT_EQ(f.loopbackChannels, c.channels);
    EXPECT_EQ(f.loopbackCrosstalkDb, c.crosstalkDb);
    EXPECT_EQ(f.loopbackGainErrorDb, c.gainErrorDb);
    EXPECT_EQ(f.loopbackLowpassHz, c.lowpassHz);
}

using kavra::reference::LoopbackChannels;

// Accepted and refused values sit on either side of each bound: a pop of 0.05 is taken while 0 and
// 1.5 are refused, latency 4800 is taken and 96001 refused, and lowpass 100 is taken while 99 and
// 20001 are refused. Each refused row leaves all fields at their defaults.
INSTANTIATE_TEST_SUITE_P(
    Items, LoopbackFaultSettings,
    testing::Values(LoopbackFaultCase{"loopback_drop=6000", true, 6000, 0.0f, 1000, 0, {}, {}},
                    LoopbackFaultCase{"loopback_drop=9", false, 0, 0.0f, 1000, 0, {}, {}},
                    LoopbackFaultCase{"loopback_drop", false, 0, 0.0f, 1000, 0, {}, {}},
                    LoopbackFaultCase{"loopback_pop=0.05", true, 0, 0.05f, 1000, 0, {}, {}},
                    LoopbackFaultCase{"loopback_pop=0.5:6000", true, 0, 0.5f, 6000, 0, {}, {}},
                    LoopbackFaultCase{"loopback_pop=0", false, 0, 0.0f, 1000, 0, {}, {}},
                    LoopbackFaultCase{"loopback_pop=1.5", false, 0, 0.0f, 1000, 0, {}, {}},
                    LoopbackFaultCase{"loopback_pop=0.1:5", false, 0, 0.0f, 1000, 0, {}, {}},
                    LoopbackFaultCase{"loopback_latency=4800", true, 0, 0.0f, 1000, 4800, {}, {}},
                    LoopbackFaultCase{"loopback_latency=96001", false, 0, 0.0f, 1000, 0, {}, {}},
                    LoopbackFaultCase{"loopback_noise=-50", true, 0, 0.0f, 1000, 0, -50, {}},
                    LoopbackFaultCase{"loopback_noise=0", false, 0, 0.0f, 1000, 0, {}, {}},
                    LoopbackFaultCase{"loopback_harmonic=-40", true, 0, 0.0f, 1000, 0, {}, -40},
                    LoopbackFaultCase{"loopback_harmonic=-5", false, 0, 0.0f, 1000, 0, {}, {}},
                    LoopbackFaultCase{"loopback_channels=swapped", true, 0, 0.0f, 1000, 0, {}, {}, LoopbackChannels::Swapped},
                    LoopbackFaultCase{"loopback_channels=left_on_both", true, 0, 0.0f, 1000, 0, {}, {},
                                      LoopbackChannels::LeftOnBoth},
                    LoopbackFaultCase{"loopback_channels=dead", false, 0, 0.0f, 1000, 0, {}, {}},
                    LoopbackFaultCase{"loopback_channels", false, 0, 0.0f, 1000, 0, {}, {}},
                    LoopbackFaultCase{"loopback_crosstalk=-30", true, 0, 0.0f, 1000, 0, {}, {}, LoopbackChannels::Straight, -30},
                    LoopbackFaultCase{"loopback_crosstalk=-5", false, 0, 0.0f, 1000, 0, {}, {}},
                    LoopbackFaultCase{"loopback_gain_error=1", true, 0, 0.0f, 1000, 0, {}, {}, LoopbackChannels::Straight, {}, 1},
                    LoopbackFaultCase{"loopback_gain_error=-10", true, 0, 0.0f, 1000, 0, {}, {}, LoopbackChannels::Straight, {}, -10},
                    LoopbackFaultCase{"loopback_gain_error=0", false, 0, 0.0f, 1000, 0, {}, {}},
                    LoopbackFaultCase{"loopback_gain_error=11", false, 0, 0.0f, 1000, 0, {}, {}},
                    LoopbackFaultCase{"loopback_lowpass=8000", true, 0, 0.0f, 1000, 0, {}, {}, LoopbackChannels::Straight, {}, 0, 8000},
                    LoopbackFaultCase{"loopback_lowpass=100", true, 0, 0.0f, 1000, 0, {}, {}, LoopbackChannels::Straight, {}, 0, 100},
                    LoopbackFaultCase{"loopback_lowpass=99", false, 0, 0.0f, 1000, 0, {}, {}},
                    LoopbackFaultCase{"loopback_lowpass=20001", false, 0, 0.0f, 1000, 0, {}, {}}),
    [](const testing::TestParamInfo<LoopbackFaultCase>& info) {
        // Test names allow only letters, digits and underscores, so the fault text is mapped
        // character by character; loopback_pop=0.5:6000 becomes loopback_pop_0_5_6000.
        std::string name = info.param.faults;
        for (char& ch : name) {
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        }
        return name;
    });

TEST(CaptureSettings, SwitchesSetOnlyTheirOwnFault) {
    // Two switches separated by a comma set exactly their own flags, and every other switch stays
    // clear.
    const kavra::reference::Faults f =
        kavra::reference::ParseSettings(nullptr, "capture_format_wrong,no_cable").card[0].faults;
    EXPECT_TRUE(f.captureFormatWrong);
    EXPECT_TRUE(f.noCable);
    EXPECT_FALSE(f.captureCapsWrong || f.captureCursorStall || f.captureCursorBackwards || f.captureNeverCapturing ||
                 f.loopbackDistorts);
}

}  // namespace
