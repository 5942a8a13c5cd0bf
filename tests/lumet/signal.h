#pragma once
// Synthesised test signals in 16-bit units and their encoding as PCM bytes.
#include "lumet/lumet.h"

#include <cstdint>
#include <vector>

namespace lumet_test {

constexpr double kFullScale = 32767.0;

struct Tone {
    double frequency;
    double amplitude;  // fraction of full scale; above 1 clips when encoded
    double phase = 0.0;
};

struct ChannelSignal {
    std::vector<Tone> tones;
    double noiseRms = 0.0;  // Gaussian noise, 16-bit units
    double offset = 0.0;    // DC, 16-bit units
};

// One channel's samples in 16-bit units, not yet rounded or clipped.
std::vector<double> Synthesize(const ChannelSignal& signal, uint32_t rate, uint32_t frames, uint32_t seed = 1);

// Interleaves channels into PCM bytes, rounding and clipping to the sample size
// (8-bit: unsigned, value / 256 + 128).
std::vector<unsigned char> Encode(const std::vector<std::vector<double>>& channels, uint16_t bits);

LUMET_WAVEFORMAT PcmFormat(uint32_t rate, uint16_t channels, uint16_t bits);

// Power of a sine with the given fraction of full scale, in 16-bit units squared.
inline double SinePower(double amplitude) { return amplitude * kFullScale * amplitude * kFullScale / 2.0; }

}  // namespace lumet_test
