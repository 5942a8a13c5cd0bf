#pragma once
// The reference card's input: its line output (after the mixer's playback lines)
// carried by the modelled loopback cable into the line input (or the microphone
// input, or nowhere), the recording lines of the mixer, then the analog path: a gain at which a full-scale tone clips, clipping at full scale,
// and a noise floor near -90 dBFS. The faults of the loopback and of the capture
// caps are applied here; the capture buffer's own go through the config's policy.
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

class Loopback final : public CaptureInput {
public:
    Loopback(std::shared_ptr<ReferenceCard> card, CardConfig config, const Faults& faults)
        : card_(std::move(card)), config_(std::move(config)), faults_(faults) {}

    const CardConfig& Config() const override { return config_; }
    DWORD DriverFlags() const override;
    std::uint64_t Present() override { return card_->Present(); }
    void Read(std::uint64_t first, std::uint32_t count, float* stereo) override;

private:
    const std::shared_ptr<ReferenceCard> card_;
    const CardConfig config_;
    const Faults faults_;
};

// The noise sample of one channel of one device frame (the same every time it is read).
float NoiseAt(std::uint64_t frame, int channel);

}  // namespace kavra::reference
