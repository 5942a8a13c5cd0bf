/*
 * Builds and checks the plain PCM wave records the module uses, and writes its test tone into
 * buffer memory. Every constructor sets only channels, rate and bit depth, then hands the record
 * to Complete, which derives the tag, block alignment and byte rate, so those three inputs are all
 * a caller chooses. The table rows are grouped by rate in the order 8, 11.025, 22.05, 44.1, 16, 32
 * and 48 kHz, each as mono 8-bit, stereo 8-bit, mono 16-bit, stereo 16-bit, so a first-match
 * search settles on the earliest acceptable row. GenerateSineWave checks a description's format
 * for consistency before writing any byte.
 */
#include "module/support/formats.h"

#include <cmath>
#include <cstring>
#include <new>

const WAVEPCMFORMATS g_PCMWaveFormats[kPCMWaveFormatCount] = {
    {"8.0    kHz, Mono,   8 -bit", 8000, 1, 8},     {"8.0    kHz, Stereo  8 -bit", 8000, 2, 8},
    {"8.0    kHz, Mono,   16-bit", 8000, 1, 16},    {"8.0    kHz, Stereo, 16-bit", 8000, 2, 16},
    {"11.025 kHz, Mono,   8 -bit", 11025, 1, 8},    {"11.025 kHz, Stereo, 8 -bit", 11025, 2, 8},
    {"11.025 kHz, Mono,   16-bit", 11025, 1, 16},   {"11.025 kHz, Stereo, 16-bit", 11025, 2, 16},
    {"22.05  kHz, Mono,   8 -bit", 22050, 1, 8},    {"22.05  kHz, Stereo, 8 -bit", 22050, 2, 8},
    {"22.05  kHz, Mono,   16-bit", 22050, 1, 16},   {"22.05  kHz, Stereo, 16-bit", 22050, 2, 16},
    {"44.1   kHz, Mono,   8 -bit", 44100, 1, 8},    {"44.1   kHz, Stereo, 8 -bit", 44100, 2, 8},
    {"44.1   kHz, Mono,   16-bit", 44100, 1, 16},   {"44.1   kHz, Stereo, 16-bit", 44100, 2, 16},
    {"16.0   kHz, Mono,   8 -bit", 16000, 1, 8},    {"16.0   kHz, Stereo  8 -bit", 16000, 2, 8},
    {"16.0   kHz, Mono,   16-bit", 16000, 1, 16},   {"16.0   kHz, Stereo, 16-bit", 16000, 2, 16},
    {"32.0   kHz, Mono,   8 -bit", 32000, 1, 8},    {"32.0   kHz, Stereo  8 -bit", 32000, 2, 8},
    {"32.0   kHz, Mono,   16-bit", 32000, 1, 16},   {"32.0   kHz, Stereo, 16-bit", 32000, 2, 16},
    {"48.0   kHz, Mono,   8 -bit", 48000, 1, 8},    {"48.0   kHz, Stereo  8 -bit", 48000, 2, 8},
    {"48.0   kHz, Mono,   16-bit", 48000, 1, 16},   {"48.0   kHz, Stereo, 16-bit", 48000, 2, 16},
};

namespace {

// Derives the dependent fields from channels, rate and bits, so callers must set those three
// first. For stereo 16-bit at 44100 Hz, nBlockAlign is 2*16/8 = 4 and nAvgBytesPerSec is 44100*4 =
// 176400.
void Complete(tWAVEFORMATEX* format) {
    format->wFormatTag = WAVE_FORMAT_PCM;
    format->cbSize = 0;
    format->nBlockAlign = static_cast<WORD>(format->nChannels * format->wBitsPerSample / 8);
    format->nAvgBytesPerSec = format->nSamplesPerSec * format->nBlockAlign;
}

}  // namespace

HRESULT FillOutPCMWaveFormat(const WAVEPCMFORMATS& row, tWAVEFORMATEX* format) {
    format->nChannels = row.nChannels;
    format->nSamplesPerSec = row.nSamplesPerSec;
    format->wBitsPerSample = row.wBitsPerSample;
    Complete(format);
    return KAVRA_OK;
}

void FillPcmWfx(tWAVEFORMATEX* format, WORD channels, DWORD samplesPerSec, WORD bits) {
    // Clamps rather than rejects. Channels 0 becomes 1 and anything above 2 becomes 2, rates are
    // held within 100..100000 Hz, and any depth of 12 bits or more becomes 16 while lower ones
    // become 8, so (0, 50, 12) yields mono, 100 Hz, 16-bit.
    format->nChannels = channels == 0 ? 1 : (channels > 2 ? 2 : channels);
    format->nSamplesPerSec = samplesPerSec < 100 ? 100 : (samplesPerSec > 100000 ? 100000 : samplesPerSec);
    format->wBitsPerSample = bits >= 12 ? 16 : 8;
    Complete(format);
}

tWAVEFORMATEX* AllocPcmWfx(WORD channels, DWORD samplesPerSec, WORD bits) {
    // Value-initialised so that fields Complete does not set start at zero; nothrow turns an
    // allocation failure into the null return.
    auto* format = new (std::nothrow) tWAVEFORMATEX{};
    if (format != nullptr) FillPcmWfx(format, channels, samplesPerSec, bits);
    return format;
}

