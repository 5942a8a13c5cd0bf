// Random volume, pan and frequency changes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "module/support/formats.h"
#include "module/support/random.h"
#include "module/support/randomcontrols.h"
#include "module/support/wrappersetup.h"
#include "tests/module/supportfakes.h"

namespace {

using namespace support_fakes;
using Control = FakeBuffer::Control;

// The next value below `range` that a seed gives, the seed moving on.
DWORD Draw(DWORD& seed, DWORD range) { return GetRandomDWORD(seed, range, &seed); }

// RandomVolume takes one draw below 10000 and subtracts 10000, giving a volume from -10000 to -1.
// RandomPan takes one draw below 20000 and subtracts 10000, giving -10000 to 9999. The test
// replays both draws from a local copy of the seed, in call order, so it knows each exact value.
// The extremes collected over 3000 rounds show that both ranges are reached close to their ends.
TEST(RandomControls, VolumeAndPanCoverTheirRangesFromTheSeed) {
    FakeBuffer buffer;
    // The replay matches only while each call advances g_dwSeed exactly as Draw advances the local
    // seed.
    g_dwSeed = 4242;
    DWORD seed = g_dwSeed;
    long lowVolume = 0, highVolume = -20000, lowPan = 20000, highPan = -20000;
    for (int i = 0; i < 3000; ++i) {
        // Clearing the controls each round leaves exactly one volume and one pan to compare.
        buffer.controls.clear();
        ASSERT_EQ(RandomVolume(&buffer), KAVRA_OK);
        ASSERT_EQ(RandomPan(&buffer), KAVRA_OK);
        // For example, a draw of 0 gives -10000 and a draw of 9999 gives -1, so the volume never
        // reaches 0.
        const long volume = static_cast<long>(Draw(seed, 10000)) - 10000;
        const long pan = static_cast<long>(Draw(seed, 20000)) - 10000;
        ASSERT_EQ(buffer.controls, (std::vector<Control>{{"volume", volume}, {"pan", pan}}));
        lowVolume = std::min(lowVolume, volume);
        highVolume = std::max(highVolume, volume);
        lowPan = std::min(lowPan, pan);
        highPan = std::max(highPan, pan);
    }
    // The lower ends within 100 and 200 of the limits show that the full range is drawn from, not
    // just part of it.
    EXPECT_GE(lowVolume, -10000);
    EXPECT_LT(lowVolume, -9900);
    EXPECT_LE(highVolume, -1);
    EXPECT_GT(highVolume, -100);
    EXPECT_GE(lowPan, -10000);
    EXPECT_LT(lowPan, -9800);
    EXPECT_LE(highPan, 9999);
    EXPECT_GT(highPan, 9800);
    // A refused control change is returned as it stands by both helpers.
    buffer.controlResult = KAVRAERR_CONTROLUNAVAIL;
    EXPECT_EQ(RandomVolume(&buffer), KAVRAERR_CONTROLUNAVAIL);
    EXPECT_EQ(RandomPan(&buffer), KAVRAERR_CONTROLUNAVAIL);
}

// RandomFrequency draws min + draw(max - min). Software buffers, or buffers with no location, use
// 100 to 100000 without reading device caps. Hardware buffers read the device's secondary rate
// range once, here 4000 to 48000. Deferred buffers ask for their status and use the device range
// only when it says hardware. Any refused caps or status call is returned before anything is drawn
// or set.
TEST(RandomControls, FrequencyRangeFollowsWhereTheBufferPlays) {
    struct Case {
        const char* name;
        DWORD flags;
        DWORD status;
        HRESULT bufferCaps;
        HRESULT statusResult;
        HRESULT deviceCaps;
        // These are the expected ends of the range; the failure rows never read them.
        DWORD minimum;  // of the range drawn from
        DWORD maximum;
        HRESULT result;
        int deviceCapsCalls;
    };
    const Case cases[] = {
        {"software", KAVRABCAPS_LOCSOFTWARE, 0, KAVRA_OK, KAVRA_OK, KAVRA_OK, 100, 100000, KAVRA_OK, 0},
        {"no location", 0, 0, KAVRA_OK, KAVRA_OK, KAVRA_OK, 100, 100000, KAVRA_OK, 0},
        {"hardware", KAVRABCAPS_LOCHARDWARE, 0, KAVRA_OK, KAVRA_OK, KAVRA_OK, 4000, 48000, KAVRA_OK, 1},
        {"deferred, in hardware", KAVRABCAPS_LOCDEFER, KAVRABSTATUS_LOCHARDWARE, KAVRA_OK, KAVRA_OK, KAVRA_OK, 4000,
         48000, KAVRA_OK, 1},
        {"deferred, in software", KAVRABCAPS_LOCDEFER, KAVRABSTATUS_LOCSOFTWARE, KAVRA_OK, KAVRA_OK, KAVRA_OK, 100,
         100000, KAVRA_OK, 0},
        {"deferred, not placed", KAVRABCAPS_LOCDEFER, 0, KAVRA_OK, KAVRA_OK, KAVRA_OK, 100, 100000, KAVRA_OK, 0},
        {"buffer caps refused", KAVRABCAPS_LOCHARDWARE, 0, KAVRAERR_INVALIDPARAM, KAVRA_OK, KAVRA_OK, 0, 0,
         KAVRAERR_INVALIDPARAM, 0},
        {"status refused", KAVRABCAPS_LOCDEFER, 0, KAVRA_OK, KAVRAERR_INVALIDCALL, KAVRA_OK, 0, 0,
         KAVRAERR_INVALIDCALL, 0},
        {"device caps refused", KAVRABCAPS_LOCHARDWARE, 0, KAVRA_OK, KAVRA_OK, KAVRAERR_GENERIC, 0, 0,
         KAVRAERR_GENERIC, 1},
    };
    for (const Case& c : cases) {
        // Two seeds are used so that a value that only matches one seed by chance cannot pass.
        for (DWORD seed : {7u, 31337u}) {
            SCOPED_TRACE(::testing::Message() << c.name << ", seed " << seed);
            FakeDevice device;
            device.caps.dwMinSecondarySampleRate = 4000;
            device.caps.dwMaxSecondarySampleRate = 48000;
            device.capsResult = c.deviceCaps;
            // The second argument is the location flags the buffer reports in its caps.
            FakeBuffer buffer(100, c.flags);
            buffer.status = c.status;
            buffer.capsResult = c.bufferCaps;
            buffer.statusResult = c.statusResult;
            g_dwSeed = seed;
            EXPECT_EQ(RandomFrequency(&device, &buffer), c.result);
            EXPECT_EQ(device.capsCalls, c.deviceCapsCalls);
            if (c.result != KAVRA_OK) {
                EXPECT_TRUE(buffer.controls.empty());
                // On failure the global seed is unchanged, which shows that no draw happened
                // before the failing call.
                EXPECT_EQ(g_dwSeed, seed);
                continue;
            }
            DWORD next = seed;
            // For example, the hardware rows expect 4000 plus a draw below 44000, so 48000 itself
            // is never set.
            const long expected = static_cast<long>(c.minimum + Draw(next, c.maximum - c.minimum));
            EXPECT_EQ(buffer.controls, (std::vector<Control>{{"frequency", expected}}));
        }
    }
    // A card with a single rate.
    FakeDevice device;
    // When min and max are the same rate, the frequency set is exactly that rate.
    device.caps.dwMinSecondarySampleRate = device.caps.dwMaxSecondarySampleRate = 22050;
    FakeBuffer buffer(100, KAVRABCAPS_LOCHARDWARE);
    EXPECT_EQ(RandomFrequency(&device, &buffer), KAVRA_OK);
    EXPECT_EQ(buffer.controls, (std::vector<Control>{{"frequency", 22050}}));
}

// ModifyControls logs an entry line and an exit line with the buffer count, even for zero buffers
// and a null device. For each buffer in order, it draws a choice below 3, where 0 means volume, 1
// pan and 2 frequency, and then draws that control's value. The first failing change is returned,
// and later buffers are left untouched.
TEST(RandomControls, ModifyControlsChangesOneControlPerBufferAndStopsAtAFailure) {
    ModuleLog log;
    EXPECT_EQ(ModifyControls(nullptr, nullptr, 0), KAVRA_OK);
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"modify controls: dwSecondaryBuffer = 0",
                                                    "modify controls exiting: dwSecondaryBuffer = 0"}));

    for (bool failing : {false, true}) {
        SCOPED_TRACE(failing ? "the first change fails" : "all succeed");
        FakeDevice device;
        // The device range is set equal to the software range, so the frequency expectation holds
        // for either range.
        device.caps.dwMinSecondarySampleRate = 100;
        device.caps.dwMaxSecondarySampleRate = 100000;
        FakeBuffer buffers[4] = {FakeBuffer(100, KAVRABCAPS_LOCSOFTWARE), FakeBuffer(100, KAVRABCAPS_LOCSOFTWARE),
                                 FakeBuffer(100, KAVRABCAPS_LOCSOFTWARE), FakeBuffer(100, KAVRABCAPS_LOCSOFTWARE)};
        if (failing) buffers[0].controlResult = KAVRAERR_CONTROLUNAVAIL;
        ItKavraBuffer* list[4] = {&buffers[0], &buffers[1], &buffers[2], &buffers[3]};
        g_dwSeed = 2024;
        DWORD seed = g_dwSeed;
        EXPECT_EQ(ModifyControls(&device, list, 4), failing ? KAVRAERR_CONTROLUNAVAIL : KAVRA_OK);
        for (int i = 0; i < 4; ++i) {
            if (failing && i > 0) {
                EXPECT_TRUE(buffers[i].controls.empty());
                continue;
            }
            // The choice draw comes before the value draw for each buffer, so replaying them in
            // this order tracks the global seed.
            const DWORD which = Draw(seed, 3);
            Control expected;
            if (which == 0) {
                expected = {"volume", static_cast<long>(Draw(seed, 10000)) - 10000};
            } else if (which == 1) {
                expected = {"pan", static_cast<long>(Draw(seed, 20000)) - 10000};
            } else {
                // 99900 is 100000 minus 100, so the frequency falls from 100 to 99999.
                expected = {"frequency", static_cast<long>(100 + Draw(seed, 99900))};
            }
            EXPECT_EQ(buffers[i].controls, std::vector<Control>{expected});
        }
        // The exit line is logged even after a failure stops the loop.
        EXPECT_EQ(log.Take(), (std::vector<std::string>{"modify controls: dwSecondaryBuffer = 4",
                                                        "modify controls exiting: dwSecondaryBuffer = 4"}));
    }
}

