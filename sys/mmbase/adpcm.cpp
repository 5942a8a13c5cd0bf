/*
 * Encodes and decodes block ADPCM, and reads and writes its 50-byte format record.
 * AdpcmSamplesPerBlock derives the block layout, and every entry point rejects a layout for which
 * it returns 0. For each channel of each block, the encoder picks a predictor and starting delta
 * with ChooseEncoding, then runs EncodeChannel. EncodeChannel steps the same Channel state the
 * decoder uses, so both reconstruct identical samples. Headers are packed at HeaderLayout's
 * offsets, with codes as nibbles after them, and the decoder reads them back in the same order.
 */
#include "sys/mmbase/adpcm.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <vector>

namespace sys::mm {
namespace {

// How the quantiser delta follows each 4-bit code, in 1/256 (indexed by the code's
// unsigned nibble: 0..7, then -8..-1).
constexpr std::array<std::int32_t, 16> kAdapt = {230, 230, 230, 230, 307, 409, 512, 614,
                                                 768, 614, 512, 409, 307, 230, 230, 230};
// Floor for the quantiser step: Quantise divides by delta, so it must never reach zero.
constexpr std::int64_t kMinDelta = 16;
// A ceiling keeps the arithmetic defined on any input, garbage included; real
// signals never come near it, and encoder and decoder apply it alike.
constexpr std::int64_t kMaxDelta = std::int64_t{1} << 22;

// Little-endian helpers: Put16 of 0x1234 writes 0x34 then 0x12.
void Put16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value & 0xFF);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}
void Put32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF);
}
std::uint16_t Get16(const std::uint8_t* at) { return static_cast<std::uint16_t>(at[0] | (at[1] << 8)); }
std::uint32_t Get32(const std::uint8_t* at) {
    return std::uint32_t{at[0]} | (std::uint32_t{at[1]} << 8) | (std::uint32_t{at[2]} << 16) |
           (std::uint32_t{at[3]} << 24);
}

// One channel's decoder state; the encoder runs the same steps, so both agree
// sample for sample.
struct Channel {
    // coef1 and coef2 come from the predictor table, in 1/256.
    std::int64_t coef1 = 0;
    std::int64_t coef2 = 0;
    std::int64_t delta = kMinDelta;
    std::int64_t sample1 = 0;  // newest
    std::int64_t sample2 = 0;

    // The format divides by 256 (rounding toward zero), not an arithmetic shift.
    std::int64_t Predict() const { return (sample1 * coef1 + sample2 * coef2) / 256; }

    // code in -8..7.
    std::int16_t Step(int code) {
        // Prediction plus the scaled code, held to the 16-bit range; e.g. prediction 1000, code -3
        // and delta 100 give 700.
        const std::int64_t value = std::clamp<std::int64_t>(Predict() + code * delta, -32768, 32767);
        sample2 = sample1;
        sample1 = value;
        // The next delta follows the code just used: delta 100 after code 4 becomes 100 × 307 /
        // 256 = 119, while code -8 (nibble 8) triples it.
        delta = std::clamp<std::int64_t>(delta * kAdapt[static_cast<unsigned>(code) & 0xF] / 256, kMinDelta,
                                         kMaxDelta);
        return static_cast<std::int16_t>(value);
    }
};

int Quantise(std::int64_t error, std::int64_t delta) {
    // Rounds to the nearest step, halves away from zero, alike for both signs: error 50 with delta
    // 16 gives (50 + 8) / 16 = 3, and error -50 gives -3. Large errors saturate at -8 or 7.
    const std::int64_t q = error >= 0 ? (error + delta / 2) / delta : -((-error + delta / 2) / delta);
    return static_cast<int>(std::clamp<std::int64_t>(q, -8, 7));
}

