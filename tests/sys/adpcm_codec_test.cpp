// The ADPCM block codec: the block layout against hand-worked blocks, round trips
// of real signals, bounds, and the format record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "sys/mmbase/adpcm.h"

namespace {

using namespace sys::mm;

// Stores the low 16 bits of value little-endian at at and at+1, so −10 becomes the bytes F6 FF;
// the caller must leave room for both bytes.
void Put16(std::vector<std::uint8_t>& block, std::size_t at, int value) {
    block[at] = static_cast<std::uint8_t>(value & 0xFF);
    block[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

// One hand-computed block with its bytes, its channel count and every sample it decodes to, so its
// frame count is expected.size() / channels.
struct HandBlock {
    const char* name;
    std::uint16_t channels;
    std::vector<std::uint8_t> block;
    std::vector<std::int16_t> expected;  // interleaved
};

// Mono: predictor, delta, sample1, sample2, then codes high nibble first.
std::vector<std::uint8_t> MonoBlock(int predictor, int delta, int sample1, int sample2,
                                    std::vector<std::uint8_t> codes) {
    // The mono header takes seven bytes, and each code byte after it holds two 4-bit codes, so a
    // block with two code bytes decodes to 2 header samples plus 4 coded ones, six in all.
    std::vector<std::uint8_t> block(7 + codes.size());
    block[0] = static_cast<std::uint8_t>(predictor);
    Put16(block, 1, delta);
    Put16(block, 3, sample1);
    Put16(block, 5, sample2);
    std::copy(codes.begin(), codes.end(), block.begin() + 7);
    return block;
}

// Each expected list starts with sample2 and then sample1, the order in which the decoder emits
// the header samples, followed by one sample per code.
std::vector<HandBlock> HandBlocks() {
    // Stereo header: both predictors, both deltas, both sample1, both sample2.
    std::vector<std::uint8_t> stereo(14);
    // The stereo header interleaves each field by channel: predictors at bytes 0 and 1, deltas 16
    // and 32 at 2 and 4, sample1 10 and −10 at 6 and 8, sample2 20 and −20 at 10 and 12.
    stereo[0] = 0;
    stereo[1] = 0;
    Put16(stereo, 2, 16);
    Put16(stereo, 4, 32);
    Put16(stereo, 6, 10);
    Put16(stereo, 8, -10);
    Put16(stereo, 10, 20);
    Put16(stereo, 12, -20);
    stereo.push_back(0x1F);  // left +1, right -1
    // With predictor 0 each channel predicts its sample1, so the stereo code byte gives left 10 +
    // 1·16 = 26 and right −10 − 1·32 = −42, after the header pairs (20, −20) and (10, −10).
    return {
        // pred = s1: +1·16 → 116 (delta 16·230/256 → floor 16), −1·16 → 100, −8·16 → −28
        // (delta ×3 → 48), 0 → −28.
        {"predictor0", 1, MonoBlock(0, 16, 100, 50, {0x1F, 0x80}), {50, 100, 116, 100, -28, -28}},
        // pred = 2·s1 − s2: 150+16, 2·166−100−16, 2·216−166−128, 2·138−216.
        {"predictor1", 1, MonoBlock(1, 16, 100, 50, {0x1F, 0x80}), {50, 100, 166, 216, 138, 60}},
        // (460·−3)/256 = −5.39: the division rounds toward zero, then (−2300+624)/256 → −6.
        {"rounds_toward_zero", 1, MonoBlock(5, 16, -3, 0, {0x00}), {0, -3, -5, -6}},
        // The prediction saturates instead of wrapping.
        {"saturates", 1, MonoBlock(1, 4000, 32000, 30000, {0x70}), {30000, 32000, 32767, 32767}},
        {"stereo_interleaves", 2, stereo, {20, -20, 10, -10, 26, -42}},
    };
}

// Runs the decode test once for each entry of HandBlocks.
class HandWorked : public testing::TestWithParam<HandBlock> {};

TEST_P(HandWorked, DecodesAsTheFormatDescribes) {
    const HandBlock& c = GetParam();
    const auto blockAlign = static_cast<std::uint16_t>(c.block.size());
    const std::size_t frames = c.expected.size() / c.channels;
    // The layout formula must agree with the hand count, e.g. a 9-byte mono block gives 6 frames.
    ASSERT_EQ(AdpcmSamplesPerBlock(c.channels, blockAlign), frames);
    // The decoder is offered two more frames than the block holds, so the count it returns must
    // come from the block and not from the room.
    std::vector<std::int16_t> out(c.expected.size() + 4, 0x5555);
    EXPECT_EQ(AdpcmDecode(c.block.data(), c.block.size(), c.channels, blockAlign, out.data(), frames + 2), frames);
    // Trims the spare samples so only the expected prefix is compared.
    out.resize(c.expected.size());
    EXPECT_EQ(out, c.expected);
}

// Names each instance after its case, so a failure reads as, for example,
// Blocks/HandWorked.DecodesAsTheFormatDescribes/saturates.
INSTANTIATE_TEST_SUITE_P(Blocks, HandWorked, testing::ValuesIn(HandBlocks()),
                         [](const testing::TestParamInfo<HandBlock>& info) { return std::string(info.param.name); });

// Interleaved frames of a sine per channel (channel c at frequency × (1 + c/2)).
std::vector<std::int16_t> Sine(std::size_t frames, std::uint16_t channels, double rate, double frequency,
                               double amplitude) {
    // Sample i of channel c sits at i·channels + c, and channel 1 runs at 1.5 times the frequency,
    // so the 440 Hz stereo case puts 660 Hz on the right. The 0.3-radian phase makes the first
    // sample amplitude·32767·sin(0.3) rather than zero.
    std::vector<std::int16_t> pcm(frames * channels);
    for (std::size_t i = 0; i < frames; ++i) {
        for (std::uint16_t c = 0; c < channels; ++c) {
            const double f = frequency * (1.0 + c / 2.0);
            const double v = amplitude * 32767.0 * std::sin(2.0 * M_PI * f * static_cast<double>(i) / rate + 0.3);
            // For amplitudes up to 1.0 the rounded value stays within ±32767, so the cast to
            // int16_t cannot overflow.
            pcm[i * channels + c] = static_cast<std::int16_t>(std::lround(v));
        }
    }
    return pcm;
}

// Returns the signal energy over the error energy in decibels for one channel over the first
// frames frames; 25 dB means an error energy about 1/316 of the signal's. An exact match returns
// 200 instead of dividing by zero.
double SnrDb(const std::vector<std::int16_t>& ref, const std::vector<std::int16_t>& got, std::uint16_t channels,
             std::uint16_t channel, std::size_t frames) {
    double signal = 0.0, noise = 0.0;
    for (std::size_t i = 0; i < frames; ++i) {
        const double r = ref[i * channels + channel];
        const double d = r - got[i * channels + channel];
        signal += r * r;
        noise += d * d;
    }
    return noise == 0.0 ? 200.0 : 10.0 * std::log10(signal / noise);
}

// The result of one round trip: the encoded bytes, the decoded samples sized to whole blocks, and
// the frame count the decoder reported.
struct Coded {
    std::vector<std::uint8_t> bytes;
    std::vector<std::int16_t> pcm;
    std::size_t frames = 0;
};

// The encoder must fill exactly the size AdpcmEncodedBytes gives. The decode capacity is whole
// blocks times samples per block, e.g. 2 blocks of 500 give 1000, so the padding of a last partial
// block is decoded too; the 0x7777 fill makes any slot left unwritten differ from decoded silence.
Coded RoundTrip(const std::vector<std::int16_t>& pcm, std::uint16_t channels, std::uint16_t blockAlign) {
    Coded c;
    const std::size_t frames = pcm.size() / channels;
    c.bytes.resize(AdpcmEncodedBytes(frames, channels, blockAlign));
    EXPECT_EQ(AdpcmEncode(pcm.data(), frames, channels, blockAlign, c.bytes.data(), c.bytes.size()), c.bytes.size());
    const std::size_t capacity = c.bytes.size() / blockAlign * AdpcmSamplesPerBlock(channels, blockAlign);
    c.pcm.assign(capacity * channels, 0x7777);
    c.frames = AdpcmDecode(c.bytes.data(), c.bytes.size(), channels, blockAlign, c.pcm.data(), capacity);
    return c;
}

struct SineCase {
    std::uint16_t channels;
    std::uint32_t rate;
    double frequency;
    double amplitude;
};

class SineRoundTrip : public testing::TestWithParam<SineCase> {};

TEST_P(SineRoundTrip, KeepsTheSignalWellAboveTheCodingNoiseInWholeBlocks) {
    const SineCase& c = GetParam();
    const std::uint16_t blockAlign = AdpcmBlockAlignFor(c.rate, c.channels);
    // As the format-record cases show, samples per block = (blockAlign − 7·channels)·2 / channels
    // + 2: 256 bytes mono gives 249·2 + 2 = 500, and 2048 bytes stereo gives 2034 + 2 = 2036.
    const std::uint32_t perBlock = AdpcmSamplesPerBlock(c.channels, blockAlign);
    // Twenty whole blocks leave no padding, so the encoded size must be exactly 20 × blockAlign
    // and every decoded frame has a matching input frame.
    const std::size_t frames = std::size_t{perBlock} * 20;
    const auto pcm = Sine(frames, c.channels, c.rate, c.frequency, c.amplitude);
    const Coded coded = RoundTrip(pcm, c.channels, blockAlign);
    EXPECT_EQ(coded.bytes.size(), 20u * blockAlign);
    ASSERT_EQ(coded.frames, frames);
    for (std::uint16_t ch = 0; ch < c.channels; ++ch) {
        // Each channel is judged on its own, so damage to one side of a stereo pair cannot hide
        // behind the other.
        EXPECT_GT(SnrDb(pcm, coded.pcm, c.channels, ch, frames), 25.0) << "channel " << ch;
    }
}

// The cases run from a quiet tone at 1 % of full scale at 11025 Hz up to full-scale stereo at
// 44100 Hz, and from 440 to 3000 Hz.
INSTANTIATE_TEST_SUITE_P(Signals, SineRoundTrip,
                         testing::Values(SineCase{1, 8000, 1000, 0.5}, SineCase{2, 8000, 440, 0.5},
                                         SineCase{1, 11025, 1000, 0.01}, SineCase{2, 22050, 1000, 0.25},
                                         SineCase{1, 44100, 3000, 0.5}, SineCase{2, 44100, 1000, 1.0}),
                         [](const testing::TestParamInfo<SineCase>& info) {
                             const SineCase& c = info.param;
                             // Builds names such as 1ch_8000_1000Hz_50, where the last part is the
                             // amplitude in percent.
                             return std::to_string(c.channels) + "ch_" + std::to_string(c.rate) + "_" +
                                    std::to_string(static_cast<int>(c.frequency)) + "Hz_" +
                                    std::to_string(static_cast<int>(c.amplitude * 100));
                         });

TEST(AdpcmEdges, SilenceStaysExactlySilent) {
    const std::uint16_t blockAlign = AdpcmBlockAlignFor(22050, 2);
    const std::vector<std::int16_t> pcm(2 * 3000, 0);
    const Coded coded = RoundTrip(pcm, 2, blockAlign);
    ASSERT_EQ(coded.frames, 3u * AdpcmSamplesPerBlock(2, blockAlign));  // 3000 frames round up to three blocks
    // The check covers the padding frames too, so a silent input must leave even the padded tail
    // exactly zero.
    EXPECT_TRUE(std::all_of(coded.pcm.begin(), coded.pcm.end(), [](std::int16_t s) { return s == 0; }));
}

TEST(AdpcmEdges, FullScaleSquareWaveNeverWrapsAround) {
    const std::uint16_t blockAlign = AdpcmBlockAlignFor(8000, 1);
    std::vector<std::int16_t> pcm(4000);
    // Plateaus of 20 samples alternate between 32767 and −32768, with samples 0–19 high and 20–39
    // low; the 4000 samples fill eight 500-frame blocks at this block size.
    for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = (i / 20) % 2 == 0 ? 32767 : -32768;
    const Coded coded = RoundTrip(pcm, 1, blockAlign);
    ASSERT_GE(coded.frames, pcm.size());
    // Steps overshoot and settle; a wrap would show as the wrong sign mid-plateau.
    for (std::size_t i = 0; i < pcm.size(); ++i) {
        // Skips the first ten samples of each plateau, while the decoder's step is still adapting
        // to the jump.
        if (i % 20 < 10) continue;
        EXPECT_EQ(coded.pcm[i] > 0, pcm[i] > 0) << "sample " << i;
        // The second half of each plateau must also reach about half scale, not merely have the
        // right sign.
        EXPECT_GT(std::abs(int{coded.pcm[i]}), 16000) << "sample " << i;
    }
}

TEST(AdpcmEdges, AnOddTailIsPaddedToAWholeSilentEndedBlock) {
    const std::uint16_t blockAlign = AdpcmBlockAlignFor(11025, 1);
    const std::uint32_t perBlock = AdpcmSamplesPerBlock(1, blockAlign);
    // 37 frames past three whole blocks force a fourth block that is padded.
    const std::size_t frames = 3 * std::size_t{perBlock} + 37;
    const auto pcm = Sine(frames, 1, 11025, 700, 0.5);
    const Coded coded = RoundTrip(pcm, 1, blockAlign);
    EXPECT_EQ(coded.bytes.size(), 4u * blockAlign);
    ASSERT_EQ(coded.frames, 4u * perBlock);
    // The SNR covers the real frames only, not the padding.
    EXPECT_GT(SnrDb(pcm, coded.pcm, 1, 0, frames), 25.0);
    // The padding settles to silence within a few samples of the signal's end.
    for (std::size_t i = frames + 40; i < coded.frames; ++i) EXPECT_LT(std::abs(int{coded.pcm[i]}), 64) << i;
}

TEST(AdpcmBounds, EncodingIntoTooLittleRoomWritesNothing) {
    const std::uint16_t blockAlign = 256;
    const auto pcm = Sine(1000, 1, 8000, 500, 0.5);
    const std::size_t need = AdpcmEncodedBytes(1000, 1, blockAlign);
    // With 256-byte mono blocks of 500 frames, 1000 frames need exactly two blocks, 512 bytes.
    ASSERT_EQ(need, 2u * blockAlign);
    std::vector<std::uint8_t> out(need, 0xAB);
    // One byte too few makes the encoder return 0, and the 0xAB check shows it wrote nothing at
    // all.
    EXPECT_EQ(AdpcmEncode(pcm.data(), 1000, 1, blockAlign, out.data(), need - 1), 0u);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::uint8_t b) { return b == 0xAB; }));
    // Three channels are refused even when there is room enough.
    EXPECT_EQ(AdpcmEncode(pcm.data(), 1000, 3, blockAlign, out.data(), need), 0u);
    EXPECT_EQ(AdpcmEncode(pcm.data(), 1000, 1, 6, out.data(), need), 0u);  // smaller than a header
    EXPECT_EQ(AdpcmEncode(nullptr, 1000, 1, blockAlign, out.data(), need), 0u);
}

