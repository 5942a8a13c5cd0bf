#include "kavra/reference/loopback.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <utility>
#include <vector>

#include "kavra/core/timeline.h"

namespace kavra::reference {
namespace {

constexpr std::uint64_t kFramesPerMs = kMixRate / 1000;
// The stream of the noise fault, apart from the noise floor's.
constexpr std::uint64_t kNoiseFaultSalt = 0x5DEECE66Dull;

// Per frame of `samples` (one channel of `frames` stereo frames), the largest magnitude
// among it and the `window` - 1 frames before it.
std::vector<float> SlidingPeak(const std::vector<float>& stereo, std::size_t frames, int channel,
                               std::size_t window) {
    std::vector<float> peak(frames);
    std::deque<std::size_t> candidates;  // frames whose magnitude falls along the deque
    for (std::size_t i = 0; i < frames; ++i) {
        const float value = std::fabs(stereo[2 * i + static_cast<std::size_t>(channel)]);
        while (!candidates.empty() &&
               std::fabs(stereo[2 * candidates.back() + static_cast<std::size_t>(channel)]) <= value) {
            candidates.pop_back();
        }
        candidates.push_back(i);
        if (candidates.front() + window <= i) candidates.pop_front();
        peak[i] = std::fabs(stereo[2 * candidates.front() + static_cast<std::size_t>(channel)]);
    }
    return peak;
}

// What the line input's channels hear of the output's (`frames` stereo frames, in
// place): the channels as the loopback_channels fault routes them, then each with
// the other one loopback_crosstalk dB down.
void Route(const Faults& faults, std::vector<float>& stereo, std::size_t frames) {
    if (faults.loopbackChannels == LoopbackChannels::Straight && !faults.loopbackCrosstalkDb.has_value()) return;
    const float leak =
        faults.loopbackCrosstalkDb.has_value() ? std::pow(10.0f, static_cast<float>(*faults.loopbackCrosstalkDb) / 20.0f) : 0.0f;
    for (std::size_t i = 0; i < frames; ++i) {
        float left = stereo[2 * i];
        float right = stereo[2 * i + 1];
        if (faults.loopbackChannels == LoopbackChannels::Swapped) std::swap(left, right);
        if (faults.loopbackChannels == LoopbackChannels::LeftOnBoth) right = left;
        stereo[2 * i] = left + leak * right;
        stereo[2 * i + 1] = right + leak * left;
    }
}

// Output frames the low-pass fault runs over before the first one heard, from rest:
// what came before them has died away to below 1e-13 even at its lowest corner (100 Hz).
constexpr std::size_t kLowpassSettleFrames = 2400;

// A first-order low-pass with its -3 dB corner at `hz` over one read's output frames
// (`frames` stereo frames, in place, in time order from rest): the bilinear transform
// of 1 / (1 + s / wc) with the corner prewarped, so that
// |H(f)| = 1 / sqrt(1 + (tan(pi f / fs) / tan(pi hz / fs))^2) at the card's rate fs.
void LowPass(std::uint32_t hz, std::vector<float>& stereo, std::size_t frames) {
    const double k = std::tan(M_PI * hz / kMixRate);
    const double b = k / (1.0 + k);
    const double a = (1.0 - k) / (1.0 + k);
    for (std::size_t c = 0; c < 2; ++c) {
        double before = 0.0;  // the input one frame back
        double y = 0.0;
        for (std::size_t i = 0; i < frames; ++i) {
            const double x = stereo[2 * i + c];
            y = b * (x + before) + a * y;
            before = x;
            stereo[2 * i + c] = static_cast<float>(y);
        }
    }
}

}  // namespace

float UniformAt(std::uint64_t frame, int channel, std::uint64_t salt) {
    // A hash of the frame rather than a generator state: the ring may be filled
    // in any order and the same frame must read the same.
    std::uint64_t x = frame * 2 + static_cast<std::uint64_t>(channel) + 0x9E3779B97F4A7C15ull + salt * 0xD1B54A32D192ED03ull;
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 31;
    const double unit = static_cast<double>(x >> 11) / 9007199254740992.0;  // [0, 1)
    return static_cast<float>(2.0 * unit - 1.0);
}

float NoiseAt(std::uint64_t frame, int channel) { return UniformAt(frame, channel, 0) * kNoisePeak; }

DWORD Loopback::DriverFlags() const {
    DWORD flags = faults_.uncertified ? 0 : KAVRACCAPS_CERTIFIED;
    if (faults_.emulated) flags |= KAVRACCAPS_EMULDRIVER;
    return flags;
}

std::uint64_t Loopback::Anchor(std::uint64_t first) {
    std::uint64_t expected = std::numeric_limits<std::uint64_t>::max();
    anchor_.compare_exchange_strong(expected, first);
    return anchor_.load();
}

std::int64_t Loopback::SourceOf(std::uint64_t frame) const {
    auto source = static_cast<std::int64_t>(frame) - kAnalogDelayFrames -
                  static_cast<std::int64_t>(faults_.loopbackLatencyFrames);
    if (faults_.loopbackDropEveryMs != 0) {
        const std::uint64_t anchor = anchor_.load();
        const std::uint64_t every = faults_.loopbackDropEveryMs * kFramesPerMs;
        const std::uint64_t dropped = frame < anchor ? 0 : std::min<std::uint64_t>((frame - anchor) / every, kDropBudgetFrames);
        source += static_cast<std::int64_t>(dropped) - static_cast<std::int64_t>(kDropBudgetFrames);
    }
    return source;
}

bool Loopback::PopAt(std::uint64_t frame) const {
    if (faults_.loopbackPop <= 0.0f) return false;
    const std::uint64_t anchor = anchor_.load();
    const std::uint64_t every = faults_.loopbackPopEveryMs * kFramesPerMs;
    return frame > anchor && (frame - anchor) % every == 0;
}

void Loopback::Read(std::uint64_t first, std::uint32_t count, float* stereo) {
    const Faults& faults = faults_;
    if (count == 0) return;
    Anchor(first);
    const MixerModel& mixer = card_->Mixer();
    // The input the cable ends in carries the line output; the other one is silent.
    StereoScale scale{0.0f, 0.0f};
    if (!faults.noCable && config_.cable != Cable::None) {
        const StereoScale out = mixer.Playback();
        const StereoScale in = mixer.Recording(config_.cable == Cable::Line ? MixerLine::Line : MixerLine::Microphone);
        scale = {out.left * in.left, out.right * in.right};
    }
    // The output frames heard, from the envelope's window (or the low-pass's settling)
    // before the first one on.
    const bool harmonic = faults.loopbackHarmonicDb.has_value();
    const bool levelled = faults.loopbackGainErrorDb != 0;  // the gain follows the tone's level
    const std::size_t lead = std::max<std::size_t>(harmonic || levelled ? kEnvelopeFrames - 1 : 0,
                                                   faults.loopbackLowpassHz.has_value() ? kLowpassSettleFrames : 0);
    const std::int64_t from = SourceOf(first) - static_cast<std::int64_t>(lead);
    const std::int64_t to = SourceOf(first + count - 1);
    const auto span = static_cast<std::size_t>(to - from + 1);
    std::vector<float> heard(2 * span, 0.0f);
    if ((scale.left != 0.0f || scale.right != 0.0f) && to >= 0) {
        // Frames before the card began are silence.
        const std::size_t skipped = from < 0 ? static_cast<std::size_t>(-from) : 0;
        card_->ReadOutput(static_cast<std::uint64_t>(from) + skipped, static_cast<std::uint32_t>(span - skipped),
                          heard.data() + 2 * skipped);
    }
    Route(faults, heard, span);
    if (faults.loopbackLowpassHz.has_value()) LowPass(*faults.loopbackLowpassHz, heard, span);
    std::vector<float> envelope[2];
    const float harmonicGain = harmonic ? std::pow(10.0f, static_cast<float>(*faults.loopbackHarmonicDb) / 20.0f) : 0.0f;
    // A tone of amplitude A (at most full scale, 1) is A^(D/20) louder: D dB less gain
    // for every 20 dB it is below full scale.
    const float levelExponent = static_cast<float>(faults.loopbackGainErrorDb) / 20.0f;
    if (harmonic || levelled) {
        for (int c = 0; c < 2; ++c) envelope[c] = SlidingPeak(heard, span, c, kEnvelopeFrames);
    }
    const float rightLoss = std::pow(10.0f, -static_cast<float>(faults.loopbackRightLossDb) / 20.0f);
    // Uniform noise of the fault's RMS level has a peak sqrt(3) times that.
    const float noisePeak = faults.loopbackNoiseDb.has_value()
                                ? std::sqrt(3.0f) * std::pow(10.0f, static_cast<float>(*faults.loopbackNoiseDb) / 20.0f)
                                : 0.0f;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t frame = first + i;
        const auto at = static_cast<std::size_t>(SourceOf(frame) - from);
        const bool pop = PopAt(frame);
        for (int c = 0; c < 2; ++c) {
            const float gain = c == 0 ? scale.left : scale.right;
            float x = heard[2 * at + static_cast<std::size_t>(c)] * gain;
            // A broken input stage that rectifies: the negative half-waves come back
            // folded up, so a tone is heard an octave up and its own frequency is gone.
            if (faults.loopbackDistorts) x = 2.0f * std::fabs(x);
            // An input stage that bends a tone of amplitude A by A T3(x / A), the
            // Chebyshev polynomial whose value for cos t is cos 3t: its third harmonic
            // at the fault's level whatever the tone's own.
            const float amplitude = harmonic || levelled ? envelope[c][at] * std::fabs(gain) : 0.0f;
            if (harmonic && amplitude > 0.0f) {
                const float u = x / amplitude;
                x += harmonicGain * amplitude * (4.0f * u * u * u - 3.0f * u);
            }
            if (levelled && amplitude > 0.0f) x *= std::pow(std::min(amplitude, 1.0f), levelExponent);
            if (c == 1) x *= rightLoss;
            x = std::clamp(x * kLineGain, -1.0f, 1.0f);
            if (pop) x += faults.loopbackPop;
            if (noisePeak != 0.0f) x += noisePeak * UniformAt(frame, c, kNoiseFaultSalt);
            stereo[2 * i + c] = std::clamp(x + NoiseAt(frame, c), -1.0f, 1.0f);
        }
    }
}

}  // namespace kavra::reference