// Encodes one channel's samples of a block (x[0], x[1] go into the header) with a
// predictor and a starting delta; returns the squared error and, if asked, the
// codes for x[2..].
std::int64_t EncodeChannel(const std::vector<std::int16_t>& x, std::size_t predictor, std::int64_t delta0,
                           std::int8_t* codes) {
    Channel c;
    c.coef1 = kAdpcmCoef1[predictor];
    c.coef2 = kAdpcmCoef2[predictor];
    c.delta = delta0;
    c.sample1 = x[1];
    c.sample2 = x[0];
    std::int64_t squared = 0;
    // x[0] and x[1] travel raw in the header, so codes start at the third sample.
    for (std::size_t i = 2; i < x.size(); ++i) {
        const int code = Quantise(x[i] - c.Predict(), c.delta);
        // The error is measured against the sample Step reconstructs, clamping included, which is
        // what a decoder will output; Step also advances the state exactly as decoding would.
        const std::int64_t error = x[i] - std::int64_t{c.Step(code)};
        squared += error * error;
        if (codes != nullptr) codes[i - 2] = static_cast<std::int8_t>(code);
    }
    return squared;
}

struct Choice {
    std::size_t predictor = 0;
    std::int64_t delta = kMinDelta;
};

// Tries every predictor with a few starting deltas scaled from its first
// residuals and keeps the pair with the least error over the whole block.
Choice ChooseEncoding(const std::vector<std::int16_t>& x) {
    Choice best;
    std::int64_t bestError = std::numeric_limits<std::int64_t>::max();
    // Up to eight residuals estimate each predictor's typical error magnitude.
    constexpr std::size_t kProbe = 8;
    for (std::size_t p = 0; p < kAdpcmCoefficients; ++p) {
        std::int64_t sum = 0;
        std::size_t n = 0;
        for (std::size_t i = 2; i < x.size() && n < kProbe; ++i, ++n) {
            const std::int64_t predicted = (std::int64_t{x[i - 1]} * kAdpcmCoef1[p] + std::int64_t{x[i - 2]} * kAdpcmCoef2[p]) / 256;
            sum += std::llabs(x[i] - predicted);
        }
        const std::int64_t mean = n == 0 ? 0 : sum / static_cast<std::int64_t>(n);
        // Three starting deltas per predictor make 21 full trial encodings per channel per block.
        // A mean residual of 100 tries 25, 50 and 100; a mean of 20 tries 16, 16 and 20 after the
        // floor.
        for (std::int64_t divisor : {4, 2, 1}) {
            const std::int64_t delta = std::clamp<std::int64_t>(mean / divisor, kMinDelta, 32767);
            const std::int64_t error = EncodeChannel(x, p, delta, nullptr);
            // Strict comparison keeps the earliest pair on ties; a block of only two samples
            // scores 0 everywhere and gets predictor 0 with delta 16.
            if (error < bestError) {
                bestError = error;
                best = {p, delta};
            }
        }
    }
    return best;
}

// Header field offsets in a block of the given channel count.
struct HeaderLayout {
    std::size_t delta, sample1, sample2, codes;
    // Each field runs across all channels before the next: the predictor byte, then the 16-bit
    // delta, sample1 and sample2. Mono puts them at 0, 1, 3 and 5 with codes at 7; stereo puts
    // them at 0, 2, 6 and 10 with codes at 14.
    explicit HeaderLayout(std::size_t channels)
        : delta(channels), sample1(3 * channels), sample2(5 * channels), codes(7 * channels) {}
};

bool ValidChannels(std::uint16_t channels) { return channels == 1 || channels == 2; }

}  // namespace

// Fixed little-endian offsets 0 to 17 of the wave format header; LoadWaveFormat reads the same
// ones.
void StoreWaveFormat(const WaveFormatFields& f, std::uint8_t* out) {
    Put16(out + 0, f.formatTag);
    Put16(out + 2, f.channels);
    Put32(out + 4, f.samplesPerSec);
    Put32(out + 8, f.avgBytesPerSec);
    Put16(out + 12, f.blockAlign);
    Put16(out + 14, f.bitsPerSample);
    Put16(out + 16, f.extraBytes);
}

WaveFormatFields LoadWaveFormat(const std::uint8_t* in) {
    WaveFormatFields f;
    f.formatTag = Get16(in + 0);
    f.channels = Get16(in + 2);
    f.samplesPerSec = Get32(in + 4);
    f.avgBytesPerSec = Get32(in + 8);
    f.blockAlign = Get16(in + 12);
    f.bitsPerSample = Get16(in + 14);
    f.extraBytes = Get16(in + 16);
    return f;
}

