#pragma once
// The device's sample clock. Every card mixes at one internal rate; a playing
// buffer's position is a 32.32 fixed-point frame index that advances by a fixed
// step per device frame, so cursors, notifications and the mix all follow the
// same integer arithmetic and never drift apart.
#include <cmath>
#include <cstdint>

namespace kavra {

constexpr std::uint32_t kMixRate = 48000;
constexpr std::uint64_t kOne = std::uint64_t{1} << 32;

// Device frame reached at a clock time in microseconds.
constexpr std::uint64_t DeviceFrameAt(std::uint64_t microseconds) {
    return static_cast<std::uint64_t>((static_cast<unsigned __int128>(microseconds) * kMixRate) / 1000000u);
}

// Position step per device frame for a source playing the given frames per second.
inline std::uint64_t StepFor(double framesPerSecond) {
    if (!(framesPerSecond > 0)) return 0;
    return static_cast<std::uint64_t>(std::llround(framesPerSecond * static_cast<double>(kOne) / kMixRate));
}

}  // namespace kavra