TEST(AdpcmBounds, DecodingStopsAtTheEndOfEitherBuffer) {
    const std::uint16_t blockAlign = AdpcmBlockAlignFor(8000, 2);  // 512: 500 frames a block
    const auto pcm = Sine(1500, 2, 8000, 500, 0.5);
    std::vector<std::uint8_t> data(AdpcmEncodedBytes(1500, 2, blockAlign));
    // 1500 frames fill three whole blocks of 500.
    ASSERT_EQ(AdpcmEncode(pcm.data(), 1500, 2, blockAlign, data.data(), data.size()), 3u * blockAlign);

    struct Case {
        std::size_t bytes, room, frames;
    };
    // A stereo block holds 14 header bytes for two frames, then one frame per code byte with one
    // nibble per channel: 2·512 + 14 + 5 bytes decode to 1000 + 2 + 5 = 1007 frames, while a
    // trailing 13 bytes cannot hold a header and add nothing.
    const Case cases[] = {
        {data.size(), 1499, 1499},            // output full first
        {data.size(), 1, 1},                  // only the first header sample
        {2u * blockAlign + 14 + 5, 2000, 1007},  // a short last block: headers plus five frames
        {2u * blockAlign + 13, 2000, 1000},    // less than a header: that block is not there
        {0, 2000, 0},
    };
    for (const Case& c : cases) {
        // Eight guard samples past the offered room, all filled with 0x5A5A.
        std::vector<std::int16_t> out(2 * c.room + 8, 0x5A5A);
        EXPECT_EQ(AdpcmDecode(data.data(), c.bytes, 2, blockAlign, out.data(), c.room), c.frames)
            << c.bytes << " bytes into " << c.room;
        // Every sample past the reported frames must still hold the fill, so the decoder wrote
        // nothing beyond its count or its room.
        for (std::size_t i = 2 * c.frames; i < out.size(); ++i) ASSERT_EQ(out[i], 0x5A5A) << "sample " << i;
    }
}