std::uint32_t AdpcmSamplesPerBlock(std::uint16_t channels, std::uint16_t blockAlign) {
    if (!ValidChannels(channels)) return 0;
    const std::size_t header = kAdpcmHeaderBytesPerChannel * channels;
    if (blockAlign < header) return 0;
    // Two header samples plus two codes per byte per channel: mono 256 gives 2 + 249 × 2 = 500,
    // and stereo 512 gives 2 + 498 × 2 / 2 = 500.
    return static_cast<std::uint32_t>(2 + (blockAlign - header) * 2 / channels);
}

std::uint16_t AdpcmBlockAlignFor(std::uint32_t rate, std::uint16_t channels) {
    if (!ValidChannels(channels)) return 0;
    // One 256-byte unit per channel per whole 11025 Hz of rate, at least 1 and at most 64: 8000 Hz
    // gives 256 per channel, and 44100 Hz stereo gives 256 × 4 × 2 = 2048.
    const std::uint32_t scale = std::clamp<std::uint32_t>(rate / 11025, 1, 64);
    return static_cast<std::uint16_t>(256 * scale * channels);
}

std::uint32_t AdpcmAvgBytesPerSec(std::uint32_t rate, std::uint16_t channels, std::uint16_t blockAlign) {
    const std::uint32_t perBlock = AdpcmSamplesPerBlock(channels, blockAlign);
    if (perBlock == 0) return 0;
    // Widened to 64 bits before multiplying; 11025 Hz mono with 256-byte blocks gives 11025 × 256
    // / 500 = 5644.
    return static_cast<std::uint32_t>(std::uint64_t{rate} * blockAlign / perBlock);
}

AdpcmFormatStatus ReadAdpcmFormat(const std::uint8_t* record, std::size_t bytes, AdpcmFormat* out) {
    // Header length is checked first, which also keeps the subtraction below from wrapping.
    if (record == nullptr || bytes < kWaveFormatHeaderBytes) return AdpcmFormatStatus::Malformed;
    const WaveFormatFields f = LoadWaveFormat(record);
    // Tag, channel and width checks come before the extra-byte checks, so an unknown tag with too
    // few extra bytes reads as Unsupported.
    if (f.formatTag != kWaveFormatAdpcm || !ValidChannels(f.channels) || f.bitsPerSample != kAdpcmBitsPerSample) {
        return AdpcmFormatStatus::Unsupported;
    }
    if (f.extraBytes < kAdpcmExtraBytes || bytes - kWaveFormatHeaderBytes < f.extraBytes) {
        return AdpcmFormatStatus::Malformed;
    }
    const std::uint8_t* extra = record + kWaveFormatHeaderBytes;
    const std::uint16_t perBlock = Get16(extra);
    const std::uint16_t count = Get16(extra + 2);
    // Fewer than 7 pairs, or extra bytes too short for the pairs claimed, is Malformed; a complete
    // table with more pairs is Unsupported.
    if (count < kAdpcmCoefficients || f.extraBytes < 4u + 4u * count) return AdpcmFormatStatus::Malformed;
    if (count != kAdpcmCoefficients) return AdpcmFormatStatus::Unsupported;
    for (std::size_t i = 0; i < kAdpcmCoefficients; ++i) {
        // Stored as 16-bit two's complement, so -256 arrives as 0xFF00 and is turned back.
        const auto c1 = static_cast<std::int16_t>(Get16(extra + 4 + 4 * i));
        const auto c2 = static_cast<std::int16_t>(Get16(extra + 6 + 4 * i));
        if (c1 != kAdpcmCoef1[i] || c2 != kAdpcmCoef2[i]) return AdpcmFormatStatus::Unsupported;
    }
    const std::uint32_t expected = AdpcmSamplesPerBlock(f.channels, f.blockAlign);
    // The byte rate must match the rounded-down value exactly, e.g. 5644 for 11025 Hz mono with
    // 256-byte blocks.
    if (f.samplesPerSec == 0 || expected == 0 || perBlock != expected ||
        f.avgBytesPerSec != AdpcmAvgBytesPerSec(f.samplesPerSec, f.channels, f.blockAlign)) {
        return AdpcmFormatStatus::Malformed;
    }
    if (out != nullptr) {
        out->samplesPerSec = f.samplesPerSec;
        out->channels = f.channels;
        out->blockAlign = f.blockAlign;
        out->samplesPerBlock = expected;
        out->avgBytesPerSec = f.avgBytesPerSec;
    }
    return AdpcmFormatStatus::Ok;
}

