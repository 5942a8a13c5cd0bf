#pragma once
// Conversion of the input (stereo float at the device rate) into a capture ring's
// PCM format: linear interpolation to the ring's rate, mono as the mean of both
// channels, rounding to 8 or 16 bits with saturation.
#include <cstdint>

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

}  // namespace kavra