TEST(AdpcmBounds, GarbageDecodesWithoutGoingOutOfRange) {
    // A fixed seed gives the same garbage on every run.
    std::mt19937 random(7);
    std::vector<std::uint8_t> data(4 * 256);
    for (auto& b : data) b = static_cast<std::uint8_t>(random());
    // The predictor byte at the start of each 256-byte block is forced into 0–6, the seven table
    // entries, so only the delta, the header samples and the codes are random.
    for (std::size_t block = 0; block < 4; ++block) data[block * 256] %= 7;
    std::fill(data.begin() + 7, data.begin() + 256, 0x88);  // every code −8: the delta grows without end
    std::vector<std::int16_t> out(4 * 500);
    // All four blocks must decode in full, 4 × 500 frames, even while the delta keeps growing.
    EXPECT_EQ(AdpcmDecode(data.data(), data.size(), 1, 256, out.data(), out.size()), out.size());

    data[2 * 256] = 7;  // a predictor outside the table: the data ends there
    // Decoding stops before block 2 and keeps blocks 0 and 1, 1000 frames.
    EXPECT_EQ(AdpcmDecode(data.data(), data.size(), 1, 256, out.data(), out.size()), 1000u);
}

TEST(AdpcmFormatRecord, CarriesTheBlockLayoutAndTheStandardPredictors) {
    struct Case {
        std::uint32_t rate;
        std::uint16_t channels, blockAlign, samplesPerBlock;
        std::uint32_t avgBytesPerSec;
    };
    // Byte rate = rate × block / samples per block, rounded down.
    const Case cases[] = {{8000, 1, 256, 500, 4096}, {11025, 2, 512, 500, 11289}, {22050, 1, 512, 1012, 11155},
                          {44100, 2, 2048, 2036, 44359}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        EXPECT_EQ(AdpcmBlockAlignFor(c.rate, c.channels), c.blockAlign);
        // Two spare bytes filled with 0xEE, so a write past the 50-byte record would show at
        // record[50].
        std::vector<std::uint8_t> record(kAdpcmFormatBytes + 2, 0xEE);
        // The record is the 18-byte wave format header plus 32 extra bytes: samples per block, the
        // coefficient count and seven coefficient pairs.
        ASSERT_EQ(WriteAdpcmFormat(c.rate, c.channels, c.blockAlign, record.data(), record.size()), 50u);
        EXPECT_EQ(record[50], 0xEE);
        const WaveFormatFields f = LoadWaveFormat(record.data());
        EXPECT_EQ(f.formatTag, 2);
        EXPECT_EQ(f.channels, c.channels);
        EXPECT_EQ(f.samplesPerSec, c.rate);
        // For example 11025 × 512 / 500 = 11289.6, stored as 11289.
        EXPECT_EQ(f.avgBytesPerSec, c.avgBytesPerSec);
        EXPECT_EQ(f.blockAlign, c.blockAlign);
        EXPECT_EQ(f.bitsPerSample, 4);
        EXPECT_EQ(f.extraBytes, 32);
        // The extra bytes start at offset 18, and each field in them is 16-bit little-endian.
        const std::uint8_t* x = record.data() + 18;
        EXPECT_EQ(x[0] | (x[1] << 8), c.samplesPerBlock);
        EXPECT_EQ(x[2] | (x[3] << 8), 7);
        // Pair 0 (256, 0) predicts sample1 and pair 1 (512, −256) predicts 2·sample1 − sample2,
        // the rules the hand-worked blocks rely on; pair 5 (460, −208) is the one
        // rounds_toward_zero uses.
        const std::int16_t pairs[14] = {256, 0, 512, -256, 0, 0, 192, 64, 240, 0, 460, -208, 392, -232};
        for (int i = 0; i < 14; ++i) {
            EXPECT_EQ(static_cast<std::int16_t>(x[4 + 2 * i] | (x[5 + 2 * i] << 8)), pairs[i]) << "value " << i;
        }
        AdpcmFormat read;
        // Reading the record back must give the same samples per block and byte rate.
        ASSERT_EQ(ReadAdpcmFormat(record.data(), 50, &read), AdpcmFormatStatus::Ok);
        EXPECT_EQ(read.samplesPerBlock, c.samplesPerBlock);
        EXPECT_EQ(read.avgBytesPerSec, c.avgBytesPerSec);
    }
    // 49 bytes, one short of the record, makes the write return 0.
    std::uint8_t small[49];
    EXPECT_EQ(WriteAdpcmFormat(8000, 1, 256, small, sizeof small), 0u);
    std::uint8_t room[50];
    // Three channels and a zero rate are refused even with a full 50 bytes.
    EXPECT_EQ(WriteAdpcmFormat(8000, 3, 256, room, sizeof room), 0u);
    EXPECT_EQ(WriteAdpcmFormat(0, 1, 256, room, sizeof room), 0u);
}

