#include "kavra/reference/loopback.h"

#include <algorithm>
#include <cmath>

namespace kavra::reference {

float NoiseAt(std::uint64_t frame, int channel) {
    // A hash of the frame rather than a generator state: the ring may be filled
    // in any order and the same frame must read the same.
    std::uint64_t x = frame * 2 + static_cast<std::uint64_t>(channel) + 0x9E3779B97F4A7C15ull;
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 31;
    const double unit = static_cast<double>(x >> 11) / 9007199254740992.0;  // [0, 1)
    return static_cast<float>((2.0 * unit - 1.0) * kNoisePeak);
}

DWORD Loopback::DriverFlags() const {
    DWORD flags = faults_.uncertified ? 0 : KAVRACCAPS_CERTIFIED;
    if (faults_.emulated) flags |= KAVRACCAPS_EMULDRIVER;
    return flags;
}

void Loopback::Read(std::uint64_t first, std::uint32_t count, float* stereo) {
    const Faults& faults = faults_;
    const MixerModel& mixer = card_->Mixer();
    // The input the cable ends in carries the line output; the other one is silent.
    StereoScale scale{0.0f, 0.0f};
    if (!faults.noCable && config_.cable != Cable::None) {
        const StereoScale out = mixer.Playback();
        const StereoScale in = mixer.Recording(config_.cable == Cable::Line ? MixerLine::Line : MixerLine::Microphone);
        scale = {out.left * in.left, out.right * in.right};
    }
    if (scale.left != 0.0f || scale.right != 0.0f) {
        card_->ReadOutput(first, count, stereo);
    } else {
        std::fill(stereo, stereo + 2 * std::size_t{count}, 0.0f);
    }
    const float rightLoss = std::pow(10.0f, -static_cast<float>(faults.loopbackRightLossDb) / 20.0f);
    for (std::uint32_t i = 0; i < count; ++i) {
        for (int c = 0; c < 2; ++c) {
            float x = stereo[2 * i + c] * (c == 0 ? scale.left : scale.right);
            // A broken input stage that rectifies: the negative half-waves come back
            // folded up, so a tone is heard an octave up and its own frequency is gone.
            if (faults.loopbackDistorts) x = 2.0f * std::fabs(x);
            if (c == 1) x *= rightLoss;
            x = std::clamp(x * kLineGain, -1.0f, 1.0f);
            stereo[2 * i + c] = std::clamp(x + NoiseAt(first + i, c), -1.0f, 1.0f);
        }
    }
}

}  // namespace kavra::reference
