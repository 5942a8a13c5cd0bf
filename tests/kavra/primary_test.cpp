// The primary buffer: format rules by cooperative level, sharing, write-primary play.
#include <cstring>

#include "kavra/core/timeline.h"
#include "kavra/reference/backend.h"
#include "support.h"

namespace {

using kt::Pcm;
using kt::Ref;

// Starts zeroed, and the check is EXPECT rather than ASSERT, so a failed GetFormat gives an
// all-zero format and the test goes on.
tWAVEFORMATEX FormatOf(IKavraBuffer* buffer) {
    tWAVEFORMATEX f{};
    EXPECT_EQ(buffer->GetFormat(&f, sizeof f, nullptr), KAVRA_OK);
    return f;
}

// At the normal level SetFormat is refused and the format stays byte-identical. At each higher
// level all 28 formats (7 rates × 2 channel counts × 2 depths) must be taken and read back
// unchanged.
TEST(PrimaryFormat, NeedsThePriorityLevelAndReadsBackEveryTableFormat) {
    auto kavra = kt::Open(KAVRASCL_NORMAL);
    auto primary = kt::Primary(kavra.get());
    tWAVEFORMATEX original = FormatOf(primary.get());
    tWAVEFORMATEX wanted = Pcm(1, 8000, 8);
    EXPECT_EQ(primary->SetFormat(&wanted), KAVRAERR_PRIOLEVELNEEDED);
    tWAVEFORMATEX unchanged = FormatOf(primary.get());
    EXPECT_EQ(std::memcmp(&unchanged, &original, sizeof original), 0);

    for (DWORD level : {KAVRASCL_PRIORITY, KAVRASCL_EXCLUSIVE, KAVRASCL_WRITEPRIMARY}) {
        ASSERT_EQ(kavra->SetCooperativeLevel(nullptr, level), KAVRA_OK);
        for (DWORD rate : {8000u, 11025u, 22050u, 44100u, 16000u, 32000u, 48000u}) {
            for (WORD channels : {1, 2}) {
                for (WORD bits : {8, 16}) {
                    tWAVEFORMATEX f = Pcm(channels, rate, bits);
                    ASSERT_EQ(primary->SetFormat(&f), KAVRA_OK);
                    tWAVEFORMATEX back = FormatOf(primary.get());
                    EXPECT_EQ(std::memcmp(&back, &f, sizeof f), 0) << rate << " " << channels << " " << bits;
                    KAVRABCAPS caps{};
                    caps.dwSize = sizeof caps;
                    ASSERT_EQ(primary->GetCaps(&caps), KAVRA_OK);
                    // The buffer holds a whole number of blocks in every format.
                    EXPECT_EQ(caps.dwBufferBytes % f.nBlockAlign, 0u);
                    EXPECT_TRUE(caps.dwFlags & KAVRABCAPS_PRIMARYBUFFER);
                }
            }
        }
    }
}

// A format, volume and pan set through one object are read back through the other, so both see the
// same state.
TEST(PrimaryBuffer, SeveralObjectsShareOnePrimaryBuffer) {
    auto kavra = kt::Open(KAVRASCL_PRIORITY);
    const DWORD controls = KAVRABCAPS_CTRLVOLUME | KAVRABCAPS_CTRLPAN;
    auto one = kt::Primary(kavra.get(), controls);
    auto two = kt::Primary(kavra.get(), controls);
    tWAVEFORMATEX f = Pcm(2, 32000, 8);
    ASSERT_EQ(one->SetFormat(&f), KAVRA_OK);
    tWAVEFORMATEX back = FormatOf(two.get());
    EXPECT_EQ(std::memcmp(&back, &f, sizeof f), 0);
    ASSERT_EQ(one->SetVolume(-1234), KAVRA_OK);
    ASSERT_EQ(two->SetPan(4321), KAVRA_OK);
    LONG volume = 0, pan = 0;
    ASSERT_EQ(two->GetVolume(&volume), KAVRA_OK);
    ASSERT_EQ(one->GetPan(&pan), KAVRA_OK);
    EXPECT_EQ(volume, -1234);
    EXPECT_EQ(pan, 4321);
}

TEST(PrimaryBuffer, OnlyWritePrimaryLocksItAndStopResetsItsCursor) {
    auto kavra = kt::Open(KAVRASCL_PRIORITY);
    auto primary = kt::Primary(kavra.get());
    void* p = nullptr;
    DWORD n = 0;
    // At the priority level even a lock of the whole buffer is refused.
    EXPECT_EQ(primary->Lock(0, 0, &p, &n, nullptr, nullptr, KAVRABLOCK_ENTIREBUFFER), KAVRAERR_PRIOLEVELNEEDED);
    ASSERT_EQ(kavra->SetCooperativeLevel(nullptr, KAVRASCL_WRITEPRIMARY), KAVRA_OK);
    ASSERT_EQ(primary->Lock(0, 0, &p, &n, nullptr, nullptr, KAVRABLOCK_ENTIREBUFFER), KAVRA_OK);
    ASSERT_EQ(primary->Unlock(p, n, nullptr, 0), KAVRA_OK);
    // Play without the looping flag is refused for the primary buffer.
    EXPECT_EQ(primary->Play(0, 0, 0), KAVRAERR_INVALIDPARAM);  // the primary buffer always loops
    ASSERT_EQ(primary->Play(0, 0, KAVRABPLAY_LOOPING), KAVRA_OK);
    kt::Wait(60);
    EXPECT_EQ(kt::Status(primary.get()), DWORD{KAVRABSTATUS_PLAYING | KAVRABSTATUS_LOOPING});
    EXPECT_NE(kt::PlayCursor(primary.get()), 0u);
    ASSERT_EQ(primary->Stop(), KAVRA_OK);
    kt::Wait(30);
    // After Stop the cursor goes back to 0, unlike a secondary buffer, which keeps its position.
    EXPECT_EQ(kt::PlayCursor(primary.get()), 0u);
    EXPECT_EQ(kt::Status(primary.get()), 0u);
}

TEST(PrimaryBuffer, AtWritePrimaryTheCardPlaysTheApplicationsRing) {
    auto kavra = kt::Open(KAVRASCL_WRITEPRIMARY);
    auto primary = kt::Primary(kavra.get());
    tWAVEFORMATEX f = Pcm(2, kavra::kMixRate, 16);
    ASSERT_EQ(primary->SetFormat(&f), KAVRA_OK);
    // 8192 / 32768 = 0.25, the value each output sample must hold.
    kt::Fill16(primary.get(), std::vector<std::int16_t>(kavra::kMixRate, 8192), 2);
    // A secondary buffer of the same card is not heard meanwhile.
    auto other = kt::Secondary(kavra.get(), 0, Pcm(2, 22050, 16), 88200);
    kt::Fill16(other.get(), std::vector<std::int16_t>(22050, -30000), 2);
    ASSERT_EQ(other->Play(0, 0, KAVRABPLAY_LOOPING), KAVRA_OK);
    auto card = kavra::reference::CardAt(0);
    ASSERT_EQ(primary->Play(0, 0, KAVRABPLAY_LOOPING), KAVRA_OK);
    std::uint64_t start = card->OutputEnd();
    kt::Wait(100);
    std::uint64_t end = card->OutputEnd();
    // 100 ms must give over 1000 frames of output to check.
    ASSERT_GT(end, start + 1000);
    std::vector<float> out(2 * (end - start));
    card->ReadOutput(start, static_cast<std::uint32_t>(end - start), out.data());
    // Each sample of both channels must be exactly 0.25, so the secondary buffer added nothing.
    for (std::size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], 0.25f) << "sample " << i << " of " << out.size();
}