// One change to an otherwise valid record, with the status it must draw.
struct Damage {
    const char* name;
    std::size_t offset;  // little-endian 16-bit field
    int value;
    AdpcmFormatStatus expected;
};

class DamagedRecord : public testing::TestWithParam<Damage> {};

TEST_P(DamagedRecord, IsJudgedMalformedOrUnsupported) {
    const Damage& d = GetParam();
    std::vector<std::uint8_t> record(kAdpcmFormatBytes);
    // The base record, 22050 Hz mono with 512-byte blocks, carries 1012 samples per block and a
    // byte rate of 11155.
    ASSERT_EQ(WriteAdpcmFormat(22050, 1, 512, record.data(), record.size()), record.size());
    // Overwrites one 16-bit field; offset 8 is the low half of the byte rate, whose high half is
    // already zero for 11155.
    Put16(record, d.offset, d.value);
    // No output struct is passed, so only the returned status is checked.
    EXPECT_EQ(ReadAdpcmFormat(record.data(), record.size(), nullptr), d.expected);
}

// Values that break the record's own arithmetic (byte rate, block align, samples per block, extra
// size, coefficient count) are Malformed, while another tag, channel count, bit depth or
// coefficient value is Unsupported. Offset 34 is the first value of pair 3, changed from 192 to
// 193, and 34 extra bytes would run past the 50-byte record.
INSTANTIATE_TEST_SUITE_P(
    Fields, DamagedRecord,
    testing::Values(Damage{"pcm_tag", 0, 1, AdpcmFormatStatus::Unsupported},
                    Damage{"three_channels", 2, 3, AdpcmFormatStatus::Unsupported},
                    Damage{"byte_rate", 8, 11156, AdpcmFormatStatus::Malformed},
                    Damage{"block_align", 12, 513, AdpcmFormatStatus::Malformed},
                    Damage{"eight_bits", 14, 8, AdpcmFormatStatus::Unsupported},
                    Damage{"extra_cut_short", 16, 30, AdpcmFormatStatus::Malformed},
                    Damage{"extra_beyond_record", 16, 34, AdpcmFormatStatus::Malformed},
                    Damage{"samples_per_block", 18, 1011, AdpcmFormatStatus::Malformed},
                    Damage{"six_coefficients", 20, 6, AdpcmFormatStatus::Malformed},
                    Damage{"eight_coefficients", 20, 8, AdpcmFormatStatus::Malformed},
                    Damage{"own_coefficient", 22 + 4 * 3, 193, AdpcmFormatStatus::Unsupported}),
    [](const testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

}  // namespace
