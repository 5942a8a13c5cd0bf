// Buffers on the reference device: caps, rings and locks, controls, status, duplicates.
#include <cstring>

#include "support.h"

namespace {

using kt::Pcm;
using kt::Ref;

// Volume, pan and frequency: the controls that the Controls test sets and reads back.
constexpr DWORD kControls = KAVRABCAPS_CTRLVOLUME | KAVRABCAPS_CTRLPAN | KAVRABCAPS_CTRLFREQUENCY;

TEST(DeviceCaps, AHealthyCardIsCertifiedWithAllFormatsAndItsVoicePool) {
    auto kavra = kt::Open();
    KAVRACAPS caps = kt::Caps(kavra.get());
    const DWORD formats = KAVRACAPS_PRIMARYMONO | KAVRACAPS_PRIMARYSTEREO | KAVRACAPS_PRIMARY8BIT |
                          KAVRACAPS_PRIMARY16BIT | KAVRACAPS_SECONDARYMONO | KAVRACAPS_SECONDARYSTEREO |
                          KAVRACAPS_SECONDARY8BIT | KAVRACAPS_SECONDARY16BIT | KAVRACAPS_CONTINUOUSRATE;
    EXPECT_EQ(caps.dwFlags & formats, formats);
    EXPECT_TRUE(caps.dwFlags & KAVRACAPS_CERTIFIED);
    EXPECT_FALSE(caps.dwFlags & KAVRACAPS_EMULDRIVER);
    // Frequency can be set from 100 to 100000 Hz, the same limits that Controls uses.
    EXPECT_EQ(caps.dwMinSecondarySampleRate, 100u);
    EXPECT_EQ(caps.dwMaxSecondarySampleRate, 100000u);
    EXPECT_EQ(caps.dwMaxHwMixingAllBuffers, 32u);
    EXPECT_EQ(caps.dwFreeHwMixingStaticBuffers, 32u);
    EXPECT_EQ(caps.dwFreeHwMixingStreamingBuffers, 32u);
    EXPECT_EQ(caps.dwMaxHw3DAllBuffers, 16u);
    EXPECT_EQ(caps.dwFreeHw3DAllBuffers, 16u);
    // 8 << 20 is 8388608 bytes, and on a fresh device all of it is free.
    EXPECT_EQ(caps.dwTotalHwMemBytes, 8u << 20);
    EXPECT_EQ(caps.dwFreeHwMemBytes, caps.dwTotalHwMemBytes);
    EXPECT_LE(caps.dwMaxContigFreeHwMemBytes, caps.dwFreeHwMemBytes);
}

// Locks on a 1000-byte ring (8-bit mono, so bytes are frames).
TEST(Lock, RegionsWrapAtTheEndOfTheRing) {
    auto kavra = kt::Open();
    tWAVEFORMATEX f = Pcm(1, 8000, 8);
    auto buffer = kt::Secondary(kavra.get(), 0, f, 1000);
    void* base = nullptr;
    DWORD all = 0;
    // With KAVRABLOCK_ENTIREBUFFER the 0 byte count and offset are ignored and the whole ring
    // comes back. base is the ring start that every offset below is measured from.
    ASSERT_EQ(buffer->Lock(0, 0, &base, &all, nullptr, nullptr, KAVRABLOCK_ENTIREBUFFER), KAVRA_OK);
    EXPECT_EQ(all, 1000u);
    ASSERT_EQ(buffer->Unlock(base, all, nullptr, 0), KAVRA_OK);
    // On a stopped buffer this moves both cursors (see the Position test), which places the write
    // cursor at 600 for the FROMWRITECURSOR case.
    ASSERT_EQ(buffer->SetCurrentPosition(600), KAVRA_OK);

    // offset1 is where the first region must start relative to base, and bytes1 and bytes2 are the
    // region sizes expected.
    struct Case {
        DWORD offset, bytes, flags;
        bool second;  // a second region is asked for
        DWORD offset1, bytes1, bytes2;
    };
    // Two traces. With offset 900 and 300 bytes, the span 900 to 999 gives 100 bytes and the other
    // 200 wrap to base. With KAVRABLOCK_FROMWRITECURSOR the offset 0 is ignored: the lock starts
    // at 600, gives 400 bytes to the end and wraps the other 100.
    const Case cases[] = {
        {0, 1000, 0, true, 0, 1000, 0},     {900, 300, 0, true, 900, 100, 200},
        {999, 1, 0, true, 999, 1, 0},       {5, 0, KAVRABLOCK_ENTIREBUFFER, true, 0, 1000, 0},
        {900, 300, 0, false, 900, 100, 0},  // no second region: the lock stops at the end
        {0, 500, KAVRABLOCK_FROMWRITECURSOR, true, 600, 400, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset << " bytes " << c.bytes << " flags " << c.flags);
        void *p1 = nullptr, *p2 = nullptr;
        DWORD b1 = 0, b2 = 0;
        ASSERT_EQ(buffer->Lock(c.offset, c.bytes, &p1, &b1, c.second ? &p2 : nullptr, c.second ? &b2 : nullptr,
                               c.flags),
                  KAVRA_OK);
        EXPECT_EQ(static_cast<char*>(p1) - static_cast<char*>(base), static_cast<std::ptrdiff_t>(c.offset1));
        EXPECT_EQ(b1, c.bytes1);
        EXPECT_EQ(b2, c.bytes2);
        // The second region, when there is one, always begins at the ring start.
        EXPECT_EQ(p2, c.bytes2 ? base : nullptr);
        // The same regions go back; a case that asked for no second region passes null.
        EXPECT_EQ(buffer->Unlock(p1, b1, c.second ? p2 : nullptr, b2), KAVRA_OK);
    }
}

TEST(Lock, DisjointLocksCoexistAndOverlapsAreRefused) {
    auto kavra = kt::Open();
    auto buffer = kt::Secondary(kavra.get(), 0, Pcm(1, 8000, 8), 1000);
    void *a = nullptr, *b = nullptr, *c = nullptr;
    DWORD na = 0, nb = 0, nc = 0;
    ASSERT_EQ(buffer->Lock(0, 100, &a, &na, nullptr, nullptr, 0), KAVRA_OK);
    ASSERT_EQ(buffer->Lock(100, 100, &b, &nb, nullptr, nullptr, 0), KAVRA_OK);
    // 150 to 249 overlaps the held lock on 100 to 199.
    EXPECT_EQ(buffer->Lock(150, 100, &c, &nc, nullptr, nullptr, 0), KAVRAERR_INVALIDCALL);
    // A refused lock leaves the region pointer null.
    EXPECT_EQ(c, nullptr);
    // A wrapping lock whose second region reaches into a held lock.
    void* d2 = nullptr;
    DWORD nd2 = 0;
    // 950 plus 100 wraps: the first region is 950 to 999 and the second is 0 to 49, which lies
    // inside lock a on 0 to 99.
    EXPECT_EQ(buffer->Lock(950, 100, &c, &nc, &d2, &nd2, 0), KAVRAERR_INVALIDCALL);
    // Unlocking what is not locked, or with a wrong region, is refused; the held lock stays.
    EXPECT_EQ(buffer->Unlock(static_cast<char*>(a) + 1, 10, nullptr, 0), KAVRAERR_INVALIDPARAM);
    EXPECT_EQ(buffer->Unlock(a, 101, nullptr, 0), KAVRAERR_INVALIDPARAM);
    EXPECT_EQ(buffer->Unlock(a, 100, nullptr, 0), KAVRA_OK);
    EXPECT_EQ(buffer->Unlock(a, 100, nullptr, 0), KAVRAERR_INVALIDPARAM);
    // Bytes 50 to 99 are free again once a is gone and do not touch b on 100 to 199.
    ASSERT_EQ(buffer->Lock(50, 50, &c, &nc, nullptr, nullptr, 0), KAVRA_OK);
    EXPECT_EQ(buffer->Unlock(c, nc, nullptr, 0), KAVRA_OK);
    EXPECT_EQ(buffer->Unlock(b, 40, nullptr, 0), KAVRA_OK);  // fewer bytes written than locked
}

TEST(Controls, ValuesSetReadBackExactly) {
    auto kavra = kt::Open();
    tWAVEFORMATEX f = Pcm(2, 22050, 16);
    // One second of 22050 Hz, stereo, 16-bit: 88200 bytes.
    auto buffer = kt::Secondary(kavra.get(), kControls, f, f.nAvgBytesPerSec);
    for (LONG v : {-10000, -9500, -1, 0}) {
        ASSERT_EQ(buffer->SetVolume(v), KAVRA_OK);
        // 1 is not among the volumes set, so a GetVolume that wrote nothing would fail the
        // comparison.
        LONG back = 1;
        ASSERT_EQ(buffer->GetVolume(&back), KAVRA_OK);
        EXPECT_EQ(back, v);
    }
    for (LONG v : {-10000, -9000, 0, 1, 9999, 10000}) {
        ASSERT_EQ(buffer->SetPan(v), KAVRA_OK);
        LONG back = 1;
        ASSERT_EQ(buffer->GetPan(&back), KAVRA_OK);
        EXPECT_EQ(back, v);
    }
    for (DWORD v : {100u, 5095u, 95005u, 100000u}) {
        ASSERT_EQ(buffer->SetFrequency(v), KAVRA_OK);
        DWORD back = 0;
        ASSERT_EQ(buffer->GetFrequency(&back), KAVRA_OK);
        EXPECT_EQ(back, v);
    }
    ASSERT_EQ(buffer->SetFrequency(0), KAVRA_OK);  // back to the format's own rate
    DWORD back = 0;
    ASSERT_EQ(buffer->GetFrequency(&back), KAVRA_OK);
    EXPECT_EQ(back, 22050u);

    auto plain = kt::Secondary(kavra.get(), 0, f, f.nAvgBytesPerSec);
    LONG value = 0;
    EXPECT_EQ(plain->SetVolume(0), KAVRAERR_CONTROLUNAVAIL);
    // Without the pan control even reading pan is refused.
    EXPECT_EQ(plain->GetPan(&value), KAVRAERR_CONTROLUNAVAIL);
    EXPECT_EQ(plain->SetFrequency(8000), KAVRAERR_CONTROLUNAVAIL);
}

TEST(Position, AStoppedBufferReadsBackTheSetPositionWithBothCursors) {
    auto kavra = kt::Open();
    tWAVEFORMATEX f = Pcm(2, 44100, 16);
    // 2 channels of 16-bit make 4-byte frames, so the buffer is 176400 bytes and every position
    // tried is frame-aligned. 176396 is the last frame.
    auto buffer = kt::Secondary(kavra.get(), KAVRABCAPS_STATIC, f, f.nAvgBytesPerSec);
    for (DWORD position : {0u, 4u, 88196u, 176396u}) {
        ASSERT_EQ(buffer->SetCurrentPosition(position), KAVRA_OK);
        // Preset to 1 so a call that wrote nothing shows, except for position 0.
        DWORD play = 1, write = 1;
        ASSERT_EQ(buffer->GetCurrentPosition(&play, &write), KAVRA_OK);
        EXPECT_EQ(play, position);
        EXPECT_EQ(write, position);
    }
}

// Location shows in the status of deferred buffers only (see the voice tests);
// other buffers tell it through their caps.
TEST(Status, BitsFollowPlayStateAndCapsTellTheLocation) {
    auto kavra = kt::Open();
    tWAVEFORMATEX f = Pcm(1, 22050, 16);
    auto hardware = kt::Secondary(kavra.get(), KAVRABCAPS_LOCHARDWARE, f, 44100);
    auto placed = kt::Secondary(kavra.get(), 0, f, 44100);
    EXPECT_EQ(kt::Status(hardware.get()), 0u);
    ASSERT_EQ(hardware->Play(0, 0, KAVRABPLAY_LOOPING), KAVRA_OK);
    // A looping play sets both bits, and the play with flags 0 below clears LOOPING while leaving
    // the buffer playing.
    EXPECT_EQ(kt::Status(hardware.get()), DWORD{KAVRABSTATUS_PLAYING | KAVRABSTATUS_LOOPING});
    // Playing a playing buffer succeeds and only changes its flags.
    ASSERT_EQ(hardware->Play(0, 0, 0), KAVRA_OK);
    EXPECT_EQ(kt::Status(hardware.get()), DWORD{KAVRABSTATUS_PLAYING});
    ASSERT_EQ(hardware->Stop(), KAVRA_OK);
    EXPECT_EQ(kt::Status(hardware.get()), 0u);

    struct Case {
        DWORD flags;
        DWORD location;
    };
    // The caps flags must equal the creation flags plus the location chosen. LOCSOFTWARE adds
    // nothing new, flags 0 gains LOCHARDWARE, and LOCDEFER reports no location until play.
    for (const Case& c : {Case{KAVRABCAPS_LOCSOFTWARE, KAVRABCAPS_LOCSOFTWARE},
                          Case{KAVRABCAPS_LOCHARDWARE | KAVRABCAPS_STATIC, KAVRABCAPS_LOCHARDWARE},
                          Case{0, KAVRABCAPS_LOCHARDWARE},  // a free voice is taken when nothing is asked
                          Case{KAVRABCAPS_LOCDEFER, 0}}) {
        auto buffer = kt::Secondary(kavra.get(), c.flags, f, 44100);
        KAVRABCAPS caps{};
        caps.dwSize = sizeof caps;
        ASSERT_EQ(buffer->GetCaps(&caps), KAVRA_OK);
        EXPECT_EQ(caps.dwFlags, c.flags | c.location) << c.flags;
        EXPECT_EQ(caps.dwBufferBytes, 44100u);
    }
}

TEST(Duplicate, CopiesShareSampleMemoryAndPlayOnTheirOwn) {
    auto kavra = kt::Open();
    tWAVEFORMATEX f = Pcm(1, 8000, 8);
    // One second of 8000 Hz, 8-bit, mono: 8000 bytes.
    auto original = kt::Secondary(kavra.get(), kControls, f, 8000);
    IKavraBuffer* raw = nullptr;
    ASSERT_EQ(kavra->DuplicateSoundBuffer(original.get(), &raw), KAVRA_OK);
    Ref<IKavraBuffer> copy(raw);

    void *p = nullptr, *q = nullptr;
    DWORD n = 0, m = 0;
    ASSERT_EQ(original->Lock(0, 4, &p, &n, nullptr, nullptr, 0), KAVRA_OK);
    std::memcpy(p, "\x10\x20\x30\x40", 4);
    ASSERT_EQ(original->Unlock(p, n, nullptr, 0), KAVRA_OK);
    ASSERT_EQ(copy->Lock(0, 4, &q, &m, nullptr, nullptr, 0), KAVRA_OK);
    // The copy's lock returns the same address as the original's, so both buffers use one block of
    // sample memory.
    EXPECT_EQ(q, p);
    EXPECT_EQ(std::memcmp(q, "\x10\x20\x30\x40", 4), 0);
    ASSERT_EQ(copy->Unlock(q, m, nullptr, 0), KAVRA_OK);

    ASSERT_EQ(copy->Play(0, 0, KAVRABPLAY_LOOPING), KAVRA_OK);
    // Playing the copy leaves the original stopped: play state belongs to each buffer.
    EXPECT_FALSE(kt::Status(original.get()) & KAVRABSTATUS_PLAYING);
    original.reset();  // releasing the original leaves the copy playing
    kt::Wait(100);
    EXPECT_TRUE(kt::Status(copy.get()) & KAVRABSTATUS_PLAYING);
    // After 100 ms the copy must still be playing with its play cursor past 0, though the original
    // was released.
    EXPECT_GT(kt::PlayCursor(copy.get()), 0u);
}

TEST(Duplicate, HardwareCopiesTakeVoicesButNoMoreMemory) {
    auto kavra = kt::Open();
    tWAVEFORMATEX f = Pcm(2, 44100, 16);
    // One second of 44100 Hz, stereo, 16-bit: 176400 bytes of static hardware memory.
    auto original = kt::Secondary(kavra.get(), KAVRABCAPS_LOCHARDWARE | KAVRABCAPS_STATIC, f, 176400);
    KAVRACAPS before = kt::Caps(kavra.get());
    IKavraBuffer* raw = nullptr;
    ASSERT_EQ(kavra->DuplicateSoundBuffer(original.get(), &raw), KAVRA_OK);
    Ref<IKavraBuffer> copy(raw);
    KAVRACAPS after = kt::Caps(kavra.get());
    // The duplicate takes one more mixing voice, yet the free hardware memory stays the same
    // because the samples are shared.
    EXPECT_EQ(after.dwFreeHwMixingAllBuffers, before.dwFreeHwMixingAllBuffers - 1);
    EXPECT_EQ(after.dwFreeHwMemBytes, before.dwFreeHwMemBytes);
    original.reset();
    copy.reset();
    KAVRACAPS empty = kt::Caps(kavra.get());
    // Once both buffers are released, all memory and voices return to the pool.
    EXPECT_EQ(empty.dwFreeHwMemBytes, empty.dwTotalHwMemBytes);
    EXPECT_EQ(empty.dwFreeHwMixingAllBuffers, empty.dwMaxHwMixingAllBuffers);
}

TEST(Lifetime, ReleasingTheDeviceObjectSilencesItsBuffersAndReturnsTheirVoices) {
    tWAVEFORMATEX f = Pcm(1, 22050, 16);
    auto kavra = kt::Open();
    auto buffer = kt::Secondary(kavra.get(), KAVRABCAPS_LOCHARDWARE, f, 44100);
    ASSERT_EQ(buffer->Play(0, 0, KAVRABPLAY_LOOPING), KAVRA_OK);
    auto other = kt::Open();  // keeps the card's session open
    // 31 is the pool of 32 minus the voice that buffer holds.
    EXPECT_EQ(kt::Caps(other.get()).dwFreeHwMixingAllBuffers, 31u);
    kavra.reset();
    // Releasing the first device returns the voice even though the buffer is still referenced.
    EXPECT_EQ(kt::Caps(other.get()).dwFreeHwMixingAllBuffers, 32u);
    DWORD status = 0;
    // The buffer outlives its device; each call on it then answers UNINITIALIZED.
    EXPECT_EQ(buffer->GetStatus(&status), KAVRAERR_UNINITIALIZED);
    EXPECT_EQ(buffer->Play(0, 0, 0), KAVRAERR_UNINITIALIZED);
    buffer.reset();
}

}  // namespace