TEST(PrimaryBuffer, TheListenerSurvivesFormatChanges) {
    auto kavra = kt::Open(KAVRASCL_WRITEPRIMARY);
    auto primary = kt::Primary(kavra.get(), KAVRABCAPS_CTRL3D);
    auto listener = kt::Query<IKavra3DListener>(primary.get(), IID_IKavra3DListener);
    KAVRA3DLISTENER set{};
    set.dwSize = sizeof set;
    set.vPosition = {1.5f, -2, 3};
    set.vVelocity = {0.25f, 0, -1};
    set.vOrientFront = {0, 0, 1};
    set.vOrientTop = {0, 1, 0};
    set.flDistanceFactor = 2;
    set.flRolloffFactor = 3;
    set.flDopplerFactor = 4;
    // The parameters are applied at once, then two format changes follow before they are read back
    // byte for byte.
    ASSERT_EQ(listener->SetAllParameters(&set, KAVRA3D_IMMEDIATE), KAVRA_OK);
    for (WORD bits : {8, 16}) {
        tWAVEFORMATEX f = Pcm(2, 11025, bits);
        ASSERT_EQ(primary->SetFormat(&f), KAVRA_OK);
    }
    KAVRA3DLISTENER back{};
    back.dwSize = sizeof back;
    ASSERT_EQ(listener->GetAllParameters(&back), KAVRA_OK);
    EXPECT_EQ(std::memcmp(&set, &back, sizeof set), 0);
}

}  // namespace
