/*
 * Checks and builds wave-format records. CheckPcmFormat separates formats the device cannot play
 * (BADFORMAT) from records whose derived fields disagree (INVALIDPARAM). CheckAdpcmFormat hands
 * the parsing to the system ADPCM reader and adds the rate range. FormatRecordBytes says how many
 * bytes a record spans.
 */
#include "kavra/core/format.h"

#include "sys/mmbase/adpcm.h"

namespace kavra {

HRESULT CheckPcmFormat(const tWAVEFORMATEX* format) {
    if (format == nullptr) return KAVRAERR_INVALIDPARAM;
    if (format->wFormatTag != WAVE_FORMAT_PCM) return KAVRAERR_BADFORMAT;
    if (format->nChannels != 1 && format->nChannels != 2) return KAVRAERR_BADFORMAT;
    if (format->wBitsPerSample != 8 && format->wBitsPerSample != 16) return KAVRAERR_BADFORMAT;
    if (format->nSamplesPerSec < KAVRABFREQUENCY_MIN || format->nSamplesPerSec > KAVRABFREQUENCY_MAX) {
        return KAVRAERR_BADFORMAT;
    }
    // The derived fields must match exactly. For example, 16-bit stereo at 44100 Hz needs an
    // nBlockAlign of 4 and an nAvgBytesPerSec of 176400.
    const DWORD block = format->nChannels * format->wBitsPerSample / 8u;
    if (format->nBlockAlign != block) return KAVRAERR_INVALIDPARAM;
    if (format->nAvgBytesPerSec != format->nSamplesPerSec * block) return KAVRAERR_INVALIDPARAM;
    return KAVRA_OK;
}

PcmLayout LayoutOf(const tWAVEFORMATEX& format) {
    PcmLayout layout;
    layout.rate = format.nSamplesPerSec;
    layout.channels = format.nChannels;
    layout.bits = format.wBitsPerSample;
    layout.blockAlign = format.nBlockAlign;
    return layout;
}

tWAVEFORMATEX MakePcmFormat(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
    tWAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = channels;
    format.nSamplesPerSec = rate;
    // Block align and byte rate are derived the way CheckPcmFormat expects them. For example, mono
    // 8-bit at 22050 Hz gives 1 and 22050.
    format.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    format.nAvgBytesPerSec = rate * format.nBlockAlign;
    format.wBitsPerSample = bits;
    format.cbSize = 0;
    return format;
}

HRESULT CheckAdpcmFormat(const tWAVEFORMATEX* format) {
    if (format == nullptr) return KAVRAERR_INVALIDPARAM;
    sys::mm::AdpcmFormat adpcm;
    // The reader is given the full length including the cbSize extra bytes, so the caller's record
    // must really be that long.
    switch (sys::mm::ReadAdpcmFormat(reinterpret_cast<const std::uint8_t*>(format), FormatRecordBytes(*format),
                                     &adpcm)) {
        case sys::mm::AdpcmFormatStatus::Ok:
            break;
        case sys::mm::AdpcmFormatStatus::Malformed:
            return KAVRAERR_INVALIDPARAM;
        case sys::mm::AdpcmFormatStatus::Unsupported:
            return KAVRAERR_BADFORMAT;
    }
    if (adpcm.samplesPerSec < KAVRABFREQUENCY_MIN || adpcm.samplesPerSec > KAVRABFREQUENCY_MAX) {
        return KAVRAERR_BADFORMAT;
    }
    return KAVRA_OK;
}

std::size_t FormatRecordBytes(const tWAVEFORMATEX& format) {
    // Only the ADPCM tag counts cbSize. A tag-2 record with a cbSize of 32 spans the header plus
    // 32 bytes.
    return format.wFormatTag == kWaveFormatAdpcm ? sizeof(tWAVEFORMATEX) + format.cbSize : sizeof(tWAVEFORMATEX);
}

}  // namespace kavra
