/*
 * Keeps the card's per-line volumes and mutes and the wave-in source behind one mutex, and turns
 * them into per-channel linear scales. Playback multiplies the speakers and wave-out scales;
 * Recording multiplies wave-in by the given input's scale, or returns silence unless that input is
 * the recorded one. Each member holds the lock for its whole body, so a call sees one consistent
 * state.
 */
#include "kavra/reference/mixer.h"

#include <algorithm>

namespace kavra::reference {
namespace {

StereoScale ScaleOf(const LineLevel& level) {
    // A muted line gives zero whatever its levels; otherwise each channel is its level over
    // kFullLevel, so 32768 gives about 0.5.
    if (level.mute) return {0.0f, 0.0f};
    return {static_cast<float>(level.left) / kFullLevel, static_cast<float>(level.right) / kFullLevel};
}

StereoScale operator*(StereoScale a, StereoScale b) { return {a.left * b.left, a.right * b.right}; }

std::size_t IndexOf(MixerLine line) { return static_cast<std::size_t>(line); }

}  // namespace

LineLevel MixerModel::Level(MixerLine line) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return levels_[IndexOf(line)];
}

void MixerModel::SetLevel(MixerLine line, const LineLevel& level) {
    std::lock_guard<std::mutex> lock(mutex_);
    LineLevel& stored = levels_[IndexOf(line)];
    // Clamping here keeps every scale from ScaleOf at 1 or below.
    stored.left = std::min(level.left, kFullLevel);
    stored.right = std::min(level.right, kFullLevel);
    stored.mute = level.mute;
}

MixerLine MixerModel::Recorded() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return recorded_;
}

bool MixerModel::SetRecorded(MixerLine source) {
    if (source != MixerLine::Line && source != MixerLine::Microphone) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    recorded_ = source;
    return true;
}

void MixerModel::Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (LineLevel& level : levels_) level = LineLevel{};
    recorded_ = MixerLine::Line;
}

StereoScale MixerModel::Playback() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return ScaleOf(levels_[IndexOf(MixerLine::Speakers)]) * ScaleOf(levels_[IndexOf(MixerLine::WaveOut)]);
}

StereoScale MixerModel::Recording(MixerLine input) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (input != recorded_) return {0.0f, 0.0f};
    return ScaleOf(levels_[IndexOf(MixerLine::WaveIn)]) * ScaleOf(levels_[IndexOf(input)]);
}

}  // namespace kavra::reference
