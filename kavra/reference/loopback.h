#pragma once
// The reference card's input: its line output (after the mixer's playback lines)
// carried by the modelled loopback cable into the line input (or the microphone
// input, or nowhere), the recording lines of the mixer, then the analog path: a gain
// at which a full-scale tone clips, clipping at full scale, and a noise floor near
// -90 dBFS. The faults of the loopback (its channels' routing and crosstalk, a
// low-pass, a level-dependent gain, distortion, noise, latency, pops, frames dropped)
// and of the capture caps are applied here; the capture buffer's own go through the
// config's policy.
//
// Faults in time (frames dropped, pops) are placed from the first frame the capture
// device object is asked for: a capture buffer started once records its first drop
// or pop exactly that many ms after its start. Frames dropped make the input run
// ahead of the output, so under that fault the input hears the output
// kDropBudgetFrames late, and once as many frames were dropped no more are.
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>

#include "kavra/core/captureinput.h"
#include "kavra/reference/card.h"
#include "kavra/reference/faults.h"

namespace kavra::reference {

// Gain of the line input at full levels: a full-scale tone clips, and stops
// clipping once the levels are below about 80 %.
constexpr float kLineGain = 1.2f;
// Peak of the uniform noise floor (about -90 dBFS RMS).
constexpr float kNoisePeak = 5.5e-5f;
// What the input lags behind the output on a healthy card: 11 ms, of the order a real
// card's converters and buffers give. Without it a sound played when the capture cursor
// is read would be recorded before that cursor: this card's capture cursor leads what
// is ready to read by 10 ms (the converter at work), and its input has no delay of its own.
constexpr std::uint32_t kAnalogDelayFrames = 528;
// What the input lags further behind the output while frames are dropped (10 ms): the most
// frames the fault drops on one capture device object.
constexpr std::uint32_t kDropBudgetFrames = 480;
// Frames over which a tone's amplitude is taken for the harmonic fault (20 ms).
constexpr std::uint32_t kEnvelopeFrames = 960;

class Loopback final : public CaptureInput {
public:
    Loopback(std::shared_ptr<ReferenceCard> card, CardConfig config, const Faults& faults)
        : card_(std::move(card)), config_(std::move(config)), faults_(faults) {}

    const CardConfig& Config() const override { return config_; }
    DWORD DriverFlags() const override;
    std::uint64_t Present() override { return card_->Present(); }
    void Read(std::uint64_t first, std::uint32_t count, float* stereo) override;

private:
    // The output frame the input hears at device frame `frame` (negative: before the card began).
    std::int64_t SourceOf(std::uint64_t frame) const;
    // The first frame asked for, fixed at the first read.
    std::uint64_t Anchor(std::uint64_t first);
    bool PopAt(std::uint64_t frame) const;

    const std::shared_ptr<ReferenceCard> card_;
    const CardConfig config_;
    const Faults faults_;
    std::atomic<std::uint64_t> anchor_{std::numeric_limits<std::uint64_t>::max()};
};

// The noise sample of one channel of one device frame (the same every time it is read).
float NoiseAt(std::uint64_t frame, int channel);
// A uniform value in [-1, 1) for one channel of one device frame, of the stream `salt`
// (0 is the noise floor's).
float UniformAt(std::uint64_t frame, int channel, std::uint64_t salt);

}  // namespace kavra::reference
