/*
 * Validates the two request records, turns either into one Request, and decodes its interleaved
 * PCM samples. Each ParseRequest reads only the size field until it matches the record, tells the
 * two records apart by the 32-bit word after the size, then hands the shared fields to
 * ParseCommon. The wide record adds a window choice and an optional frequency band. Every failure
 * returns through Fail with a code and a detail text. DecodeChannel uses the frame count, stride
 * and sample width of a Request that passed parsing.
 */
#include "lumet/src/request.h"

#include "lumet/src/errors.h"

#include <cstring>
#include <string>

namespace lumet {
namespace {

// The parts both request records share.
int ParseCommon(const LUMET_WAVEFORMAT* pwfx, const void* data, uint32_t frames, Request* out) {
    if (pwfx == nullptr) return Fail(LUMET_E_NULL_FORMAT, {});
    LUMET_WAVEFORMAT wfx;
    std::memcpy(&wfx, pwfx, sizeof wfx);  // the record is packed; no alignment is assumed
    if (wfx.wFormatTag != LUMET_WAVE_FORMAT_PCM)
        return Fail(LUMET_E_FORMAT_TAG, "format tag " + std::to_string(wfx.wFormatTag));
    if (wfx.nChannels != 1 && wfx.nChannels != 2)
        return Fail(LUMET_E_CHANNELS, std::to_string(wfx.nChannels) + " channels");
    if (wfx.wBitsPerSample != 8 && wfx.wBitsPerSample != 16)
        return Fail(LUMET_E_BITS, std::to_string(wfx.wBitsPerSample) + " bits per sample");
    if (wfx.nSamplesPerSec < LUMET_MIN_RATE || wfx.nSamplesPerSec > LUMET_MAX_RATE)
        return Fail(LUMET_E_RATE, std::to_string(wfx.nSamplesPerSec) + " Hz");
    // Bytes per frame: 16-bit stereo gives 2 * 2 = 4, and 8-bit mono gives 1.
    const uint32_t blockAlign = wfx.nChannels * (wfx.wBitsPerSample / 8u);
    if (wfx.nBlockAlign != blockAlign)
        return Fail(LUMET_E_BLOCK_ALIGN, "block align " + std::to_string(wfx.nBlockAlign) +
                                             ", expected " + std::to_string(blockAlign));
    // At 44100 Hz and 4 bytes per frame the record must declare 176400.
    const uint32_t avgBytes = wfx.nSamplesPerSec * blockAlign;
    if (wfx.nAvgBytesPerSec != avgBytes)
        return Fail(LUMET_E_AVG_BYTES, std::to_string(wfx.nAvgBytesPerSec) + " bytes per second, expected " +
                                           std::to_string(avgBytes));
    // An empty recording usually has no buffer either: say what is really wrong.
    if (frames == 0) return Fail(LUMET_E_NO_FRAMES, {});
    if (data == nullptr) return Fail(LUMET_E_NULL_DATA, {});
    if (frames < LUMET_MIN_FRAMES) return Fail(LUMET_E_TOO_FEW_FRAMES, std::to_string(frames) + " frames");
    if (frames > LUMET_MAX_FRAMES) return Fail(LUMET_E_TOO_MANY_FRAMES, std::to_string(frames) + " frames");

    out->rate = wfx.nSamplesPerSec;
    out->channels = wfx.nChannels;
    out->bitsPerSample = wfx.wBitsPerSample;
    out->blockAlign = wfx.nBlockAlign;
    out->data = static_cast<const unsigned char*>(data);
    out->frames = frames;
    out->minFreq = 0.0;
    // The band defaults to the whole range from 0 to Nyquist; only the wide record can narrow it.
    out->maxFreq = out->rate / 2.0;
    return LUMET_OK;
}

// The 32-bit word after the size: the signature of LUMET_ANALYZE_PARAM_W, padding in
// LUMET_ANALYZE_PARAM (read as bytes, so reading padding is well defined).
uint32_t SignatureWord(const void* record) {
    uint32_t word;
    // Bytes 4 to 7 of the record, copied so that no alignment or type punning is needed.
    std::memcpy(&word, static_cast<const unsigned char*>(record) + sizeof(uint32_t), sizeof word);
    return word;
}

int CheckSize(uint32_t size, std::size_t expected) {
    if (size != expected)
        return Fail(LUMET_E_REQUEST_SIZE,
                    "size " + std::to_string(size) + ", expected " + std::to_string(expected));
    return LUMET_OK;
}

}  // namespace

int ParseRequest(const LUMET_ANALYZE_PARAM* param, Request* out) {
    if (param == nullptr) return Fail(LUMET_E_NULL_REQUEST, {});
    // Only the size is read before it is known to cover the whole record.
    uint32_t size;
    std::memcpy(&size, param, sizeof size);
    if (int rc = CheckSize(size, sizeof(LUMET_ANALYZE_PARAM)); rc != LUMET_OK) return rc;
    // The plain record's padding must not hold the wide signature, so a wide record passed here is
    // named in the error rather than read with the wrong layout.
    if (SignatureWord(param) == LUMET_PARAM_W_SIGNATURE)
        return Fail(LUMET_E_RECORD, "LUMET_ANALYZE_PARAM_W given to sndAnalyze; use sndAnalyzeDFT");
    // Reserved fields must be zero.
    if (param->dwReserved1 != 0 || param->dwReserved2 != 0)
        return Fail(LUMET_E_RESERVED, {});
    *out = Request{};
    return ParseCommon(param->pwfx, param->pData, param->dwFrames, out);
}

int ParseRequest(const LUMET_ANALYZE_PARAM_W* param, Request* out) {
    if (param == nullptr) return Fail(LUMET_E_NULL_REQUEST, {});
    uint32_t size;
    std::memcpy(&size, param, sizeof size);
    if (int rc = CheckSize(size, sizeof(LUMET_ANALYZE_PARAM_W)); rc != LUMET_OK) return rc;
    if (SignatureWord(param) != LUMET_PARAM_W_SIGNATURE)
        return Fail(LUMET_E_RECORD, "signature " + std::to_string(SignatureWord(param)) +
                                        ", expected LUMET_PARAM_W_SIGNATURE");
    *out = Request{};
    // The window and band are checked only after the common fields pass, so the rate, and with it
    // Nyquist, is already known.
    if (int rc = ParseCommon(param->pwfx, param->pData, param->dwFrames, out); rc != LUMET_OK) return rc;
    switch (param->dwWindow) {
    case LUMET_WINDOW_HANN: out->window = Window::Hann; break;
    case LUMET_WINDOW_RECTANGULAR: out->window = Window::Rectangular; break;
    default: return Fail(LUMET_E_WINDOW, "window " + std::to_string(param->dwWindow));
    }
    const double nyquist = out->rate / 2.0;
    const double lo = param->dMinFreq, hi = param->dMaxFreq;
    // Both limits at 0 ask for the whole band; otherwise 0 <= lo < hi <= rate/2 must hold, so at
    // 48000 Hz hi may be at most 24000.
    const bool whole = lo == 0.0 && hi == 0.0;
    // Written so that NaN fails too.
    if (!whole && !(lo >= 0.0 && lo < hi && hi <= nyquist))
        return Fail(LUMET_E_BAND, std::to_string(lo) + " .. " + std::to_string(hi) + " Hz");
    if (!whole) {
        out->minFreq = lo;
        out->maxFreq = hi;
    }
    return LUMET_OK;
}

void DecodeChannel(const Request& request, unsigned channel, double* out) {
    // Channel 1 starts one sample width into each frame, at byte 2 for 16-bit stereo; the stride
    // is the whole frame.
    const unsigned char* p = request.data + channel * (request.bitsPerSample / 8u);
    const std::size_t stride = request.blockAlign;
    if (request.bitsPerSample == 8) {
        // Unsigned 8-bit samples are centred on 128 and scaled to the 16-bit range, so 0 gives
        // -32768 and 255 gives 32512.
        for (uint32_t i = 0; i < request.frames; ++i, p += stride) out[i] = (double(*p) - 128.0) * 256.0;
    } else {
        for (uint32_t i = 0; i < request.frames; ++i, p += stride) {
            // Little-endian, any alignment.
            const uint16_t raw = static_cast<uint16_t>(p[0] | (p[1] << 8));
            // Reinterpreted as signed, so raw 0xFFFF gives -1.
            out[i] = static_cast<int16_t>(raw);
        }
    }
}

}  // namespace lumet
