#pragma once
// Sample-rate conversion and mixing of one source into the device's stereo float
// accumulator. Linear interpolation; a source at the device rate is copied exactly.
#include <cstdint>

namespace kavra {

struct SourceView {
    const std::uint8_t* data = nullptr;
    std::uint32_t frames = 0;  // whole frames in the ring
    std::uint16_t channels = 1;
    std::uint16_t bits = 16;
};

struct SourceCursor {
    std::uint64_t pos = 0;   // 32.32 frame index
    std::uint64_t step = 0;  // advance per device frame
    bool loop = false;
};

// Render thread or a settling control thread, card lock held: no allocation.
// Adds count device frames of the source, scaled by the gains, into stereo
// (interleaved L/R) and advances the cursor. Returns the frames rendered, fewer
// than count when a one-shot source reaches its end (the cursor then sits at the end).
std::uint32_t MixSource(const SourceView& source, SourceCursor& cursor, float gainLeft, float gainRight,
                        float* stereo, std::uint32_t count);

// Same advance as MixSource without producing sound.
std::uint32_t AdvanceSource(const SourceView& source, SourceCursor& cursor, std::uint32_t count);

}  // namespace kavra
