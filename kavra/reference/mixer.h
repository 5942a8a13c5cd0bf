#pragma once
// The reference card's mixer: a speakers destination with a wave-out source, and
// a wave-in destination whose multiplexer records the line or the microphone
// input. Every line has a volume per channel (0..65535, linear in amplitude) and
// a mute. The playback lines scale the line output the loopback cable carries;
// the recorded source's volume scales what the input records. The multimedia
// mixer API reads and writes this model; the card holds one for its lifetime.
#include <cstdint>
#include <mutex>

namespace kavra::reference {

enum class MixerLine : std::uint8_t { Speakers, WaveOut, WaveIn, Line, Microphone };
constexpr int kMixerLines = 5;
constexpr std::uint32_t kFullLevel = 65535;

struct LineLevel {
    std::uint32_t left = kFullLevel;
    std::uint32_t right = kFullLevel;
    bool mute = false;
};

struct StereoScale {
    float left = 1.0f;
    float right = 1.0f;
};

class MixerModel {
public:
    // Any thread. Levels above full are stored as full.
    LineLevel Level(MixerLine line) const;
    void SetLevel(MixerLine line, const LineLevel& level);
    // Any thread. The source the wave-in multiplexer records: Line or Microphone.
    MixerLine Recorded() const;
    bool SetRecorded(MixerLine source);  // false for a line that is not a wave-in source
    // Any thread. Every line back to full level, unmuted, the line input recorded.
    void Reset();

    // Any thread. What the playback lines do to the line output, and what the
    // recording lines do to the given input (zero unless it is the recorded one).
    StereoScale Playback() const;
    StereoScale Recording(MixerLine input) const;

private:
    mutable std::mutex mutex_;  // leaf lock
    LineLevel levels_[kMixerLines];
    MixerLine recorded_ = MixerLine::Line;
};

}  // namespace kavra::reference
