#pragma once
// Conversion of the input (stereo float at the device rate) into a capture ring's
// PCM format: linear interpolation to the ring's rate, mono as the mean of both
// channels, rounding to 8 or 16 bits with saturation. A wave-mapped ADPCM ring
// records 16-bit PCM the same way and stores it encoded, block by block.
#include <cstdint>
#include <vector>

#include "kavra/core/format.h"

namespace kavra {

class CaptureInput;

// Device frames (kMixRate) from the start of a run to its capture frame k, 32.32 fixed point.
std::uint64_t DevicePositionOf(std::uint64_t k, std::uint32_t rate);
// Capture frames of a run taken after the given device frames.
std::uint64_t CaptureFramesAfter(std::uint64_t deviceFrames, std::uint32_t rate);

// Writes capture frames [k0, k1) of a run that began at device frame origin into
// ring frames (ringStart + k - k0) mod ringFrames. Reads the input in pieces.
void FillCapture(CaptureInput& input, const PcmLayout& layout, std::uint64_t origin, std::uint64_t k0,
                 std::uint64_t k1, std::uint8_t* ring, std::uint32_t ringFrames, std::uint32_t ringStart);

// One frame into PCM bytes.
void StoreFrame(const PcmLayout& layout, float left, float right, std::uint8_t* out);

// How a ring holds what the device records. The ring is counted in units: a PCM
// frame, or an ADPCM block of unitFrames frames. Cursors move in whole units.
struct CaptureCoding {
    PcmLayout pcm;                 // what the converter produces
    bool adpcm = false;
    std::uint32_t unitFrames = 1;  // frames per unit
    std::uint16_t unitBytes = 0;   // bytes per unit (the format's block align)
};

// The format has been checked (PCM, or ADPCM with a wave-mapped buffer).
CaptureCoding CodingOf(const tWAVEFORMATEX& format);

// A ring of the given bytes (whole units) holding silence.
std::vector<std::uint8_t> SilentRing(const CaptureCoding& coding, std::uint32_t bytes);

// Writes units [u0, u1) of a run that began at device frame origin into ring
// units (ringStart + u - u0) mod ringUnits.
void FillCaptureUnits(CaptureInput& input, const CaptureCoding& coding, std::uint64_t origin, std::uint64_t u0,
                      std::uint64_t u1, std::uint8_t* ring, std::uint32_t ringUnits, std::uint32_t ringStart);

}  // namespace kavra
