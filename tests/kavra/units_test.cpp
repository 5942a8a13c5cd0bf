// The pure parts of the sound interface: mix kernels, the voice rules, the 3D
// model and the reference device's settings parser.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kavra/core/mixkernel.h"
#include "kavra/core/spatial.h"
#include "kavra/core/timeline.h"
#include "kavra/core/voices.h"
#include "kavra/reference/settings.h"

namespace {

using namespace kavra;

TEST(MixKernel, ADeviceRateSourceIsCopiedExactlyWithItsGains) {
    std::vector<std::int16_t> samples = {1, -2, 32767, -32768, 100};
    SourceView view{reinterpret_cast<const std::uint8_t*>(samples.data()), 5, 1, 16};
    SourceCursor cursor{0, kOne, false};
    std::vector<float> out(2 * 8, 0.0f);
    EXPECT_EQ(MixSource(view, cursor, 1.0f, 0.5f, out.data(), 8), 5u);  // a one-shot ends after 5
    EXPECT_EQ(cursor.pos, std::uint64_t{5} << 32);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(out[2 * i], samples[i] / 32768.0f);
        EXPECT_EQ(out[2 * i + 1], samples[i] / 65536.0f);
    }
    EXPECT_EQ(out[10], 0.0f);
}

TEST(MixKernel, EightBitIsCentredOn128AndStereoKeepsItsSides) {
    std::vector<std::uint8_t> frames = {0x80, 0xFF, 0x00, 0x80};  // two stereo frames
    SourceView view{frames.data(), 2, 2, 8};
    SourceCursor cursor{0, kOne, true};
    std::vector<float> out(2 * 4, 0.0f);
    EXPECT_EQ(MixSource(view, cursor, 1.0f, 1.0f, out.data(), 4), 4u);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 127.0f / 128.0f);
    EXPECT_EQ(out[2], -1.0f);
    EXPECT_EQ(out[3], 0.0f);
    EXPECT_EQ(out[4], 0.0f);  // looped back to the first frame
    EXPECT_EQ(cursor.pos, 0u);
}

TEST(MixKernel, InterpolatesBetweenFramesAndAcrossTheLoop) {
    std::vector<std::int16_t> samples = {0, 16384};
    SourceView view{reinterpret_cast<const std::uint8_t*>(samples.data()), 2, 1, 16};
    SourceCursor cursor{0, kOne / 2, true};  // half speed
    std::vector<float> out(2 * 4, 0.0f);
    MixSource(view, cursor, 1.0f, 1.0f, out.data(), 4);
    const float expected[] = {0.0f, 0.25f, 0.5f, 0.25f};  // the last one halfway back to frame 0
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(out[2 * i], expected[i]);
}

TEST(MixKernel, AdvancingWithoutSoundMovesTheCursorExactlyAsMixingDoes) {
    std::vector<std::int16_t> samples(997, 1000);
    SourceView view{reinterpret_cast<const std::uint8_t*>(samples.data()), 997, 1, 16};
    std::vector<float> out(2 * 5000);
    for (double rate : {100.0, 8000.0, 44100.0, 48000.0, 100000.0}) {
        for (bool loop : {false, true}) {
            for (std::uint32_t count : {1u, 480u, 4999u}) {
                SourceCursor mixed{std::uint64_t{3} << 31, StepFor(rate), loop}, skipped = mixed;
                std::uint32_t a = MixSource(view, mixed, 1, 1, out.data(), count);
                std::uint32_t b = AdvanceSource(view, skipped, count);
                EXPECT_EQ(a, b) << rate << " " << loop << " " << count;
                EXPECT_EQ(mixed.pos, skipped.pos) << rate << " " << loop << " " << count;
            }
        }
    }
}

TEST(Timeline, DeviceFramesAndStepsFollowTheMixRate) {
    EXPECT_EQ(DeviceFrameAt(1000000), kMixRate);
    EXPECT_EQ(DeviceFrameAt(20), 0u);
    EXPECT_EQ(DeviceFrameAt(21), 1u);
    EXPECT_EQ(StepFor(kMixRate), kOne);
    EXPECT_EQ(StepFor(kMixRate / 2), kOne / 2);
}

TEST(VoiceRules, EachRulePicksItsVictimOrNone) {
    auto holder = [](VoiceKind voice, bool looping, std::uint64_t order, DWORD priority, float distance) {
        VoiceHolder h;
        h.voice = voice;
        h.looping = looping;
        h.startOrder = order;
        h.priority = priority;
        h.has3D = true;
        h.distance = distance;
        h.maxDistance = 50;
        return h;
    };
    const auto P = VoiceKind::Plain, T = VoiceKind::ThreeD;
    std::vector<VoiceHolder> holders = {
        holder(P, true, 1, 20, 10),   // 0: oldest, looping
        holder(T, false, 2, 10, 60),  // 1: oldest one-shot, beyond max
        holder(P, false, 3, 10, 90),  // 2: later one-shot, farthest beyond max, plain voice
        holder(T, true, 4, 30, 70),   // 3
    };
    struct Case {
        DWORD rules;
        DWORD priority;
        bool needs3D;
        int victim;
    };
    const Case cases[] = {
        {KAVRABPLAY_TERMINATEBY_TIME, 0, false, 1},
        {KAVRABPLAY_TERMINATEBY_DISTANCE, 0, false, 2},
        {KAVRABPLAY_TERMINATEBY_DISTANCE, 0, true, 3},  // a 3D intruder cannot use plain voices
        {KAVRABPLAY_TERMINATEBY_PRIORITY, 50, false, 1},  // ties go to the older buffer
        {KAVRABPLAY_TERMINATEBY_PRIORITY, 10, false, -1},  // nobody is below 10
        {KAVRABPLAY_TERMINATEBY_PRIORITY, 25, true, 1},
        {0, 99, false, -1},
        {KAVRABPLAY_TERMINATEBY_TIME | KAVRABPLAY_TERMINATEBY_PRIORITY, 99, false, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChooseVictim(holders, c.rules, c.priority, c.needs3D), c.victim)
            << "rules " << c.rules << " priority " << c.priority << " 3D " << c.needs3D;
    }
}

