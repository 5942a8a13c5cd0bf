// Wave formats: the table, the clamping constructor, the support test and the tone.
#include <gtest/gtest.h>

#include <vector>

#include "module/support/formats.h"
#include "tests/module/modulelog.h"

namespace {

// Builds each table row's format and returns the indices IsWaveFormatSupported accepts for the
// given caps flags and buffer kind.
std::vector<int> SupportedRows(DWORD caps, bool primary) {
    std::vector<int> rows;
    for (int i = 0; i < kPCMWaveFormatCount; ++i) {
        tWAVEFORMATEX format{};
        FillOutPCMWaveFormat(g_PCMWaveFormats[i], &format);
        if (IsWaveFormatSupported(&format, caps, primary)) rows.push_back(i);
    }
    return rows;
}

TEST(Formats, TableRowsBuildConsistentPcmFormats) {
    // Row 27 is 48000 Hz stereo 16-bit: block align 2 × 2 = 4 and byte rate 48000 × 4 = 192000.
    // Row 4, with block align 1, is an 8-bit mono row.
    ASSERT_EQ(kPCMWaveFormatCount, 28);
    tWAVEFORMATEX format{};
    FillOutPCMWaveFormat(g_PCMWaveFormats[27], &format);
    EXPECT_EQ(format.wFormatTag, 1);
    EXPECT_EQ(format.nSamplesPerSec, 48000u);
    EXPECT_EQ(format.nChannels, 2);
    EXPECT_EQ(format.nBlockAlign, 4);
    EXPECT_EQ(format.nAvgBytesPerSec, 192000u);
    EXPECT_EQ(format.cbSize, 0);
    FillOutPCMWaveFormat(g_PCMWaveFormats[4], &format);
    EXPECT_EQ(format.nSamplesPerSec, 11025u);
    EXPECT_EQ(format.nBlockAlign, 1);
}

TEST(Formats, SupportFollowsTheCapsFlags) {
    // The 8-bit and mono caps leave every fourth row starting at 0. A primary buffer without the
    // 16-bit or stereo flags is limited to those same seven rows, while a secondary buffer with no
    // flags takes all 28.
    EXPECT_EQ(SupportedRows(KAVRACAPS_SECONDARY8BIT | KAVRACAPS_SECONDARYMONO, false),
              (std::vector<int>{0, 4, 8, 12, 16, 20, 24}));
    EXPECT_EQ(SupportedRows(0, true), (std::vector<int>{0, 4, 8, 12, 16, 20, 24}));
    EXPECT_EQ(SupportedRows(0, false).size(), 28u);  // neither 8-bit nor mono flags: everything
    EXPECT_EQ(SupportedRows(KAVRACAPS_PRIMARY16BIT | KAVRACAPS_PRIMARYSTEREO, true).size(), 28u);
}

TEST(Formats, ClampedFormats) {
    // Each case gives what FillPcmWfx is handed and what it must store. Out-of-range values are
    // clamped: channels 0→1 and 6→2, rate 50→100 and 200000→100000, bits 11→8, 24→16 and 12→16.
    struct Case { WORD channels; DWORD rate; WORD bits; WORD wantChannels; DWORD wantRate; WORD wantBits; };
    for (const Case& c : {Case{0, 50, 11, 1, 100, 8}, Case{6, 200000, 24, 2, 100000, 16}, Case{2, 22050, 12, 2, 22050, 16}}) {
        tWAVEFORMATEX format{};
        FillPcmWfx(&format, c.channels, c.rate, c.bits);
        EXPECT_EQ(format.nChannels, c.wantChannels);
        EXPECT_EQ(format.nSamplesPerSec, c.wantRate);
        EXPECT_EQ(format.wBitsPerSample, c.wantBits);
        // After clamping, the byte rate is recomputed from the clamped rate and block align rather
        // than kept from the inputs.
        EXPECT_EQ(format.nAvgBytesPerSec, format.nSamplesPerSec * format.nBlockAlign);
    }
    tWAVEFORMATEX* def = AllocDefWfx();
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->nAvgBytesPerSec, 176400u);
    FreeWfx(def);
}

