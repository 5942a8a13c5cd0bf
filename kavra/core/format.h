#pragma once
// Wave formats the interface accepts: PCM everywhere, and ADPCM (tag 2) for
// wave-mapped capture buffers.
#include <cstddef>

#include "kavra/kavradefs.h"

namespace kavra {

struct PcmLayout {
    std::uint32_t rate = 0;
    std::uint16_t channels = 0;
    std::uint16_t bits = 0;
    std::uint16_t blockAlign = 0;
};

// KAVRA_OK, KAVRAERR_INVALIDPARAM for a null or self-contradicting record (block
// align or byte rate that do not follow from the rest), KAVRAERR_BADFORMAT for a
// consistent format the device does not play (not PCM, not 8/16-bit mono/stereo,
// rate outside 100..100000 Hz).
HRESULT CheckPcmFormat(const tWAVEFORMATEX* format);

PcmLayout LayoutOf(const tWAVEFORMATEX& format);
tWAVEFORMATEX MakePcmFormat(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits);

constexpr WORD kWaveFormatAdpcm = 2;

// KAVRA_OK, or for a record of tag 2 (18 bytes followed by cbSize extra bytes,
// which the caller must supply): KAVRAERR_INVALIDPARAM for a null record or one
// that contradicts itself (samples per block, block align and byte rate that do
// not agree, extra bytes cut short), KAVRAERR_BADFORMAT for one the capture side
// does not encode (not mono/stereo 4-bit with the standard predictor table, rate
// outside 100..100000 Hz).
HRESULT CheckAdpcmFormat(const tWAVEFORMATEX* format);

// Bytes of the whole record a format stands for: the 18-byte header, plus the
// extra bytes for ADPCM. PCM ignores cbSize, as it always has.
std::size_t FormatRecordBytes(const tWAVEFORMATEX& format);

}  // namespace kavra
