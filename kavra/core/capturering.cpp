/*
 * Turns the card's stereo float input into the bytes of a capture ring. A frame in the capture
 * format maps onto the device clock as a 32.32 fixed-point position; FillCapture reads the device
 * frames a piece covers, interpolates linearly between neighbours and stores each frame as 8- or
 * 16-bit PCM. CodingOf and SilentRing describe and prepare a ring of units, and FillCaptureUnits
 * writes units either directly as PCM or, for ADPCM, by capturing 16-bit PCM a few blocks at a
 * time and encoding each block into its ring slot.
 */
#include "kavra/core/capturering.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kavra/core/captureinput.h"
#include "kavra/core/timeline.h"
#include "sys/mmbase/adpcm.h"

namespace kavra {

std::uint64_t DevicePositionOf(std::uint64_t k, std::uint32_t rate) {
    // Computes k * kMixRate / rate with 32 fraction bits; the 128-bit product keeps large frame
    // counts from overflowing. At half the device rate, frame k lands exactly on device frame 2k.
    return static_cast<std::uint64_t>((static_cast<unsigned __int128>(k) * kMixRate << 32) / rate);
}

std::uint64_t CaptureFramesAfter(std::uint64_t deviceFrames, std::uint32_t rate) {
    // The reverse mapping, truncated to whole frames.
    return static_cast<std::uint64_t>(static_cast<unsigned __int128>(deviceFrames) * rate / kMixRate);
}

void StoreFrame(const PcmLayout& layout, float left, float right, std::uint8_t* out) {
    auto store = [&](float value, std::uint8_t* at) {
        // Samples are clamped to [-1, 1]; 8-bit is unsigned around 128 and 16-bit is signed
        // little-endian, so 0.5 stores as 192 in 8 bits and 16384 in 16 bits.
        value = std::clamp(value, -1.0f, 1.0f);
        if (layout.bits == 8) {
            *at = static_cast<std::uint8_t>(128 + std::lround(value * 127.0f));
        } else {
            const auto sample = static_cast<std::int16_t>(std::lround(value * 32767.0f));
            at[0] = static_cast<std::uint8_t>(sample & 0xFF);
            at[1] = static_cast<std::uint8_t>((sample >> 8) & 0xFF);
        }
    };
    if (layout.channels == 1) {
        // A mono format gets the average of both input channels.
        store(0.5f * (left + right), out);
    } else {
        store(left, out);
        store(right, out + layout.bits / 8);
    }
}

void FillCapture(CaptureInput& input, const PcmLayout& layout, std::uint64_t origin, std::uint64_t k0,
                 std::uint64_t k1, std::uint8_t* ring, std::uint32_t ringFrames, std::uint32_t ringStart) {
    // Pieces of at most 4096 frames bound the size of the temporary float buffer.
    constexpr std::uint64_t kPiece = 4096;
    std::vector<float> frames;
    std::uint32_t slot = ringStart;
    for (std::uint64_t k = k0; k < k1;) {
        const std::uint64_t end = std::min(k1, k + kPiece);
        const std::uint64_t first = DevicePositionOf(k, layout.rate) >> 32;
        // One extra device frame is read so the last position in the piece has a neighbour to
        // interpolate towards.
        const std::uint64_t last = (DevicePositionOf(end - 1, layout.rate) >> 32) + 1;  // interpolation partner
        const auto count = static_cast<std::uint32_t>(last - first + 1);
        frames.resize(2 * std::size_t{count});
        input.Read(origin + first, count, frames.data());
        for (; k < end; ++k) {
            const std::uint64_t pos = DevicePositionOf(k, layout.rate);
            const std::size_t i = static_cast<std::size_t>((pos >> 32) - first);
            // The low 32 bits are the fraction of the way to the next device frame.
            const float frac = static_cast<float>(pos & 0xFFFFFFFFu) / 4294967296.0f;
            const float left = frames[2 * i] + frac * (frames[2 * i + 2] - frames[2 * i]);
            const float right = frames[2 * i + 1] + frac * (frames[2 * i + 3] - frames[2 * i + 1]);
            StoreFrame(layout, left, right, ring + std::size_t{slot} * layout.blockAlign);
            // The slot wraps to the ring's start at its end.
            if (++slot == ringFrames) slot = 0;
        }
    }
}

CaptureCoding CodingOf(const tWAVEFORMATEX& format) {
    CaptureCoding coding;
    coding.unitBytes = format.nBlockAlign;
    if (format.wFormatTag != kWaveFormatAdpcm) {
        coding.pcm = LayoutOf(format);
        return coding;
    }
    // The device records 16-bit PCM at the format's rate and channels; the ring
    // gets its encoding.
    coding.adpcm = true;
    coding.pcm = LayoutOf(MakePcmFormat(format.nChannels, format.nSamplesPerSec, 16));
    // For ADPCM a unit is a whole block, whose frame count follows from the channels and block
    // size.
    coding.unitFrames = sys::mm::AdpcmSamplesPerBlock(format.nChannels, format.nBlockAlign);
    return coding;
}

std::vector<std::uint8_t> SilentRing(const CaptureCoding& coding, std::uint32_t bytes) {
    // PCM silence is 0x80 for 8-bit samples and 0 for 16-bit.
    if (!coding.adpcm) return std::vector<std::uint8_t>(bytes, coding.pcm.bits == 8 ? 0x80 : 0x00);
    // All-zero bytes would not be a valid block (its delta would be 0), so every
    // unit holds an encoded silent block.
    std::vector<std::uint8_t> ring(bytes);
    const std::vector<std::int16_t> silence(std::size_t{coding.unitFrames} * coding.pcm.channels, 0);
    // Only whole units are encoded; since the size is whole blocks, no tail remains.
    for (std::uint32_t at = 0; at + coding.unitBytes <= bytes; at += coding.unitBytes) {
        sys::mm::AdpcmEncode(silence.data(), coding.unitFrames, coding.pcm.channels, coding.unitBytes,
                             ring.data() + at, coding.unitBytes);
    }
    return ring;
}

void FillCaptureUnits(CaptureInput& input, const CaptureCoding& coding, std::uint64_t origin, std::uint64_t u0,
                      std::uint64_t u1, std::uint8_t* ring, std::uint32_t ringUnits, std::uint32_t ringStart) {
    if (!coding.adpcm) {
        FillCapture(input, coding.pcm, origin, u0, u1, ring, ringUnits, ringStart);
        return;
    }
    constexpr std::uint64_t kBlocksPerPiece = 8;
    const std::size_t samplesPerBlock = std::size_t{coding.unitFrames} * coding.pcm.channels;
    std::vector<std::uint8_t> bytes;
    std::vector<std::int16_t> samples;
    std::uint32_t slot = ringStart;
    for (std::uint64_t u = u0; u < u1;) {
        // Up to 8 blocks at a time are captured into a temporary PCM buffer that starts at slot 0,
        // separate from the ring.
        const std::uint64_t blocks = std::min(u1 - u, kBlocksPerPiece);
        const auto frames = static_cast<std::uint32_t>(blocks * coding.unitFrames);
        bytes.resize(std::size_t{frames} * coding.pcm.blockAlign);
        FillCapture(input, coding.pcm, origin, u * coding.unitFrames, (u + blocks) * coding.unitFrames, bytes.data(),
                    frames, 0);
        samples.resize(bytes.size() / 2);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            // The captured bytes are reassembled as little-endian 16-bit samples for the encoder.
            samples[i] = static_cast<std::int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        }
        for (std::uint64_t b = 0; b < blocks; ++b) {
            sys::mm::AdpcmEncode(samples.data() + b * samplesPerBlock, coding.unitFrames, coding.pcm.channels,
                                 coding.unitBytes, ring + std::size_t{slot} * coding.unitBytes, coding.unitBytes);
            if (++slot == ringUnits) slot = 0;
        }
        u += blocks;
    }
}

}  // namespace kavra