class Tone : public ::testing::Test {
protected:
    // The memory is prefilled with 0x55 so that any byte the generator skips stands out. The
    // description gets only the size, byte count and format.
    HRESULT Generate(WORD channels, DWORD rate, WORD bits, DWORD bytes, double frequency) {
        FillPcmWfx(&format, channels, rate, bits);
        memory.assign(bytes, 0x55);
        KAVRABUFFERDESC description{};
        description.dwSize = 36;
        description.dwBufferBytes = bytes;
        description.lpwfxFormat = &format;
        return GenerateSineWave(&description, memory.data(), frequency);
    }
    // Reads little-endian 16-bit sample i. For stereo, i counts samples, not frames.
    std::int16_t Sample16(std::size_t i) const {
        return static_cast<std::int16_t>(memory[2 * i] | (memory[2 * i + 1] << 8));
    }
    ModuleLog log;
    tWAVEFORMATEX format{};
    std::vector<unsigned char> memory;
};

// At 0 Hz every sample is cos(0) = 1, the positive peak: 255 for unsigned 8-bit and 32767 for
// 16-bit. 64 bytes hold 32 16-bit samples.
TEST_F(Tone, ZeroHertzIsTheFullPositivePeak) {
    ASSERT_EQ(Generate(1, 8000, 8, 64, 0), KAVRA_OK);
    for (unsigned char b : memory) ASSERT_EQ(b, 255);
    ASSERT_EQ(Generate(2, 8000, 16, 64, 0), KAVRA_OK);
    for (std::size_t i = 0; i < 32; ++i) ASSERT_EQ(Sample16(i), 32767);
}

// 1000 Hz at 8000 Hz gives 8 samples per period, so each sample is compared with the one 8 later.
// The tolerance of 2 absorbs rounding in the phase.
TEST_F(Tone, AThousandHertzAtEightThousandRepeatsEveryEightFrames) {
    ASSERT_EQ(Generate(1, 8000, 16, 160, 1000), KAVRA_OK);
    EXPECT_EQ(Sample16(0), 32767);
    EXPECT_EQ(Sample16(2), 0);  // cos(pi/2) truncated toward zero
    EXPECT_EQ(Sample16(4), -32766);  // the short constant puts frame 4 just short of pi
    for (std::size_t i = 0; i + 8 < 80; ++i) EXPECT_NEAR(Sample16(i), Sample16(i + 8), 2) << i;
    // Stereo: both channels of a frame carry the same value.
    ASSERT_EQ(Generate(2, 8000, 8, 32, 1000), KAVRA_OK);
    for (std::size_t j = 0; j < 16; ++j) EXPECT_EQ(memory[2 * j], memory[2 * j + 1]);
    EXPECT_EQ(memory[0], 255);
    // 8-bit samples are unsigned around 128, so the trough at frame 4 is 128 − 127 = 1.
    EXPECT_EQ(memory[8], 1);  // frame 4: 128 - 127
}

TEST_F(Tone, BadFormatsAndSizesAreRefusedWithTheirMessages) {
    // 44 bytes is 11 frames of 4, so it is accepted; 45 is not a multiple of 4, so it is refused
    // with three log lines.
    EXPECT_EQ(Generate(2, 8000, 16, 44, 440), KAVRA_OK);
    log.Take();
    EXPECT_EQ(Generate(2, 8000, 16, 45, 440), E_FAIL);
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"invalid format, dwBufferBytes cannot be divided by nBlockAlign",
                                                    "nBlockAlign = 4", "dwBufferBytes = 45"}));
    FillPcmWfx(&format, 1, 8000, 8);
    // A byte rate of 1 breaks the rate × block align rule, so generation fails and logs the three
    // values it compared.
    format.nAvgBytesPerSec = 1;
    KAVRABUFFERDESC description{36, 0, 8, 0, &format, {}};
    std::vector<unsigned char> out(8);
    EXPECT_EQ(GenerateSineWave(&description, out.data(), 100), E_FAIL);
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"invalid format, nAvgBytesPerSec != nBlockAlign * nSamplePerSec",
                                                    "nAvgBytesPerSec = 1", "nBlockAlign = 1", "nSamplePerSec = 8000"}));
}

}  // namespace
