// Hardware voices: counted, taken and returned; deferred placement; the terminate-by rules.
#include <vector>

#include "support.h"

namespace {

using kt::Pcm;
using kt::Ref;

// Keeps only the two location bits of a buffer status, so a check can ignore the playing, looping
// and terminated bits.
constexpr DWORD kHardwareOrSoftware = KAVRABSTATUS_LOCHARDWARE | KAVRABSTATUS_LOCSOFTWARE;

// With voices=6 of which voices3d=2, there are four plain voices and two 3D voices, and a plain
// hardware buffer uses a plain voice before it touches a 3D one.
TEST(Voices, HardwareBuffersTakePlainVoicesFirstThenThreeDOnesAndGiveThemBack) {
    kt::Reference reference("voices=6;voices3d=2", nullptr);
    auto kavra = kt::Open();
    tWAVEFORMATEX f = Pcm(1, 22050, 16);
    std::vector<Ref<IKavraBuffer>> buffers;
    for (DWORD i = 0; i < 6; ++i) {
        buffers.push_back(kt::Secondary(kavra.get(), KAVRABCAPS_LOCHARDWARE, f, 4410));
        KAVRACAPS caps = kt::Caps(kavra.get());
        EXPECT_EQ(caps.dwFreeHwMixingAllBuffers, 5 - i);
        EXPECT_EQ(caps.dwFreeHwMixingStreamingBuffers, 5 - i);
        // Buffers i = 0..3 use the four plain voices and leave both 3D voices free. Buffer i = 4
        // takes a 3D voice, leaving 1 = 5 - 4, and buffer i = 5 leaves 0.
        EXPECT_EQ(caps.dwFreeHw3DAllBuffers, i < 4 ? 2u : 5 - i);
    }
    Ref<IKavraBuffer> extra;
    // A seventh hardware buffer finds no voice: creation fails with KAVRAERR_ALLOCATED and leaves
    // the out reference null.
    EXPECT_EQ(kt::TrySecondary(kavra.get(), KAVRABCAPS_LOCHARDWARE, f, 4410, extra), KAVRAERR_ALLOCATED);
    EXPECT_EQ(extra, nullptr);
    // Dropping the last reference destroys that buffer, and its voice counts as free again at
    // once.
    buffers.pop_back();
    EXPECT_EQ(kt::Caps(kavra.get()).dwFreeHwMixingAllBuffers, 1u);
}

TEST(Voices, ThreeDBuffersNeedThreeDVoicesUnlessNotVirtualized) {
    kt::Reference reference("voices=3;voices3d=1", nullptr);
    auto kavra = kt::Open();
    tWAVEFORMATEX f = Pcm(1, 22050, 16);
    const DWORD hw3d = KAVRABCAPS_LOCHARDWARE | KAVRABCAPS_CTRL3D;
    // A hardware 3D buffer needs a 3D voice, so this buffer takes the only one.
    auto first = kt::Secondary(kavra.get(), hw3d, f, 4410);
    EXPECT_EQ(kt::Caps(kavra.get()).dwFreeHw3DAllBuffers, 0u);
    Ref<IKavraBuffer> second;
    EXPECT_EQ(kt::TrySecondary(kavra.get(), hw3d, f, 4410, second), KAVRAERR_ALLOCATED);
    // The no-virtualization algorithm pans plainly and so runs on a plain voice.
    second = kt::Secondary(kavra.get(), hw3d, f, 4410, KAVRA3DALG_NO_VIRTUALIZATION);
    // Three voices, less the 3D voice the first buffer holds and the plain voice the second buffer
    // took, leaves 1.
    EXPECT_EQ(kt::Caps(kavra.get()).dwFreeHwMixingAllBuffers, 1u);
}

TEST(Voices, StaticHardwareBuffersUseHardwareMemory) {
    kt::Reference reference("hwmem=10000", nullptr);
    auto kavra = kt::Open();
    tWAVEFORMATEX f = Pcm(1, 8000, 8);
    // 6000 bytes round up to 94 granules of 64 bytes, which is 6016 bytes, so 3984 of the 10000
    // stay free.
    auto first = kt::Secondary(kavra.get(), KAVRABCAPS_LOCHARDWARE | KAVRABCAPS_STATIC, f, 6000);
    KAVRACAPS caps = kt::Caps(kavra.get());
    EXPECT_EQ(caps.dwFreeHwMemBytes, 10000u - 6016u);  // whole 64-byte granules
    // Free memory changes only by whole granules, so its remainder modulo 64 stays that of the
    // starting size.
    EXPECT_EQ(caps.dwFreeHwMemBytes % 64, 10000u % 64);
    Ref<IKavraBuffer> second;
    // A second 6016-byte static buffer does not fit in the 3984 bytes left.
    EXPECT_EQ(kt::TrySecondary(kavra.get(), KAVRABCAPS_LOCHARDWARE | KAVRABCAPS_STATIC, f, 6000, second),
              KAVRAERR_OUTOFMEMORY);
    // Streaming buffers play from system memory; without a location a static one goes to software.
    auto streaming = kt::Secondary(kavra.get(), KAVRABCAPS_LOCHARDWARE, f, 6000);
    // Creation adds the location it chose to the buffer's caps flags.
    auto placed = kt::Secondary(kavra.get(), KAVRABCAPS_STATIC, f, 6000);
    KAVRABCAPS placedCaps{};
    placedCaps.dwSize = sizeof placedCaps;
    ASSERT_EQ(placed->GetCaps(&placedCaps), KAVRA_OK);
    EXPECT_EQ(placedCaps.dwFlags, DWORD{KAVRABCAPS_STATIC | KAVRABCAPS_LOCSOFTWARE});
    first.reset();
    // All 10000 bytes return while the streaming and software buffers still live, so neither of
    // them used hardware memory.
    EXPECT_EQ(kt::Caps(kavra.get()).dwFreeHwMemBytes, 10000u);
}

TEST(Voices, ADeferredBufferIsPlacedWhenItPlaysAndGivesItsVoiceBackWhenItStops) {
    kt::Reference reference("voices=1;voices3d=0", nullptr);
    auto kavra = kt::Open();
    tWAVEFORMATEX f = Pcm(2, 44100, 16);
    // One second of sound: the byte count equals nAvgBytesPerSec.
    auto deferred = kt::Secondary(kavra.get(), KAVRABCAPS_LOCDEFER, f, f.nAvgBytesPerSec);
    // Before it first plays, a deferred buffer has no location and reports a status of 0.
    EXPECT_EQ(kt::Status(deferred.get()), 0u);
    KAVRABCAPS bcaps{};
    bcaps.dwSize = sizeof bcaps;
    ASSERT_EQ(deferred->GetCaps(&bcaps), KAVRA_OK);
    EXPECT_EQ(bcaps.dwFlags, DWORD{KAVRABCAPS_LOCDEFER});

    // Play picks the location; here it takes the single voice.
    ASSERT_EQ(deferred->Play(0, 0, KAVRABPLAY_LOOPING), KAVRA_OK);
    EXPECT_EQ(kt::Status(deferred.get()) & kHardwareOrSoftware, DWORD{KAVRABSTATUS_LOCHARDWARE});
    EXPECT_EQ(kt::Caps(kavra.get()).dwFreeHwMixingAllBuffers, 0u);
    // A second deferred buffer finds no voice: software, or refused when it must be hardware.
    auto other = kt::Secondary(kavra.get(), KAVRABCAPS_LOCDEFER, f, f.nAvgBytesPerSec);
    // KAVRABPLAY_LOCHARDWARE forbids falling back to software. The refused Play leaves the buffer
    // unplaced and not playing.
    EXPECT_EQ(other->Play(0, 0, KAVRABPLAY_LOCHARDWARE), KAVRAERR_ALLOCATED);
    EXPECT_EQ(kt::Status(other.get()), 0u);
    // With no location flag, Play falls back to software when no voice is free.
    ASSERT_EQ(other->Play(0, 0, 0), KAVRA_OK);
    EXPECT_EQ(kt::Status(other.get()) & kHardwareOrSoftware, DWORD{KAVRABSTATUS_LOCSOFTWARE});
    ASSERT_EQ(deferred->Stop(), KAVRA_OK);
    // Stop clears the location together with the playing bit.
    EXPECT_EQ(kt::Status(deferred.get()), 0u);
    EXPECT_EQ(kt::Caps(kavra.get()).dwFreeHwMixingAllBuffers, 1u);
    // KAVRABPLAY_LOCSOFTWARE places the buffer in software even though a voice is free again.
    ASSERT_EQ(deferred->Play(0, 0, KAVRABPLAY_LOCSOFTWARE), KAVRA_OK);
    EXPECT_EQ(kt::Status(deferred.get()) & kHardwareOrSoftware, DWORD{KAVRABSTATUS_LOCSOFTWARE});
}

// Four voices filled by deferred buffers, then an intruder with a terminate-by
// rule: the rule's victim stops with the terminated bit, the others play on.
struct RuleCase {
    // Used as the suffix of the test name.
    const char* name;
    // The KAVRABPLAY_TERMINATEBY_* flag the case passes to every Play.
    DWORD rule;
    // Index, among buffers 0..3, of the one the rule must stop.
    int victim;
};

class TerminateBy : public testing::TestWithParam<RuleCase> {};

TEST_P(TerminateBy, TheRuleTakesTheVoiceOfTheBufferItDesignates) {
    const RuleCase& rule = GetParam();
    kt::Reference reference("voices=4;voices3d=4", nullptr);
    auto kavra = kt::Open(KAVRASCL_PRIORITY);
    auto primary = kt::Primary(kavra.get(), KAVRABCAPS_CTRL3D);
    // This listener's CommitDeferredSettings applies the deferred 3D settings of all the buffers
    // at once.
    auto listener = kt::Query<IKavra3DListener>(primary.get(), IID_IKavra3DListener);
    tWAVEFORMATEX f = Pcm(1, 22050, 16);
    const DWORD flags = KAVRABCAPS_LOCDEFER | KAVRABCAPS_CTRL3D;
    std::vector<Ref<IKavraBuffer>> buffers;
    // Buffers 0..3 fill the four voices, and buffer 4 is the intruder.
    for (int i = 0; i < 5; ++i) {
        // Five seconds, so a one-shot is still playing when the intruder comes.
        buffers.push_back(kt::Secondary(kavra.get(), flags, f, 5 * f.nAvgBytesPerSec));
        auto source = kt::Query<IKavra3DBuffer>(buffers.back().get(), IID_IKavra3DBuffer);
        // Buffer 2 alone lies beyond its maximum distance; buffer 3 is the farthest inside it.
        float far = i == 2 ? 100.0f : (i == 3 ? 80.0f : 10.0f);
        ASSERT_EQ(source->SetPosition(far, 0, 0, KAVRA3D_DEFERRED), KAVRA_OK);
        // With a maximum distance of 90, buffer 2 at 100 is beyond it, and buffer 3 at 80 is the
        // farthest inside it.
        ASSERT_EQ(source->SetMaxDistance(90, KAVRA3D_DEFERRED), KAVRA_OK);
    }
    ASSERT_EQ(listener->CommitDeferredSettings(), KAVRA_OK);
    // Buffer 1 is the only one-shot; buffer 0 has the lowest priority.
    const DWORD priorities[] = {30, 50, 60, 40};
    for (int i = 0; i < 4; ++i) {
        // Only the time case makes buffer 1 a one-shot. In every other case all four buffers loop,
        // so only the case's own rule can pick a victim.
        DWORD loop = rule.rule == KAVRABPLAY_TERMINATEBY_TIME && i == 1 ? 0 : KAVRABPLAY_LOOPING;
        ASSERT_EQ(buffers[i]->Play(0, priorities[i], loop | rule.rule), KAVRA_OK);
    }
    EXPECT_EQ(kt::Caps(kavra.get()).dwFreeHwMixingAllBuffers, 0u);
    // The intruder demands hardware, so this Play succeeds only by taking a victim's voice.
    ASSERT_EQ(buffers[4]->Play(0, 70, KAVRABPLAY_LOOPING | KAVRABPLAY_LOCHARDWARE | rule.rule), KAVRA_OK);
    EXPECT_EQ(kt::Status(buffers[4].get()) & (KAVRABSTATUS_PLAYING | kHardwareOrSoftware),
              DWORD{KAVRABSTATUS_PLAYING | KAVRABSTATUS_LOCHARDWARE});
    for (int i = 0; i < 4; ++i) {
        DWORD status = kt::Status(buffers[i].get());
        if (i == rule.victim) {
            // The victim's status is exactly the terminated bit: it is not playing and has no
            // location.
            EXPECT_EQ(status, DWORD{KAVRABSTATUS_TERMINATED}) << "victim " << i;
        } else {
            EXPECT_TRUE(status & KAVRABSTATUS_PLAYING) << "buffer " << i;
            EXPECT_FALSE(status & KAVRABSTATUS_TERMINATED) << "buffer " << i;
        }
    }
    // Playing the victim again clears the terminated bit; now no rule finds a victim.
    ASSERT_EQ(buffers[rule.victim]->Play(0, 0, KAVRABPLAY_LOCSOFTWARE | KAVRABPLAY_LOOPING), KAVRA_OK);
    EXPECT_FALSE(kt::Status(buffers[rule.victim].get()) & KAVRABSTATUS_TERMINATED);
}

INSTANTIATE_TEST_SUITE_P(Rules, TerminateBy,
                         testing::Values(RuleCase{"Time", KAVRABPLAY_TERMINATEBY_TIME, 1},
                                         RuleCase{"Distance", KAVRABPLAY_TERMINATEBY_DISTANCE, 2},
                                         RuleCase{"Priority", KAVRABPLAY_TERMINATEBY_PRIORITY, 0}),
                         [](const testing::TestParamInfo<RuleCase>& info) { return info.param.name; });

TEST(Voices, WithoutAVictimTheIntruderIsRefusedOrPlaysInSoftware) {
    kt::Reference reference("voices=2;voices3d=0", nullptr);
    auto kavra = kt::Open();
    tWAVEFORMATEX f = Pcm(1, 22050, 16);
    std::vector<Ref<IKavraBuffer>> buffers;
    // 44100 bytes is one second of mono 16-bit sound at 22050 Hz.
    for (int i = 0; i < 4; ++i) buffers.push_back(kt::Secondary(kavra.get(), KAVRABCAPS_LOCDEFER, f, 44100));
    // Both voices go to looping buffers of priority 10.
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(buffers[i]->Play(0, 10, KAVRABPLAY_LOOPING), KAVRA_OK);
    }
    // Every holder loops (no time victim) and none has a lower priority than 5.
    const DWORD rules = KAVRABPLAY_TERMINATEBY_TIME | KAVRABPLAY_TERMINATEBY_PRIORITY;
    // Neither rule finds a victim, so a hardware-only Play is refused.
    EXPECT_EQ(buffers[2]->Play(0, 5, KAVRABPLAY_LOCHARDWARE | rules), KAVRAERR_ALLOCATED);
    // The same request without a location flag plays in software instead.
    ASSERT_EQ(buffers[3]->Play(0, 5, rules), KAVRA_OK);
    EXPECT_EQ(kt::Status(buffers[3].get()) & kHardwareOrSoftware, DWORD{KAVRABSTATUS_LOCSOFTWARE});
    EXPECT_TRUE(kt::Status(buffers[0].get()) & KAVRABSTATUS_PLAYING);
    EXPECT_TRUE(kt::Status(buffers[1].get()) & KAVRABSTATUS_PLAYING);
}

}  // namespace
