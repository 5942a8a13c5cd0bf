#pragma once
// ADPCM, wave format tag 2: 4-bit adaptive delta PCM in blocks. A block starts with
// a header per channel (predictor index, quantiser delta, the two newest samples)
// and then holds one 4-bit code per sample, high nibble first, channels
// interleaved. Blocks carry all their state, so any block decodes on its own.
//
// Plain bytes and fixed-width integers only: sys sits below the sound interface
// and cannot see its records. Format records are read and written as the
// little-endian bytes of the 18-byte wave format header plus its extra bytes.
#include <cstddef>
#include <cstdint>

namespace sys::mm {

constexpr std::uint16_t kWaveFormatPcm = 1;
constexpr std::uint16_t kWaveFormatAdpcm = 2;
constexpr std::size_t kWaveFormatHeaderBytes = 18;

// The standard predictor table: pairs (coef1, coef2) in 1/256.
constexpr std::size_t kAdpcmCoefficients = 7;
constexpr std::int16_t kAdpcmCoef1[kAdpcmCoefficients] = {256, 512, 0, 192, 240, 460, 392};
constexpr std::int16_t kAdpcmCoef2[kAdpcmCoefficients] = {0, -256, 0, 64, 0, -208, -232};

constexpr std::uint16_t kAdpcmBitsPerSample = 4;
// Extra bytes: samples per block, number of coefficient pairs, the pairs.
constexpr std::uint16_t kAdpcmExtraBytes = 2 + 2 + 4 * kAdpcmCoefficients;
constexpr std::size_t kAdpcmFormatBytes = kWaveFormatHeaderBytes + kAdpcmExtraBytes;
static_assert(kAdpcmFormatBytes == 50);
constexpr std::size_t kAdpcmHeaderBytesPerChannel = 7;

// The 18-byte header, unpacked.
struct WaveFormatFields {
    std::uint16_t formatTag = 0;
    std::uint16_t channels = 0;
    std::uint32_t samplesPerSec = 0;
    std::uint32_t avgBytesPerSec = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;
    std::uint16_t extraBytes = 0;  // cbSize
};

// Exactly kWaveFormatHeaderBytes bytes, little-endian.
void StoreWaveFormat(const WaveFormatFields& fields, std::uint8_t* out);
WaveFormatFields LoadWaveFormat(const std::uint8_t* in);

// Sample frames one block holds; 0 when channels is not 1 or 2 or the block
// cannot hold the headers.
std::uint32_t AdpcmSamplesPerBlock(std::uint16_t channels, std::uint16_t blockAlign);
// The block size used for a rate: 256 bytes per channel up to 11025 Hz, growing
// with the rate so that a block stays a few tens of milliseconds long.
std::uint16_t AdpcmBlockAlignFor(std::uint32_t rate, std::uint16_t channels);
// rate × block align / samples per block, rounded down; 0 for an invalid block.
std::uint32_t AdpcmAvgBytesPerSec(std::uint32_t rate, std::uint16_t channels, std::uint16_t blockAlign);

struct AdpcmFormat {
    std::uint32_t samplesPerSec = 0;
    std::uint16_t channels = 0;
    std::uint16_t blockAlign = 0;
    std::uint32_t samplesPerBlock = 0;
    std::uint32_t avgBytesPerSec = 0;
};

enum class AdpcmFormatStatus {
    Ok,
    Malformed,    // contradicts itself or is cut short: a bad parameter
    Unsupported,  // consistent, but not something this codec encodes
};

// Judges a record of the given size (header plus extra bytes; the caller
// guarantees that many readable bytes). A tag other than 2, a channel count other
// than 1 or 2, a sample width other than 4 or a predictor table other than the
// standard one is Unsupported; extra bytes shorter than cbSize claims or than the
// ADPCM block needs, samples per block that do not follow from the block size, or
// a byte rate that does not follow from both, are Malformed. A zero rate is
// Malformed; the caller judges the rate range.
AdpcmFormatStatus ReadAdpcmFormat(const std::uint8_t* record, std::size_t bytes, AdpcmFormat* out);

// Writes the full 50-byte record. Returns the bytes written, or 0 (nothing
// written) when out is too small, channels is not 1 or 2, the rate is 0 or the
// block cannot hold the headers.
std::size_t WriteAdpcmFormat(std::uint32_t rate, std::uint16_t channels, std::uint16_t blockAlign, std::uint8_t* out,
                             std::size_t outBytes);

// Bytes the encoding of frames sample frames takes: whole blocks, the last one
// padded. 0 for an invalid layout.
std::size_t AdpcmEncodedBytes(std::size_t frames, std::uint16_t channels, std::uint16_t blockAlign);

// Encodes interleaved 16-bit frames into whole blocks; a last partial block is
// padded with silence. Returns the bytes written, or 0 (nothing written) when the
// layout is invalid or out holds less than AdpcmEncodedBytes.
std::size_t AdpcmEncode(const std::int16_t* pcm, std::size_t frames, std::uint16_t channels,
                        std::uint16_t blockAlign, std::uint8_t* out, std::size_t outBytes);

// Decodes blocks into interleaved 16-bit frames. A short last block (at least its
// headers) gives the frames it holds. Stops when pcm is full; returns the frames
// written (0 for an invalid layout).
std::size_t AdpcmDecode(const std::uint8_t* data, std::size_t bytes, std::uint16_t channels,
                        std::uint16_t blockAlign, std::int16_t* pcm, std::size_t pcmFrames);

}  // namespace sys::mm
