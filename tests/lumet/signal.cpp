/*
 * Builds test audio. Synthesize sums sine tones scaled by kFullScale onto a constant offset and
 * adds seeded Gaussian noise. Encode interleaves the channels into PCM: unsigned 8-bit, otherwise
 * signed 16-bit little-endian. PcmFormat describes that layout. Encode takes its frame count from
 * the first channel, so every channel must hold at least that many samples.
 */
#include "tests/lumet/signal.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace lumet_test {

std::vector<double> Synthesize(const ChannelSignal& signal, uint32_t rate, uint32_t frames, uint32_t seed) {
    std::vector<double> out(frames, signal.offset);
    for (const Tone& tone : signal.tones) {
        const double step = 2.0 * std::numbers::pi * tone.frequency / rate;
        for (uint32_t i = 0; i < frames; ++i) out[i] += tone.amplitude * kFullScale * std::sin(step * i + tone.phase);
    }
    if (signal.noiseRms > 0.0) {
        std::mt19937 random(seed);
        std::normal_distribution<double> noise(0.0, signal.noiseRms);
        for (double& v : out) v += noise(random);
    }
    return out;
}

std::vector<unsigned char> Encode(const std::vector<std::vector<double>>& channels, uint16_t bits) {
    const std::size_t frames = channels.front().size();
    std::vector<unsigned char> bytes;
    bytes.reserve(frames * channels.size() * (bits / 8));
    for (std::size_t i = 0; i < frames; ++i) {
        for (const auto& channel : channels) {
            if (bits == 8) {
                // 8-bit PCM is unsigned around 128. A value on the 16-bit scale is divided by 256
                // and shifted up, so 16384 becomes 192.
                const double v = std::clamp(std::round(channel[i] / 256.0) + 128.0, 0.0, 255.0);
                bytes.push_back(static_cast<unsigned char>(v));
            } else {
                // Clamping before the cast makes out-of-range sums saturate instead of wrapping,
                // and the low byte is written first.
                const auto v = static_cast<int16_t>(std::clamp(std::round(channel[i]), -32768.0, 32767.0));
                const auto u = static_cast<uint16_t>(v);
                bytes.push_back(static_cast<unsigned char>(u & 0xFF));
                bytes.push_back(static_cast<unsigned char>(u >> 8));
            }
        }
    }
    return bytes;
}

LUMET_WAVEFORMAT PcmFormat(uint32_t rate, uint16_t channels, uint16_t bits) {
    LUMET_WAVEFORMAT format{};
    format.wFormatTag = LUMET_WAVE_FORMAT_PCM;
    format.nChannels = channels;
    format.nSamplesPerSec = rate;
    // Two channels of 16 bits give a 4-byte block, which at 44100 Hz means 176400 bytes per
    // second.
    format.nBlockAlign = static_cast<uint16_t>(channels * bits / 8);
    format.nAvgBytesPerSec = rate * format.nBlockAlign;
    format.wBitsPerSample = bits;
    return format;
}

}  // namespace lumet_test
