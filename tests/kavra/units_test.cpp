// The pure parts of the sound interface: mix kernels, the voice rules, the 3D
// model, the reference device's settings parser and the policy its faults make.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "kavra/core/mixkernel.h"
#include "kavra/core/policy.h"
#include "kavra/core/spatial.h"
#include "kavra/core/timeline.h"
#include "kavra/core/voices.h"
#include "kavra/reference/policy.h"
#include "kavra/reference/settings.h"
#include "sys/event.h"

namespace {

using namespace kavra;

// Gains are 1.0 left and 0.5 right, and 16-bit samples are scaled by 1/32768. A one-shot stops
// after its 5 frames even though 8 were asked for, returns 5, and leaves frame 5 onward untouched.
// The cursor is 32.32 fixed point, so 5 frames is 5 << 32.
TEST(MixKernel, ADeviceRateSourceIsCopiedExactlyWithItsGains) {
    std::vector<std::int16_t> samples = {1, -2, 32767, -32768, 100};
    // The view is data, frame count, channels, bits per sample.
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

// 8-bit samples are unsigned around 128: 0x80 gives 0, 0xFF gives 127/128, 0x00 gives -1. Two
// stereo frames looped for 4 output frames wrap twice, and the cursor ends back at 0.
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

// Read positions 0, 0.5, 1 and 1.5 give 0, halfway to 0.5 (0.25), 0.5, and then halfway from frame
// 1 back to looped frame 0 (0.25).
TEST(MixKernel, InterpolatesBetweenFramesAndAcrossTheLoop) {
    std::vector<std::int16_t> samples = {0, 16384};
    SourceView view{reinterpret_cast<const std::uint8_t*>(samples.data()), 2, 1, 16};
    SourceCursor cursor{0, kOne / 2, true};  // half speed
    std::vector<float> out(2 * 4, 0.0f);
    MixSource(view, cursor, 1.0f, 1.0f, out.data(), 4);
    const float expected[] = {0.0f, 0.25f, 0.5f, 0.25f};  // the last one halfway back to frame 0
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(out[2 * i], expected[i]);
}

// AdvanceSource must return the same count and leave the same cursor as MixSource over every rate,
// loop mode and length. It starts 1.5 frames in (3 << 31). 997 frames with 4999 requested run past
// the end at high rates.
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

// DeviceFrameAt maps microseconds to device frames, so one second is kMixRate frames; 20 µs falls
// short of a whole frame, and 21 µs reaches one. StepFor gives the per-frame step in kOne units,
// so the mix rate itself steps one frame at a time.
TEST(Timeline, DeviceFramesAndStepsFollowTheMixRate) {
    EXPECT_EQ(DeviceFrameAt(1000000), kMixRate);
    EXPECT_EQ(DeviceFrameAt(20), 0u);
    EXPECT_EQ(DeviceFrameAt(21), 1u);
    EXPECT_EQ(StepFor(kMixRate), kOne);
    EXPECT_EQ(StepFor(kMixRate / 2), kOne / 2);
}

TEST(VoiceRules, EachRulePicksItsVictimOrNone) {
    // Every holder has 3D data and maxDistance 50, so only distance, order, priority, looping and
    // voice kind differ.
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
    // Time: the oldest one-shot, 1, since 0 loops. Distance: the farthest past the maximum, 2 at
    // 90. A 3D intruder limited to 3D voices picks 3 at 70 over 1 at 60. Priority 50 ties 1 and 2
    // at 10 and takes the older one; at priority 10 no one is strictly lower. No rules mean no
    // victim.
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
    // Three voices, two of them 3D. A plain request takes a plain voice first and then falls back
    // to a 3D one, while a 3D request can use only 3D voices, so returning a plain voice does not
    // let a 3D request in.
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
    // With the listener at its defaults, a disabled source at distance 100 keeps full level and no
    // Doppler shift. In normal mode, the third argument true mutes it past its 50 maximum.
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
    // The source at z = 1 faces +z, so the listener at the origin lies 180° off its axis, outside
    // the cone. -2000 hundredths of a dB is 10^(-20/20) = 0.1. Facing -z puts the listener inside
    // the cone at full level.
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
    // The first string holds device settings and the second faults. Semicolons, commas and spaces
    // all separate entries. A bare name applies to every card, while cardN. applies to one card
    // counting from 1, so card2 is index 1 and card1.emulated touches only index 0. pan maps to
    // kReadbackPan.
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
    // Each bad fault entry, whether misspelled, given a zero or missing value, a value it does not
    // take, or aimed at a card that does not exist, yields exactly one problem and leaves the
    // faults at their defaults.
    for (const char* bad : {"cursor_stal", "play_fail=0", "play_fail", "emulated=1", "card9.emulated",
                            "cursor_drift=x", "readback_wrong=color"}) {
        auto s = reference::ParseSettings(nullptr, bad);
        EXPECT_EQ(s.problems.size(), 1u) << bad;
        EXPECT_FALSE(s.card[0].faults.emulated) << bad;
        EXPECT_FALSE(s.card[0].faults.playFailAt) << bad;
    }
    // All three entries are refused: cards stays 1 and voices keeps its default 32, as checked at
    // the end.
    auto s = reference::ParseSettings("cards=9;voices=-1;type=7", nullptr);
    EXPECT_EQ(s.problems.size(), 3u);
    EXPECT_EQ(s.cards, 1);
    // A number beyond the cards there can be says so; anything else is not understood.
    EXPECT_EQ(reference::ParseSettings("cards=999999", nullptr).problems,
              std::vector<std::string>{"device setting 'cards=999999' is out of range (0 to 8)"});
    EXPECT_EQ(reference::ParseSettings("cards=two", nullptr).problems,
              std::vector<std::string>{"device setting 'cards=two' is not understood"});
    EXPECT_EQ(s.card[0].config.voices, 32u);
}

// Every answer a policy gives at fixed questions, as numbers: two policies that
// give the same list make the card engine behave the same.
std::vector<double> Answers(const CardPolicy& p) {
    std::vector<double> a;
    // A reason string means refused, recorded as 1, and null as 0.
    auto refused = [&](const char* reason) { a.push_back(reason != nullptr ? 1 : 0); };
    // Counts 0 to 3 reach the limits set by faults such as create_limit=2, duplicate_limit=1 and
    // play_fail=3.
    for (std::uint32_t n : {0u, 1u, 2u, 3u}) {
        refused(p.Admit(Call::Create, n));
        refused(p.Admit(Call::Duplicate, n));
        refused(p.Admit(Call::Play, n));
    }
    refused(p.Admit(Call::PlayWhilePlaying, 0));
    refused(p.AdmitControl(Control::Volume, -600));
    refused(p.AdmitControl(Control::Pan, 0));
    refused(p.AdmitPrimaryFormat(MakePcmFormat(2, 22050, 16)));
    for (Control c : {Control::Volume, Control::Pan, Control::Frequency}) a.push_back(double(p.ReadBack(c, -1000)));
    std::uint32_t reads = 0;
    // The same reads counter is handed to each primary read-back, so an answer that depends on
    // earlier reads shows up in the list.
    for (int i = 0; i < 3; ++i) a.push_back(double(p.PrimaryReadBack(Control::Volume, -1000, reads)));
    a.push_back(double(p.PrimaryReadBack(Control::Pan, 500, reads)));
    SourceParams source;
    // Cone angles and outside volume start at their extremes, so a policy that limits them when
    // read back has something to change.
    source.insideConeAngle = source.outsideConeAngle = 360;
    source.coneOutsideVolume = -10000;
    p.SourceAsRead(source);
    a.insert(a.end(), {source.position.x, source.velocity.x, source.coneOrientation.x, double(source.insideConeAngle),
                       double(source.outsideConeAngle), double(source.coneOutsideVolume)});
    ListenerParams listener;
    p.ListenerAsRead(listener);
    a.insert(a.end(), {listener.position.x, listener.velocity.x, listener.dopplerFactor, listener.rolloffFactor});
    a.push_back(p.PrimaryFormatReported(MakePcmFormat(2, 44100, 16)).nChannels);
    a.push_back(p.CaptureFormatMisreported());
    a.push_back(p.CaptureBufferBytesReported(4000));
    a.push_back(p.ChecksOrientation());
    a.push_back(p.RateFactor());
    // A playing buffer whose cursor is stalled at 100, and a one-shot that ended without being
    // stopped, give the cursor and status answers different inputs.
    BufferCore playing;
    playing.playing = true;
    playing.stalledCursor = 100;
    BufferCore ended;
    ended.endedUnstopped = true;
    a.push_back(p.PlayCursorFor(playing, 400));
    a.push_back(p.WriteCursorFor(400, 40, 1000));
    DWORD play = 400, write = 440;
    p.CursorsReported(playing, &play, &write);
    a.insert(a.end(), {double(play), double(write)});
    a.push_back(double(p.PositionFrameFor(100)));
    a.push_back(p.StatusFor(playing, true, KAVRABSTATUS_PLAYING));
    a.push_back(p.StatusFor(ended, false, 0));
    a.insert(a.end(), {double(p.HardwareVoicesRefused()), double(p.FakesHardwareVoices()),
                       double(p.PlacesInSoftware(0)), double(p.TerminationDelayMs()),
                       double(p.ReleaseBreaksSharers()), p.HardwareGain()});
    std::vector<VoiceHolder> holders(3);
    // Holders are given rising start orders so a policy that picks a victim by age has something
    // to choose from.
    for (std::size_t i = 0; i < holders.size(); ++i) holders[i].startOrder = i;
    a.push_back(p.VictimFor(holders, 0));
    a.insert(a.end(), {double(p.PrimaryStartReadsAtZero()), double(p.PrimaryStopKeepsCursor()),
                       double(p.PrimaryLostOnPlay())});
    std::vector<std::shared_ptr<sys::Event>> events;
    for (int i = 0; i < 4; ++i) events.push_back(sys::Event::Create(sys::Event::ResetMode::Auto));
    // Three positions and a stop event; after ArrangeNotifications each remaining offset and the
    // index of its event are recorded, so reordering, dropping or reassigning shows in the list.
    NotifyPositions positions = {{0, events[0]}, {10, events[1]}, {20, events[2]}};
    NotifyEvents stop = {events[3]};
    p.ArrangeNotifications(positions, stop);
    for (const auto& [offset, event] : positions) {
        a.push_back(offset);
        a.push_back(double(std::find(events.begin(), events.end(), event) - events.begin()));
    }
    a.push_back(double(stop.size()));
    CaptureRun run;
    run.capturing = true;
    run.startUnit = 5;
    run.reached = 3;
    run.units = 100;
    run.rate = 50;  // a window of one unit
    a.push_back(double(p.CaptureReadUnit(run, 8)));
    a.push_back(p.CaptureCursorLeads());
    a.push_back(p.CaptureStatusFor(KAVRACBSTATUS_CAPTURING));
    return a;
}

TEST(CardPolicy, TheHealthyDeviceIsTheReferenceCardWithoutFaults) {
    const std::vector<double> healthy = Answers(*HealthyPolicy());
    // A fault policy built from default Faults must answer every question exactly as the healthy
    // policy does.
    EXPECT_EQ(Answers(reference::FaultPolicy(reference::Faults{})), healthy);
    // A few of the healthy answers spelled out.
    const CardPolicy& p = *HealthyPolicy();
    EXPECT_EQ(p.Admit(Call::Play, 1), nullptr);
    // Play cursor 990 plus a 40-byte lead wraps in a 1000-byte buffer: 1030 - 1000 = 30.
    EXPECT_EQ(p.WriteCursorFor(990, 40, 1000), 30u);
    EXPECT_EQ(p.RateFactor(), 1.0);
    // With no holders the policy hands back the index it was given.
    EXPECT_EQ(p.VictimFor({}, 2), 2);
    EXPECT_EQ(p.CaptureStatusFor(KAVRACBSTATUS_CAPTURING), DWORD{KAVRACBSTATUS_CAPTURING});
}

// Each fault the engine meets through the policy changes some answer.
class FaultPolicyAnswers : public testing::TestWithParam<const char*> {};

TEST_P(FaultPolicyAnswers, DifferFromTheHealthyDevice) {
    // Each parameter is a fault string that must parse without problems; its answers must then
    // differ from the healthy ones somewhere.
    const reference::Settings s = reference::ParseSettings(nullptr, GetParam());
    ASSERT_TRUE(s.problems.empty());
    EXPECT_NE(Answers(reference::FaultPolicy(s.card[0].faults)), Answers(*HealthyPolicy()));
}

// Each fault listed here must change at least one answer in Answers; a fault that changes none
// fails this test.
INSTANTIATE_TEST_SUITE_P(
    Faults, FaultPolicyAnswers,
    testing::Values("create_limit=2", "play_fail=3", "duplicate_limit=1", "cursor_drift=-30", "hw_level_offset=-6",
                    "terminate_late=200", "primary_cursor_late=2", "primary_rate_refused=22050",
                    "primary_readback_off=volume:7", "readback_wrong=frequency", "vector_skewed=cone_orientation",
                    "cone_angle_limit=90", "cone_volume_limit=-600", "cursor_stall", "cursors_zero", "write_behind",
                    "position_rounded", "primary_cursor_kept", "hw_create_fails", "caps_free_never_drops",
                    "play_while_playing_fails", "oneshot_keeps_playing", "primary_lost_on_play", "secondary_lost",
                    "release_breaks_copies", "notify_out_of_order", "notify_missing", "notify_stop_missing",
                    "no_terminate", "terminate_wrong", "defer_in_software", "orientation_unchecked",
                    "primary_format_wrong", "capture_cursor_stall", "capture_cursor_backwards",
                    "capture_never_capturing", "capture_caps_wrong", "capture_format_wrong"));

}  // namespace