TEST(VoicePool, PlainBuffersSpareThreeDVoices) {
    VoicePool pool;
    pool.Configure(3, 2, 0);
    EXPECT_EQ(pool.Take(false), VoiceKind::Plain);
    EXPECT_EQ(pool.Free3DVoices(), 2u);
    EXPECT_EQ(pool.Take(false), VoiceKind::ThreeD);
    EXPECT_EQ(pool.Take(true), VoiceKind::ThreeD);
    EXPECT_EQ(pool.Take(false), VoiceKind::None);
    pool.Give(VoiceKind::Plain);
    EXPECT_FALSE(pool.CanTake(true));
    EXPECT_TRUE(pool.CanTake(false));
}

TEST(Spatial, DisabledSourcesAreUntouchedAndMutedBeyondTheirMaximum) {
    ListenerParams listener;
    SourceParams source;
    source.position = {0, 0, 100};
    source.maxDistance = 50;
    source.mode = KAVRA3DMODE_DISABLE;
    SpatialResult plain = Spatialize(listener, source, true);
    EXPECT_EQ(plain.left, 1.0f);
    EXPECT_EQ(plain.dopplerRatio, 1.0);
    source.mode = KAVRA3DMODE_NORMAL;
    EXPECT_EQ(Spatialize(listener, source, true).left, 0.0f);
    // Without muting, attenuation stops growing at the maximum distance.
    EXPECT_FLOAT_EQ(Spatialize(listener, source, false).left, 1.0f / 50.0f);
}

TEST(Spatial, OutsideTheConeTheOutsideVolumeApplies) {
    ListenerParams listener;
    SourceParams source;
    source.position = {0, 0, 1};
    source.coneOrientation = {0, 0, 1};  // pointing away from the listener
    source.insideConeAngle = 90;
    source.outsideConeAngle = 180;
    source.coneOutsideVolume = -2000;  // -20 dB
    EXPECT_NEAR(Spatialize(listener, source, false).left, 0.1f, 1e-5);
    source.coneOrientation = {0, 0, -1};  // towards the listener
    EXPECT_NEAR(Spatialize(listener, source, false).left, 1.0f, 1e-5);
}

TEST(ReferenceSettings, ParseDevicesAndFaultsPerCard) {
    using reference::ParseSettings;
    auto s = ParseSettings("cards=2; voices=8,voices3d=4 card2.voices=0 card2.playback=0 hwmem=0",
                           "play_fail=3;card2.cursor_drift=-30,card1.emulated readback_wrong=pan");
    EXPECT_TRUE(s.problems.empty());
    EXPECT_EQ(s.cards, 2);
    EXPECT_EQ(s.card[0].config.voices, 8u);
    EXPECT_EQ(s.card[0].config.voices3D, 4u);
    EXPECT_EQ(s.card[1].config.voices, 0u);
    EXPECT_TRUE(s.card[0].playback);
    EXPECT_FALSE(s.card[1].playback);
    EXPECT_EQ(s.card[1].config.memoryBytes, 0u);
    EXPECT_EQ(s.card[0].faults.playFailAt, 3u);
    EXPECT_EQ(s.card[1].faults.playFailAt, 3u);
    EXPECT_EQ(s.card[0].faults.cursorDrift, 0);
    EXPECT_EQ(s.card[1].faults.cursorDrift, -30);
    EXPECT_TRUE(s.card[0].faults.emulated);
    EXPECT_FALSE(s.card[1].faults.emulated);
    EXPECT_EQ(s.card[0].faults.readbackWrong, std::uint32_t{reference::kReadbackPan});
}

TEST(ReferenceSettings, UnknownNamesAndBadValuesAreReportedAndIgnored) {
    for (const char* bad : {"cursor_stal", "play_fail=0", "play_fail", "emulated=1", "card9.emulated",
                            "cursor_drift=x", "readback_wrong=color"}) {
        auto s = reference::ParseSettings(nullptr, bad);
        EXPECT_EQ(s.problems.size(), 1u) << bad;
        EXPECT_FALSE(s.card[0].faults.emulated) << bad;
        EXPECT_FALSE(s.card[0].faults.playFailAt) << bad;
    }
    auto s = reference::ParseSettings("cards=9;voices=-1;type=7", nullptr);
    EXPECT_EQ(s.problems.size(), 3u);
    EXPECT_EQ(s.cards, 1);
    EXPECT_EQ(s.card[0].config.voices, 32u);
}

}  // namespace
