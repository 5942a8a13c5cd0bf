#pragma once
// Synthesised material for the embedded wave files: sounds an engineer can follow by
// ear, each in [-1, 1], interleaved when stereo.
#include <cstdint>
#include <vector>

namespace sounds {

using Samples = std::vector<float>;

Samples Arpeggio(std::uint32_t rate, std::size_t frames);          // C-E-G-C, mono
Samples Sweep(std::uint32_t rate, std::size_t frames);             // 150 Hz to 5 kHz glide, mono
Samples PingPong(std::uint32_t rate, std::size_t frames);          // melody alternating left/right
Samples Vowels(std::uint32_t rate, std::size_t frames);            // a-e-i-o-u on a voice-like pulse, mono
Samples PanningGlide(std::uint32_t rate, std::size_t frames);      // rising tone moving left to right
Samples Chords(std::uint32_t rate, std::size_t frames);            // I-IV-V-I, stereo
Samples PinkNoise(std::uint32_t rate, std::size_t frames);         // stereo, about -12 dB

// Converts to little-endian PCM of 8 (unsigned) or 16 (signed) bits.
std::vector<std::uint8_t> ToPcm(const Samples& samples, int bits);

}  // namespace sounds