// On the reference device, three looping hardware buffers with volume, pan and frequency controls
// each get one random change. Reading the controls back shows that exactly one moved from its
// default and stayed in range.
TEST_F(WrapperTest, RandomControlsReadBackOnPlayingReferenceBuffers) {
    ItKavra* raw = nullptr;
    ASSERT_EQ(CreateTKavraObject(nullptr, &raw, nullptr, KAVRASCL_NORMAL), KAVRA_OK);
    Ref<ItKavra> device(raw);
    tWAVEFORMATEX format{};
    FillPcmWfx(&format, 2, 22050, 16);
    KAVRABUFFERDESC description{};
    description.dwSize = KAVRABUFFERDESC_SIZE;
    description.dwFlags = KAVRABCAPS_LOCHARDWARE | KAVRABCAPS_CTRLVOLUME | KAVRABCAPS_CTRLPAN | KAVRABCAPS_CTRLFREQUENCY;
    // The buffer holds one second of sound in the chosen format.
    description.dwBufferBytes = format.nAvgBytesPerSec;
    description.lpwfxFormat = &format;
    std::vector<Ref<ItKavraBuffer>> buffers;
    std::vector<ItKavraBuffer*> list;
    for (int i = 0; i < 3; ++i) {
        ItKavraBuffer* buffer = nullptr;
        ASSERT_EQ(device->CreateSoundBuffer(&description, &buffer, nullptr), KAVRA_OK);
        buffers.emplace_back(buffer);
        list.push_back(buffer);
        ASSERT_EQ(buffer->Play(0, 0, KAVRABPLAY_LOOPING), KAVRA_OK);
    }
    g_dwSeed = 5;
    EXPECT_EQ(ModifyControls(device.get(), list.data(), 3), KAVRA_OK);
    KAVRACAPS caps{};
    caps.dwSize = sizeof caps;
    ASSERT_EQ(device->GetCaps(&caps), KAVRA_OK);
    for (ItKavraBuffer* buffer : list) {
        // volume starts at 1 and pan at 0, so a GetVolume that writes nothing would count as
        // moved.
        LONG volume = 1, pan = 0;
        DWORD frequency = 0;
        ASSERT_EQ(buffer->GetVolume(&volume), KAVRA_OK);
        ASSERT_EQ(buffer->GetPan(&pan), KAVRA_OK);
        ASSERT_EQ(buffer->GetFrequency(&frequency), KAVRA_OK);
        // One control moved from its default; each in its range.
        const int moved = (volume != 0) + (pan != 0) + (frequency != format.nSamplesPerSec && frequency != 0);
        EXPECT_EQ(moved, 1);
        EXPECT_GE(volume, -10000);
        EXPECT_LE(volume, 0);
        EXPECT_GE(pan, -10000);
        EXPECT_LE(pan, 9999);
        if (frequency != 0 && frequency != format.nSamplesPerSec) {
            EXPECT_GE(frequency, caps.dwMinSecondarySampleRate);
            // The upper bound is strict because min + draw(max - min) stays below max.
            EXPECT_LT(frequency, caps.dwMaxSecondarySampleRate);
        }
    }
    // Log lines are not checked here; they are only cleared.
    log_.Take();
}

}  // namespace