std::size_t WriteAdpcmFormat(std::uint32_t rate, std::uint16_t channels, std::uint16_t blockAlign, std::uint8_t* out,
                             std::size_t outBytes) {
    const std::uint32_t perBlock = AdpcmSamplesPerBlock(channels, blockAlign);
    // The samples-per-block field is 16 bits wide: mono blocks above 32773 bytes give more than
    // 65535 samples and are refused.
    if (out == nullptr || outBytes < kAdpcmFormatBytes || rate == 0 || perBlock == 0 || perBlock > 0xFFFF) return 0;
    WaveFormatFields f;
    f.formatTag = kWaveFormatAdpcm;
    f.channels = channels;
    f.samplesPerSec = rate;
    f.avgBytesPerSec = AdpcmAvgBytesPerSec(rate, channels, blockAlign);
    f.blockAlign = blockAlign;
    f.bitsPerSample = kAdpcmBitsPerSample;
    f.extraBytes = kAdpcmExtraBytes;
    StoreWaveFormat(f, out);
    std::uint8_t* extra = out + kWaveFormatHeaderBytes;
    Put16(extra, static_cast<std::uint16_t>(perBlock));
    Put16(extra + 2, static_cast<std::uint16_t>(kAdpcmCoefficients));
    for (std::size_t i = 0; i < kAdpcmCoefficients; ++i) {
        Put16(extra + 4 + 4 * i, static_cast<std::uint16_t>(kAdpcmCoef1[i]));
        Put16(extra + 6 + 4 * i, static_cast<std::uint16_t>(kAdpcmCoef2[i]));
    }
    return kAdpcmFormatBytes;
}

std::size_t AdpcmEncodedBytes(std::size_t frames, std::uint16_t channels, std::uint16_t blockAlign) {
    const std::uint32_t perBlock = AdpcmSamplesPerBlock(channels, blockAlign);
    if (perBlock == 0) return 0;
    // Whole blocks, rounded up: with 500 samples per block, 1000 frames take 2 blocks and 1001
    // frames take 3.
    return (frames + perBlock - 1) / perBlock * blockAlign;
}

std::size_t AdpcmEncode(const std::int16_t* pcm, std::size_t frames, std::uint16_t channels,
                        std::uint16_t blockAlign, std::uint8_t* out, std::size_t outBytes) {
    const std::uint32_t perBlock = AdpcmSamplesPerBlock(channels, blockAlign);
    if (perBlock == 0 || out == nullptr || (pcm == nullptr && frames != 0)) return 0;
    const std::size_t total = AdpcmEncodedBytes(frames, channels, blockAlign);
    if (outBytes < total) return 0;
    const HeaderLayout at(channels);
    std::vector<std::int16_t> x(perBlock);
    // perBlock is at least 2 for any layout that passed, so the size cannot wrap.
    std::vector<std::int8_t> codes(perBlock - 2);
    std::uint8_t* block = out;
    for (std::size_t first = 0; first < frames; first += perBlock, block += blockAlign) {
        const std::size_t here = std::min<std::size_t>(perBlock, frames - first);
        // Zeroed because codes are ORed into their bytes below.
        std::fill(block, block + blockAlign, 0);
        for (std::size_t c = 0; c < channels; ++c) {
            // One channel is pulled out of the interleaved input; frames past the input's end are
            // encoded as silence.
            for (std::size_t i = 0; i < perBlock; ++i) x[i] = i < here ? pcm[(first + i) * channels + c] : 0;
            const Choice choice = ChooseEncoding(x);
            EncodeChannel(x, choice.predictor, choice.delta, codes.data());
            block[c] = static_cast<std::uint8_t>(choice.predictor);
            Put16(block + at.delta + 2 * c, static_cast<std::uint16_t>(choice.delta));
            // The header keeps x[1] as the newer sample and x[0] as the older; decoding outputs
            // the older one first.
            Put16(block + at.sample1 + 2 * c, static_cast<std::uint16_t>(x[1]));
            Put16(block + at.sample2 + 2 * c, static_cast<std::uint16_t>(x[0]));
            for (std::size_t i = 0; i + 2 < perBlock; ++i) {
                const std::size_t nibble = i * channels + c;
                const auto code = static_cast<std::uint8_t>(static_cast<std::uint8_t>(codes[i]) & 0xF);
                // Nibbles are counted frame by frame with channels interleaved, the even one in
                // the high half. In stereo, frame 2's left code is the high nibble of the first
                // code byte and its right code is the low nibble.
                block[at.codes + nibble / 2] |= (nibble % 2 == 0) ? static_cast<std::uint8_t>(code << 4) : code;
            }
        }
    }
    return total;
}

