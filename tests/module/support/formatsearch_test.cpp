// Finding a format the device takes, and filling buffers with a tone.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "module/support/formats.h"
#include "module/support/formatsearch.h"
#include "module/support/random.h"
#include "module/support/wrappersetup.h"
#include "tests/module/supportfakes.h"

namespace {

using namespace support_fakes;

// Builds the format for one table row into a value-initialized struct.
tWAVEFORMATEX Row(int row) {
    tWAVEFORMATEX format{};
    FillOutPCMWaveFormat(g_PCMWaveFormats[row], &format);
    return format;
}

// Compares byte for byte, so every field, cbSize included, must match.
bool Same(const tWAVEFORMATEX& a, const tWAVEFORMATEX& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(FirstSupportedFormat, TheEarliestRowTheCapsAndTheDeviceAccept) {
    ModuleLog log;
    const DWORD mono8 = KAVRACAPS_SECONDARY8BIT | KAVRACAPS_SECONDARYMONO;
    {
        // With creation off, only the caps decide, so row 0 is taken without describing any buffer
        // to the device.
        SCOPED_TRACE("caps only");
        FakeDevice device;
        device.caps.dwFlags = mono8;
        tWAVEFORMATEX format{};
        EXPECT_EQ(GetSupportedWaveFormat(&format, &device, FALSE, FALSE, FALSE, FALSE), KAVRA_OK);
        EXPECT_TRUE(Same(format, Row(0)));
        EXPECT_TRUE(device.descriptions.empty());
        EXPECT_EQ(log.Take(), std::vector<std::string>{"found a suitable wave format"});
    }
    {
        SCOPED_TRACE("device refuses below 22050 Hz");
        FakeDevice device;
        device.caps.dwFlags = mono8;
        // The mono 8-bit candidates are rows 0, 4, 8, and so on. Rows 0 and 4 fall below 22050 Hz
        // and are refused, so row 8 is the third and last trial.
        device.create = [](const KAVRABUFFERDESC& d) {
            return d.lpwfxFormat->nSamplesPerSec < 22050 ? KAVRAERR_BADFORMAT : KAVRA_OK;
        };
        tWAVEFORMATEX format{};
        EXPECT_EQ(GetSupportedWaveFormat(&format, &device, FALSE, TRUE, TRUE, TRUE), KAVRA_OK);
        EXPECT_TRUE(Same(format, Row(8)));
        ASSERT_EQ(device.descriptions.size(), 3u);  // rows 0, 4 and 8
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(device.descriptions[i].dwSize, 36u);
            // Each trial buffer is described as hardware, static and 3D with these arguments, and
            // is sized at one second of its format.
            EXPECT_EQ(device.descriptions[i].dwFlags,
                      DWORD{KAVRABCAPS_LOCHARDWARE | KAVRABCAPS_STATIC | KAVRABCAPS_CTRL3D});
            EXPECT_TRUE(Same(device.formats[i], Row(static_cast<int>(4 * i))));
            EXPECT_EQ(device.descriptions[i].dwBufferBytes, Row(static_cast<int>(4 * i)).nAvgBytesPerSec);
        }
        // Every trial buffer, refused or accepted, is released before the call returns.
        EXPECT_EQ(device.LiveBuffers(), 0);
        EXPECT_EQ(log.Take(), std::vector<std::string>{"found a suitable wave format"});
    }
    {
        SCOPED_TRACE("the primary buffer is described without size and format");
        // For the primary buffer, the description carries neither size nor format, so the device
        // cannot reject a row. Row 0 wins once the default caps pass it.
        FakeDevice device;
        tWAVEFORMATEX format{};
        EXPECT_EQ(GetSupportedWaveFormat(&format, &device, TRUE, TRUE, FALSE, FALSE), KAVRA_OK);
        EXPECT_TRUE(Same(format, Row(0)));
        ASSERT_EQ(device.descriptions.size(), 1u);
        EXPECT_EQ(device.descriptions[0].dwFlags, DWORD{KAVRABCAPS_LOCHARDWARE | KAVRABCAPS_PRIMARYBUFFER});
        EXPECT_EQ(device.descriptions[0].dwBufferBytes, 0u);
        EXPECT_EQ(device.descriptions[0].lpwfxFormat, nullptr);
        EXPECT_EQ(device.LiveBuffers(), 0);
        log.Take();
    }
    {
        SCOPED_TRACE("every creation refused");
        FakeDevice device;
        device.caps.dwFlags = mono8;
        // All seven candidates are refused. The call returns KAVRAERR_ALLOCATED, not BADFORMAT,
        // and logs one line. The preset nChannels of 9 shows the output format is left untouched
        // on failure.
        device.create = [](const KAVRABUFFERDESC& d) {
            return d.lpwfxFormat->nSamplesPerSec == 48000 ? KAVRAERR_ALLOCATED : KAVRAERR_BADFORMAT;
        };
        tWAVEFORMATEX format{};
        format.nChannels = 9;
        EXPECT_EQ(GetSupportedWaveFormat(&format, &device, FALSE, TRUE, FALSE, FALSE), KAVRAERR_ALLOCATED);
        EXPECT_EQ(format.nChannels, 9);
        EXPECT_EQ(device.descriptions.size(), 7u);
        EXPECT_EQ(log.Take(), std::vector<std::string>{"did not find a proper wfx"});
    }
    {
        SCOPED_TRACE("caps refused");
        FakeDevice device;
        // A caps failure is returned as it is, before any trial buffer and without a log line.
        device.capsResult = KAVRAERR_INVALIDPARAM;
        tWAVEFORMATEX format{};
        EXPECT_EQ(GetSupportedWaveFormat(&format, &device, FALSE, TRUE, FALSE, FALSE), KAVRAERR_INVALIDPARAM);
        EXPECT_TRUE(device.descriptions.empty());
        EXPECT_TRUE(log.Take().empty());
    }
}

TEST(RandomSupportedFormat, APickAmongTheAcceptableRowsFromTheSeed) {
    ModuleLog log;
    std::vector<int> wide;
    // The acceptable rows for the second case are exactly the 16-bit rows, which are the only ones
    // the fake device accepts.
    for (int row = 0; row < kPCMWaveFormatCount; ++row)
        if (g_PCMWaveFormats[row].wBitsPerSample == 16) wide.push_back(row);
    const std::vector<int> narrowMono = {0, 4, 8, 12, 16, 20, 24};

    struct Case {
        const char* name;
        DWORD capsFlags;
        BOOL create;
        std::vector<int> acceptable;
    };
    // In the caps-only case creation is off, so the seven mono 8-bit rows are all acceptable. In
    // the second case the caps allow every row and the device narrows them.
    const Case cases[] = {
        {"caps only", KAVRACAPS_SECONDARY8BIT | KAVRACAPS_SECONDARYMONO, FALSE, narrowMono},
        {"device takes 16-bit only", 0, TRUE, wide},
    };
    for (const Case& c : cases) {
        for (DWORD seed : {1u, 99u, 123456789u}) {
            SCOPED_TRACE(::testing::Message() << c.name << ", seed " << seed);
            FakeDevice device;
            device.caps.dwFlags = c.capsFlags;
            // 10000 bytes of free hardware memory caps each trial buffer below one second for most
            // rows.
            device.caps.dwFreeHwMemBytes = 10000;
            device.create = [](const KAVRABUFFERDESC& d) {
                return d.lpwfxFormat->wBitsPerSample == 16 ? KAVRA_OK : KAVRAERR_BADFORMAT;
            };
            g_dwSeed = seed;
            DWORD next = seed;
            // Replays the generator from the same seed over the acceptable count to predict the
            // pick. The global seed must then advance to the same next value.
            const int expected = c.acceptable[GetRandomDWORD(next, static_cast<DWORD>(c.acceptable.size()), &next)];
            tWAVEFORMATEX format{};
            EXPECT_EQ(GetRandomSupportedWaveFormat(&format, &device, FALSE, c.create, TRUE, FALSE), KAVRA_OK);
            EXPECT_TRUE(Same(format, Row(expected)));
            EXPECT_EQ(g_dwSeed, next);
            EXPECT_EQ(log.Take(), std::vector<std::string>{"found some proper wfx, cSupportedPCM = " +
                                                           std::to_string(c.acceptable.size())});
            // With creation on, every one of the 28 rows gets a trial buffer before the random
            // pick is made among those accepted.
            EXPECT_EQ(device.descriptions.size(), c.create ? 28u : 0u);
            EXPECT_EQ(device.LiveBuffers(), 0);
            for (std::size_t i = 0; i < device.descriptions.size(); ++i) {
                EXPECT_EQ(device.descriptions[i].dwFlags, DWORD{KAVRABCAPS_LOCHARDWARE | KAVRABCAPS_STATIC});
                // A second of sound, or the free hardware memory when that is less.
                EXPECT_EQ(device.descriptions[i].dwBufferBytes, std::min<DWORD>(Row(static_cast<int>(i)).nAvgBytesPerSec, 10000));
            }
        }
    }
    FakeDevice refusing;
    // Every creation is refused. Unlike the first-supported search, this one returns E_FAIL rather
    // than the device's status, and it also leaves the format untouched.
    refusing.create = [](const KAVRABUFFERDESC&) { return KAVRAERR_ALLOCATED; };
    tWAVEFORMATEX format{};
    format.nChannels = 9;
    EXPECT_EQ(GetRandomSupportedWaveFormat(&format, &refusing, FALSE, TRUE, FALSE, TRUE), E_FAIL);
    EXPECT_EQ(format.nChannels, 9);
    // With these arguments the trial buffer is hardware and 3D but not static.
    EXPECT_EQ(refusing.descriptions[0].dwFlags, DWORD{KAVRABCAPS_LOCHARDWARE | KAVRABCAPS_CTRL3D});
    EXPECT_EQ(log.Take(), std::vector<std::string>{"did not find a proper wfx"});
}

TEST(SineFill, EveryFailureUnlocksWhatWasLocked) {
    ModuleLog log;
    struct Case {
        const char* name;
        HRESULT capsResult;
        HRESULT formatResult;
        int failLockAt;
        DWORD shortLockBy;
        bool badFormat;
        HRESULT result;
        std::size_t unlocks;
        std::vector<std::string> lines;
    };
    // Columns: what GetCaps and GetFormat return, which lock fails, how many bytes short the lock
    // is, whether the format is inconsistent, then the expected result, unlock count and log
    // lines.
    const Case cases[] = {
        {"fills", KAVRA_OK, KAVRA_OK, -1, 0, false, KAVRA_OK, 1, {}},
        {"caps refused", KAVRAERR_INVALIDPARAM, KAVRA_OK, -1, 0, false, KAVRAERR_INVALIDPARAM, 0, {}},
        {"format refused", KAVRA_OK, KAVRAERR_INVALIDPARAM, -1, 0, false, KAVRAERR_INVALIDPARAM, 0, {}},
        {"lock refused", KAVRA_OK, KAVRA_OK, 0, 0, false, KAVRAERR_INVALIDCALL, 0, {}},
        {"short lock", KAVRA_OK, KAVRA_OK, -1, 4, false, E_FAIL, 1,
         {"FAIL: lock whole buffer byte number is not equal to buffer capacity"}},
        {"inconsistent format", KAVRA_OK, KAVRA_OK, -1, 0, true, E_FAIL, 1,
         {"invalid format, nAvgBytesPerSec != nBlockAlign * nSamplePerSec", "nAvgBytesPerSec = 1", "nBlockAlign = 1",
          "nSamplePerSec = 8000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An 800-byte buffer in row 0's format, which the byte rate of 1 can make inconsistent.
        FakeBuffer buffer(800);
        buffer.format = Row(0);
        if (c.badFormat) buffer.format.nAvgBytesPerSec = 1;
        buffer.capsResult = c.capsResult;
        buffer.formatResult = c.formatResult;
        buffer.failLockAt = c.failLockAt;
        buffer.shortLockBy = c.shortLockBy;
        EXPECT_EQ(FillBufferWithSineWave(&buffer, 1000.0), c.result);
        // Once a lock has succeeded, there is exactly one unlock, even on failure. A refused caps,
        // format or lock means nothing is unlocked.
        EXPECT_EQ(buffer.unlocks.size(), c.unlocks);
        if (!buffer.locks.empty()) {
            // The whole buffer is locked in one region, and the second region's pointer is not
            // requested.
            EXPECT_EQ(buffer.locks[0].flags, DWORD{KAVRABLOCK_ENTIREBUFFER});
            EXPECT_FALSE(buffer.locks[0].secondWanted);
        }
        if (!buffer.unlocks.empty()) {
            // The unlock hands back the byte count the lock gave, even when it is short.
            EXPECT_EQ(buffer.unlocks[0].bytes1, buffer.locks[0].given1);
        }
        if (c.result == KAVRA_OK) {
            EXPECT_EQ(buffer.memory[0], 255);  // the tone starts at its peak
            EXPECT_GE(buffer.memory[8], 254);  // 1000 Hz at 8000 Hz repeats every 8 frames, nearly
        }
        EXPECT_EQ(log.Take(), c.lines);
    }
}

// ---- Through the wrapper on the reference device ----

class DeviceFormats : public WrapperTest {
protected:
    // EXPECT rather than ASSERT, since gtest's fatal assertions need a void function; the Ref
    // holds the created device.
    Ref<ItKavra> Open() {
        ItKavra* device = nullptr;
        EXPECT_EQ(CreateTKavraObject(nullptr, &device, nullptr, KAVRASCL_NORMAL), KAVRA_OK);
        return Ref<ItKavra>(device);
    }
};

TEST_F(DeviceFormats, AHardware3DBufferFormatIsFoundOnlyOnACardWithVoices) {
    {
        Ref<ItKavra> device = Open();
        ASSERT_NE(device, nullptr);
        tWAVEFORMATEX format{};
        EXPECT_EQ(GetSupportedWaveFormat(&format, device.get(), FALSE, TRUE, FALSE, TRUE), KAVRA_OK);
        EXPECT_TRUE(Same(format, Row(0)));
        EXPECT_EQ(GetRandomSupportedWaveFormat(&format, device.get(), FALSE, TRUE, TRUE, FALSE), KAVRA_OK);
        KAVRACAPS caps{};
        caps.dwSize = sizeof caps;
        ASSERT_EQ(device->GetCaps(&caps), KAVRA_OK);
        // Both searches create trial buffers, and this shows they released all of them.
        EXPECT_EQ(caps.dwFreeHwMixingAllBuffers, caps.dwMaxHwMixingAllBuffers);  // no trial buffer left
        EXPECT_EQ(log_.Take(), (std::vector<std::string>{"found a suitable wave format",
                                                          "found some proper wfx, cSupportedPCM = 28"}));
    }
    // The reference device is set up with no voices and no hardware memory, so the hardware 3D
    // search finds nothing. The first search returns some failure status; the random one returns
    // E_FAIL.
    Reference machine("voices=0;hwmem=0", "");
    Ref<ItKavra> device = Open();
    ASSERT_NE(device, nullptr);
    tWAVEFORMATEX format{};
    EXPECT_LT(GetSupportedWaveFormat(&format, device.get(), FALSE, TRUE, FALSE, TRUE), 0);
    EXPECT_EQ(GetRandomSupportedWaveFormat(&format, device.get(), FALSE, TRUE, FALSE, TRUE), E_FAIL);
    EXPECT_EQ(log_.Take(), (std::vector<std::string>{"did not find a proper wfx", "did not find a proper wfx"}));
}

TEST_F(DeviceFormats, TheWholeBufferHoldsTheTone) {
    Ref<ItKavra> device = Open();
    ASSERT_NE(device, nullptr);
    // Rows spread across the table; each buffer holds half a second in software.
    for (int row : {0, 3, 13, 26}) {
        SCOPED_TRACE(g_PCMWaveFormats[row].szLabel);
        tWAVEFORMATEX format = Row(row);
        KAVRABUFFERDESC description{};
        description.dwSize = KAVRABUFFERDESC_SIZE;
        description.dwFlags = KAVRABCAPS_LOCSOFTWARE;
        description.dwBufferBytes = format.nAvgBytesPerSec / 2;
        description.lpwfxFormat = &format;
        ItKavraBuffer* raw = nullptr;
        ASSERT_EQ(device->CreateSoundBuffer(&description, &raw, nullptr), KAVRA_OK);
        Ref<ItKavraBuffer> buffer(raw);
        ASSERT_EQ(FillBufferWithSineWave(buffer.get(), 800.0), KAVRA_OK);

        // The expected bytes come from GenerateSineWave with the same description. Equality over
        // the whole locked buffer shows the fill wrote exactly that tone.
        std::vector<BYTE> expected(description.dwBufferBytes);
        ASSERT_EQ(GenerateSineWave(&description, expected.data(), 800.0), KAVRA_OK);
        void* audio = nullptr;
        DWORD bytes = 0;
        ASSERT_EQ(buffer->Lock(0, 0, &audio, &bytes, nullptr, nullptr, KAVRABLOCK_ENTIREBUFFER), KAVRA_OK);
        EXPECT_TRUE(std::vector<BYTE>(static_cast<BYTE*>(audio), static_cast<BYTE*>(audio) + bytes) == expected);
        EXPECT_EQ(buffer->Unlock(audio, bytes, nullptr, 0), KAVRA_OK);
    }
    // Neither filling nor generating logs anything when the format is consistent.
    EXPECT_TRUE(log_.Take().empty());
}

}  // namespace