// Stereo, 44100 Hz, 16-bit: 4-byte blocks and 176400 bytes per second.
tWAVEFORMATEX* AllocDefWfx() { return AllocPcmWfx(2, 44100, 16); }

void FreeWfx(tWAVEFORMATEX* format) { delete format; }

// For the primary buffer a capability must be reported outright: a 16-bit or stereo format needs
// the matching PRIMARY flag. For secondaries a format is refused only when the device reports
// 8-bit without 16-bit (for wide formats) or mono without stereo (for stereo formats), so a device
// that reports neither flag of a pair accepts both.
bool IsWaveFormatSupported(const tWAVEFORMATEX* format, DWORD capsFlags, bool primary) {
    const bool wide = format->wBitsPerSample > 8;
    const bool stereo = format->nChannels > 1;
    if (primary) {
        if (wide && !(capsFlags & KAVRACAPS_PRIMARY16BIT)) return false;
        if (stereo && !(capsFlags & KAVRACAPS_PRIMARYSTEREO)) return false;
        return true;
    }
    if ((capsFlags & KAVRACAPS_SECONDARY8BIT) && !(capsFlags & KAVRACAPS_SECONDARY16BIT) && wide) return false;
    if ((capsFlags & KAVRACAPS_SECONDARYMONO) && !(capsFlags & KAVRACAPS_SECONDARYSTEREO) && stereo) return false;
    return true;
}

HRESULT GenerateSineWave(const KAVRABUFFERDESC* description, void* memory, double frequency) {
    const tWAVEFORMATEX* format = description->lpwfxFormat;
    // The constant is the one the tone has always used, not a full-precision 2 pi.
    const double omega = frequency * 6.283185 / format->nSamplesPerSec;
    // Rejects records whose byte rate disagrees with block size times rate; a stereo 16-bit record
    // at 8000 Hz must carry 32000.
    if (format->nAvgBytesPerSec != static_cast<DWORD>(format->nBlockAlign) * format->nSamplesPerSec) {
        g_IShell->Log(4, "invalid format, nAvgBytesPerSec != nBlockAlign * nSamplePerSec");
        g_IShell->Log(4, "nAvgBytesPerSec = %d", static_cast<int>(format->nAvgBytesPerSec));
        g_IShell->Log(4, "nBlockAlign = %d", static_cast<int>(format->nBlockAlign));
        g_IShell->Log(4, "nSamplePerSec = %d", static_cast<int>(format->nSamplesPerSec));
        return E_FAIL;
    }
    const DWORD bytes = description->dwBufferBytes;
    // A block alignment of zero is refused before the modulo, and the buffer must hold whole
    // frames: 10 bytes of 4-byte frames fails.
    if (format->nBlockAlign == 0 || bytes % format->nBlockAlign != 0) {
        g_IShell->Log(4, "invalid format, dwBufferBytes cannot be divided by nBlockAlign");
        g_IShell->Log(4, "nBlockAlign = %d", static_cast<int>(format->nBlockAlign));
        g_IShell->Log(4, "dwBufferBytes = %d", static_cast<int>(bytes));
        return E_FAIL;
    }
    // Only PCM is written, and this check comes after the consistency ones, so a non-PCM record
    // fails here without a log line.
    if (format->wFormatTag != WAVE_FORMAT_PCM) return E_FAIL;
    auto* out = static_cast<unsigned char*>(memory);
    auto sample8 = [&](DWORD i) {
        // 8-bit samples are unsigned around 128, so the cosine spans 1..255, and the first sample,
        // at i = 0, is 255.
        return static_cast<unsigned char>(static_cast<long>(128 + 127 * std::cos(static_cast<long double>(i * omega))));
    };
    auto sample16 = [&](DWORD i) {
        // 16-bit samples are signed and span -32767..32767; put16 stores them low byte first.
        return static_cast<std::int16_t>(static_cast<long>(32767 * std::cos(static_cast<long double>(i * omega))));
    };
    auto put16 = [&](DWORD at, std::int16_t v) {
        out[at] = static_cast<unsigned char>(v & 0xFF);
        out[at + 1] = static_cast<unsigned char>((v >> 8) & 0xFF);
    };
    const bool mono = format->nChannels == 1;
    if (format->wBitsPerSample == 8) {
        // The fill leaves silence in any trailing byte the loops below do not reach.
        std::memset(out, 0x80, bytes);
        if (mono) {
            for (DWORD i = 0; i < bytes; ++i) out[i] = sample8(i);
        } else {
            // Both channels of a stereo frame carry the same sample, and the phase advances per
            // frame, not per byte, so mono and stereo play the same pitch.
            for (DWORD j = 0; 2 * j + 1 < bytes; ++j) out[2 * j] = out[2 * j + 1] = sample8(j);
        }
    } else if (format->wBitsPerSample == 16) {
        std::memset(out, 0, bytes);
        if (mono) {
            for (DWORD i = 0; i < bytes / 2; ++i) put16(2 * i, sample16(i));
        } else {
            // The bound counts 16-bit samples: with 8 bytes there are 4 samples, j runs over 0 and
            // 1, and the frames land at bytes 0..3 and 4..7.
            for (DWORD j = 0; 2 * j + 1 < bytes / 2; ++j) {
                std::int16_t v = sample16(j);
                put16(4 * j, v);
                put16(4 * j + 2, v);
            }
        }
    } else {
        return E_FAIL;
    }
    return KAVRA_OK;
}