std::size_t AdpcmDecode(const std::uint8_t* data, std::size_t bytes, std::uint16_t channels,
                        std::uint16_t blockAlign, std::int16_t* pcm, std::size_t pcmFrames) {
    const std::uint32_t perBlock = AdpcmSamplesPerBlock(channels, blockAlign);
    if (perBlock == 0 || (data == nullptr && bytes != 0) || (pcm == nullptr && pcmFrames != 0)) return 0;
    const HeaderLayout at(channels);
    const std::size_t header = at.codes;
    std::size_t written = 0;
    // Only blocks whose headers are all present are decoded; trailing bytes shorter than that are
    // ignored.
    for (std::size_t offset = 0; offset + header <= bytes && written < pcmFrames; offset += blockAlign) {
        const std::uint8_t* block = data + offset;
        const std::size_t blockBytes = std::min<std::size_t>(blockAlign, bytes - offset);
        // Fresh state per block: nothing carries over between blocks.
        std::array<Channel, 2> state;
        for (std::size_t c = 0; c < channels; ++c) {
            // An index outside the table means the data is not ADPCM: stop there.
            if (block[c] >= kAdpcmCoefficients) return written;
            state[c].coef1 = kAdpcmCoef1[block[c]];
            state[c].coef2 = kAdpcmCoef2[block[c]];
            // Header values are read as signed 16-bit, matching the encoder, which stores deltas
            // of 16 to 32767.
            state[c].delta = static_cast<std::int16_t>(Get16(block + at.delta + 2 * c));
            state[c].sample1 = static_cast<std::int16_t>(Get16(block + at.sample1 + 2 * c));
            state[c].sample2 = static_cast<std::int16_t>(Get16(block + at.sample2 + 2 * c));
        }
        // A short last block yields as many frames as its code bytes cover: mono with 256-byte
        // blocks and 17 bytes left gives 2 + 10 × 2 = 22.
        const std::size_t frames = std::min<std::size_t>(2 + (blockBytes - header) * 2 / channels, perBlock);
        for (std::size_t i = 0; i < frames && written < pcmFrames; ++i, ++written) {
            for (std::size_t c = 0; c < channels; ++c) {
                std::int16_t value;
                if (i == 0) {
                    value = static_cast<std::int16_t>(state[c].sample2);
                } else if (i == 1) {
                    value = static_cast<std::int16_t>(state[c].sample1);
                } else {
                    const std::size_t nibble = (i - 2) * channels + c;
                    const std::uint8_t byte = block[header + nibble / 2];
                    const int code = nibble % 2 == 0 ? byte >> 4 : byte & 0xF;
                    // The nibble is sign-extended: 15 becomes -1 and 8 becomes -8.
                    value = state[c].Step(code >= 8 ? code - 16 : code);
                }
                pcm[written * channels + c] = value;
            }
        }
    }
    return written;
}

}  // namespace sys::mm
