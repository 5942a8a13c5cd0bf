#pragma once
// PCM wave formats the interface accepts.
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

}  // namespace kavra
