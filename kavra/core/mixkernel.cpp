/*
 * Mixes one PCM source into an interleaved stereo float buffer, stepping a 32.32 fixed-point
 * cursor through the source ring with linear interpolation. MixSource picks one of four
 * specialisations by sample width and channel count. Each specialisation mixes runs of frames
 * whose following frame lies inside the ring, then treats the last frame on its own, wrapping or
 * holding by the loop flag. AdvanceSource moves a cursor by the same arithmetic without reading
 * any audio.
 */
#include "kavra/core/mixkernel.h"

#include <algorithm>
#include <cstring>

#include "kavra/core/timeline.h"

namespace kavra {
namespace {

// Scales the cursor's 32-bit fraction to the range [0, 1).
constexpr float kFracScale = 1.0f / 4294967296.0f;

template <int Bits>
inline float SampleAt(const std::uint8_t* data, std::size_t index) {
    if constexpr (Bits == 8) {
        // 8-bit PCM is unsigned with 128 as silence, and both sample widths map to roughly -1 to
        // 1.
        return (static_cast<float>(data[index]) - 128.0f) * (1.0f / 128.0f);
    } else {
        std::int16_t value;
        std::memcpy(&value, data + 2 * index, sizeof value);
        return static_cast<float>(value) * (1.0f / 32768.0f);
    }
}

// One output frame from source frames a and b (b follows a), weight f of b.
template <int Bits, int Channels>
inline void MixFrame(const std::uint8_t* data, std::size_t a, std::size_t b, float f, float gl, float gr,
                     float* out) {
    if constexpr (Channels == 1) {
        float x = SampleAt<Bits>(data, a);
        x += (SampleAt<Bits>(data, b) - x) * f;
        out[0] += x * gl;
        out[1] += x * gr;
    } else {
        float l = SampleAt<Bits>(data, 2 * a);
        float r = SampleAt<Bits>(data, 2 * a + 1);
        l += (SampleAt<Bits>(data, 2 * b) - l) * f;
        r += (SampleAt<Bits>(data, 2 * b + 1) - r) * f;
        out[0] += l * gl;
        out[1] += r * gr;
    }
}

template <int Bits, int Channels>
std::uint32_t MixTyped(const SourceView& source, SourceCursor& cursor, float gl, float gr, float* out,
                       std::uint32_t count) {
    // Positions are frame << 32, so a 1000-frame ring has end = 1000 << 32 and lastFrame = 999 <<
    // 32.
    const std::uint64_t end = std::uint64_t{source.frames} << 32;
    const std::uint64_t lastFrame = end - kOne;  // below it the next frame is inside the ring
    const std::uint8_t* data = source.data;
    std::uint64_t pos = cursor.pos;
    const std::uint64_t step = cursor.step;
    std::uint32_t done = 0;
    while (done < count) {
        if (pos >= end) {
            if (!cursor.loop) break;
            pos %= end;
        }
        if (pos < lastFrame && step != 0) {
            // Ceiling division counts the outputs produced before pos reaches lastFrame. For
            // example, pos 0, a step of 1.5 frames and lastFrame 10 give 7 outputs, at frames 0,
            // 1.5, …, 9.
            std::uint64_t room = (lastFrame - pos + step - 1) / step;
            std::uint32_t n = static_cast<std::uint32_t>(std::min<std::uint64_t>(room, count - done));
            // Whole-frame steps from an integer position need no interpolation, so samples are
            // read straight through.
            if (step == kOne && (pos & 0xFFFFFFFFu) == 0) {
                std::size_t index = static_cast<std::size_t>(pos >> 32);
                for (std::uint32_t i = 0; i < n; ++i, ++index, out += 2) {
                    if constexpr (Channels == 1) {
                        float x = SampleAt<Bits>(data, index);
                        out[0] += x * gl;
                        out[1] += x * gr;
                    } else {
                        out[0] += SampleAt<Bits>(data, 2 * index) * gl;
                        out[1] += SampleAt<Bits>(data, 2 * index + 1) * gr;
                    }
                }
                pos += std::uint64_t{n} << 32;
            } else {
                for (std::uint32_t i = 0; i < n; ++i, out += 2) {
                    std::size_t index = static_cast<std::size_t>(pos >> 32);
                    float f = static_cast<float>(pos & 0xFFFFFFFFu) * kFracScale;
                    MixFrame<Bits, Channels>(data, index, index + 1, f, gl, gr, out);
                    pos += step;
                }
            }
            done += n;
        } else {
            // The last frame of the ring interpolates towards the first (looping) or holds.
            std::size_t index = source.frames - 1;
            std::size_t next = cursor.loop ? 0 : index;
            float f = static_cast<float>(pos & 0xFFFFFFFFu) * kFracScale;
            MixFrame<Bits, Channels>(data, index, next, f, gl, gr, out);
            out += 2;
            ++done;
            if (step == 0) {
                // A source that does not move holds its sample for the whole span.
                for (; done < count; ++done, out += 2) MixFrame<Bits, Channels>(data, index, next, f, gl, gr, out);
                break;
            }
            pos += step;
        }
    }
    // A looping cursor is folded back into the ring, and a one-shot cursor is clamped to end,
    // which marks it finished.
    cursor.pos = (cursor.loop && pos >= end) ? pos % end : pos;
    if (!cursor.loop && pos > end) cursor.pos = end;
    return done;
}

}  // namespace

std::uint32_t MixSource(const SourceView& source, SourceCursor& cursor, float gainLeft, float gainRight,
                        float* stereo, std::uint32_t count) {
    // A source with no frames or no data still has its cursor advanced, exactly as if it had been
    // mixed.
    if (source.frames == 0 || source.data == nullptr) return AdvanceSource(source, cursor, count);
    const bool eight = source.bits == 8;
    const bool mono = source.channels == 1;
    if (eight && mono) return MixTyped<8, 1>(source, cursor, gainLeft, gainRight, stereo, count);
    if (eight) return MixTyped<8, 2>(source, cursor, gainLeft, gainRight, stereo, count);
    if (mono) return MixTyped<16, 1>(source, cursor, gainLeft, gainRight, stereo, count);
    return MixTyped<16, 2>(source, cursor, gainLeft, gainRight, stereo, count);
}

std::uint32_t AdvanceSource(const SourceView& source, SourceCursor& cursor, std::uint32_t count) {
    const std::uint64_t end = std::uint64_t{source.frames} << 32;
    if (end == 0) return count;
    if (cursor.loop) {
        // The 128-bit product keeps step * count from overflowing before the modulo is taken.
        unsigned __int128 moved = static_cast<unsigned __int128>(cursor.step) * count + cursor.pos % end;
        cursor.pos = static_cast<std::uint64_t>(moved % end);
        return count;
    }
    if (cursor.pos >= end) return 0;
    if (cursor.step == 0) return count;
    // This is how many outputs come before the end. For example, end at 10 frames, pos 8 and step
    // 1 give 2, so a count of 5 stops the cursor at end and returns 2.
    std::uint64_t toEnd = (end - cursor.pos + cursor.step - 1) / cursor.step;
    if (toEnd <= count) {
        cursor.pos = end;
        return static_cast<std::uint32_t>(toEnd);
    }
    cursor.pos += cursor.step * count;
    return count;
}

}  // namespace kavra
