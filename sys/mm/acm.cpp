/*
 * Answers the two manager calls, metrics and format enumeration, for one built-in codec driver
 * whose identifier is the address of a static byte. The formats live in a 24-entry table built at
 * compile time, 16 PCM entries and then 8 ADPCM entries. acmFormatEnumA walks that table in order
 * and skips entries that fail the caller's attribute filter or do not fit the caller's buffer. For
 * each remaining entry it writes the record into the buffer, fills in the details and calls the
 * callback. acmMetrics derives every driver count from the single support mask kDriverSupport, so
 * changing that mask changes all counts together.
 */
#include "sys/mm/acm.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "sys/mmbase/adpcm.h"

namespace {

using sys::mm::kAdpcmBitsPerSample;
using sys::mm::kWaveFormatAdpcm;
using sys::mm::kWaveFormatHeaderBytes;
using sys::mm::kWaveFormatPcm;

// The one driver there is: it converts between PCM and ADPCM.
constexpr DWORD kDriverSupport = ACMDRIVERDETAILS_SUPPORTF_CODEC;
// Its identifier only needs to be a unique address.
const char kDriverIdentity = 0;

// Only compared with incoming handles, as acmMetrics does to tell the driver from the whole
// manager; nothing here dereferences it.
HACMDRIVERID DriverId() {
    return reinterpret_cast<HACMDRIVERID>(const_cast<char*>(&kDriverIdentity));
}

struct FormatEntry {
    std::uint16_t tag;
    std::uint32_t rate;
    std::uint16_t channels;
    std::uint16_t bits;
    // Counts separately per tag: PCM entries get 0 to 15 and ADPCM entries get 0 to 7.
    DWORD index;  // among the formats of its tag
};

// The order of these rates is the enumeration order, and it fixes each entry's index.
constexpr std::array<std::uint32_t, 4> kRates = {8000, 11025, 22050, 44100};

// PCM first (rate, then width, then channels), then ADPCM (rate, then channels).
constexpr std::array<FormatEntry, 24> kFormats = [] {
    // The size 24 must equal the entries the loops write: 4 rates × 2 widths × 2 channel counts =
    // 16 PCM, plus 4 rates × 2 channel counts = 8 ADPCM.
    std::array<FormatEntry, 24> table{};
    std::size_t n = 0;
    DWORD pcm = 0, adpcm = 0;
    for (std::uint32_t rate : kRates) {
        for (std::uint16_t bits : {std::uint16_t{8}, std::uint16_t{16}}) {
            for (std::uint16_t channels : {std::uint16_t{1}, std::uint16_t{2}}) {
                // For example, 11025 Hz 16-bit stereo is the second rate (indices 4 to 7), after
                // the two 8-bit entries, and stereo, so its pcm index is 7.
                table[n++] = {kWaveFormatPcm, rate, channels, bits, pcm++};
            }
        }
    }
    for (std::uint32_t rate : kRates) {
        for (std::uint16_t channels : {std::uint16_t{1}, std::uint16_t{2}}) {
            // For example, 22050 Hz stereo is the third rate and stereo, so its adpcm index is 2 ×
            // 2 + 1 = 5.
            table[n++] = {kWaveFormatAdpcm, rate, channels, kAdpcmBitsPerSample, adpcm++};
        }
    }
    return table;
}();

// An ADPCM record carries extra bytes after the header; a PCM record is the bare header.
std::size_t RecordBytes(const FormatEntry& entry) {
    return entry.tag == kWaveFormatAdpcm ? sys::mm::kAdpcmFormatBytes : kWaveFormatHeaderBytes;
}

// Scans the whole table on each call, so the result follows the table; the ADPCM record size is
// the largest.
std::size_t LargestRecord() {
    std::size_t largest = 0;
    for (const FormatEntry& entry : kFormats) largest = std::max(largest, RecordBytes(entry));
    return largest;
}

// out has room for RecordBytes(entry).
void WriteRecord(const FormatEntry& entry, std::uint8_t* out) {
    if (entry.tag == kWaveFormatAdpcm) {
        sys::mm::WriteAdpcmFormat(entry.rate, entry.channels, sys::mm::AdpcmBlockAlignFor(entry.rate, entry.channels),
                                  out, sys::mm::kAdpcmFormatBytes);
        return;
    }
    sys::mm::WaveFormatFields f;
    f.formatTag = entry.tag;
    f.channels = entry.channels;
    f.samplesPerSec = entry.rate;
    f.blockAlign = static_cast<std::uint16_t>(entry.channels * entry.bits / 8);
    f.avgBytesPerSec = entry.rate * f.blockAlign;
    f.bitsPerSample = entry.bits;
    f.extraBytes = 0;
    sys::mm::StoreWaveFormat(f, out);
}

// Splits the rate into kHz and a three-digit remainder, so 11025 becomes "11.025 kHz, 16 Bit,
// Stereo" and 8000 becomes "8.000 kHz"; snprintf truncates to szFormat's 128 chars.
void Describe(const FormatEntry& entry, char* text) {
    std::snprintf(text, ACMFORMATDETAILS_FORMAT_CHARS, "%u.%03u kHz, %u Bit, %s", entry.rate / 1000,
                  entry.rate % 1000, static_cast<unsigned>(entry.bits), entry.channels == 1 ? "Mono" : "Stereo");
}

// Filter flags that Matches honours.
constexpr DWORD kAttributeFlags = ACM_FORMATENUMF_WFORMATTAG | ACM_FORMATENUMF_NCHANNELS |
                                  ACM_FORMATENUMF_NSAMPLESPERSEC | ACM_FORMATENUMF_WBITSPERSAMPLE;
// Flags that are recognised but refused with MMSYSERR_NOTSUPPORTED, unlike unknown bits, which are
// MMSYSERR_INVALFLAG.
constexpr DWORD kUnsupportedFlags = ACM_FORMATENUMF_CONVERT | ACM_FORMATENUMF_SUGGEST | ACM_FORMATENUMF_HARDWARE |
                                    ACM_FORMATENUMF_INPUT | ACM_FORMATENUMF_OUTPUT;

// Each set flag compares one field, and no flags match every entry; WFORMATTAG plus NCHANNELS with
// PCM and 1 channel leaves 8 entries (4 rates × 2 widths).
bool Matches(const FormatEntry& entry, const sys::mm::WaveFormatFields& wanted, DWORD flags) {
    if ((flags & ACM_FORMATENUMF_WFORMATTAG) && entry.tag != wanted.formatTag) return false;
    if ((flags & ACM_FORMATENUMF_NCHANNELS) && entry.channels != wanted.channels) return false;
    if ((flags & ACM_FORMATENUMF_NSAMPLESPERSEC) && entry.rate != wanted.samplesPerSec) return false;
    if ((flags & ACM_FORMATENUMF_WBITSPERSAMPLE) && entry.bits != wanted.bitsPerSample) return false;
    return true;
}

}  // namespace

MMRESULT acmMetrics(HACMOBJ hao, UINT uMetric, void* pMetric) {
    if (pMetric == nullptr) return MMSYSERR_INVALPARAM;
    // A null hao means the whole manager; this driver's identifier is the only other handle
    // accepted.
    const bool isDriver = reinterpret_cast<HACMDRIVERID>(hao) == DriverId();
    if (hao != nullptr && !isDriver) return MMSYSERR_INVALHANDLE;
    DWORD value = 0;
    switch (uMetric) {
        case ACM_METRIC_MAX_SIZE_FORMAT:
            value = static_cast<DWORD>(LargestRecord());
            break;
        case ACM_METRIC_DRIVER_SUPPORT:
            if (!isDriver) return MMSYSERR_INVALHANDLE;
            value = kDriverSupport;
            break;
        case ACM_METRIC_COUNT_DRIVERS:
        case ACM_METRIC_COUNT_CODECS:
        case ACM_METRIC_COUNT_CONVERTERS:
        case ACM_METRIC_COUNT_FILTERS:
        case ACM_METRIC_COUNT_DISABLED:
        case ACM_METRIC_COUNT_HARDWARE: {
            if (isDriver) return MMSYSERR_INVALHANDLE;  // counts are of the whole manager
            // Indexed by uMetric − 1, which relies on COUNT_DRIVERS through COUNT_HARDWARE being 1
            // to 6 in order; 0 stands for any driver.
            constexpr DWORD kKinds[] = {0, ACMDRIVERDETAILS_SUPPORTF_CODEC, ACMDRIVERDETAILS_SUPPORTF_CONVERTER,
                                        ACMDRIVERDETAILS_SUPPORTF_FILTER, ACMDRIVERDETAILS_SUPPORTF_DISABLED,
                                        ACMDRIVERDETAILS_SUPPORTF_HARDWARE};
            const DWORD kind = kKinds[uMetric - ACM_METRIC_COUNT_DRIVERS];
            // With kDriverSupport holding only CODEC, this is false, so the results are drivers 1,
            // codecs 1 and every other kind 0.
            const bool disabled = (kDriverSupport & ACMDRIVERDETAILS_SUPPORTF_DISABLED) != 0;
            if (kind == 0) {
                value = disabled ? 0 : 1;
            } else if (kind == ACMDRIVERDETAILS_SUPPORTF_DISABLED) {
                value = disabled ? 1 : 0;
            } else {
                value = (!disabled && (kDriverSupport & kind)) ? 1 : 0;
            }
            break;
        }
        case ACM_METRIC_COUNT_LOCAL_DRIVERS:
        case ACM_METRIC_COUNT_LOCAL_CODECS:
        case ACM_METRIC_COUNT_LOCAL_CONVERTERS:
        case ACM_METRIC_COUNT_LOCAL_FILTERS:
        case ACM_METRIC_COUNT_LOCAL_DISABLED:
            if (isDriver) return MMSYSERR_INVALHANDLE;
            value = 0;  // nobody can add a local driver here
            break;
        default:
            return MMSYSERR_NOTSUPPORTED;
    }
    // memcpy writes the DWORD without assuming that pMetric is aligned.
    std::memcpy(pMetric, &value, sizeof value);
    return MMSYSERR_NOERROR;
}

MMRESULT acmFormatEnumA(HACMDRIVER had, tACMFORMATDETAILSA* pafd, ACMFORMATENUMCBA fnCallback, DWORD_PTR dwInstance,
                        DWORD fdwEnum) {
    // Flags are checked before any pointer, so an unknown flag reports INVALFLAG even when pafd is
    // null.
    if (fdwEnum & ~(kAttributeFlags | kUnsupportedFlags)) return MMSYSERR_INVALFLAG;
    if (fdwEnum & kUnsupportedFlags) return MMSYSERR_NOTSUPPORTED;
    if (had != nullptr) return MMSYSERR_INVALHANDLE;
    if (pafd == nullptr || fnCallback == nullptr || pafd->cbStruct < sizeof(tACMFORMATDETAILSA)) {
        return MMSYSERR_INVALPARAM;
    }
    if (pafd->pwfx == nullptr || pafd->cbwfx < kWaveFormatHeaderBytes) return MMSYSERR_INVALPARAM;
    auto* buffer = reinterpret_cast<std::uint8_t*>(pafd->pwfx);
    const DWORD capacity = pafd->cbwfx;
    // The filter values are read once, before the loop, because each WriteRecord overwrites the
    // same buffer.
    const sys::mm::WaveFormatFields wanted = sys::mm::LoadWaveFormat(buffer);
    if (fdwEnum & ACM_FORMATENUMF_WFORMATTAG) {
        if (pafd->dwFormatTag != wanted.formatTag) return MMSYSERR_INVALPARAM;
    } else if (pafd->dwFormatTag != WAVE_FORMAT_UNKNOWN) {
        return MMSYSERR_INVALPARAM;
    }
    MMRESULT result = MMSYSERR_NOERROR;
    try {
        for (const FormatEntry& entry : kFormats) {
            const std::size_t bytes = RecordBytes(entry);
            // With an 18-byte buffer, every ADPCM entry is skipped here and only PCM is
            // enumerated.
            if (!Matches(entry, wanted, fdwEnum) || bytes > capacity) continue;
            WriteRecord(entry, buffer);
            pafd->dwFormatIndex = entry.index;
            pafd->dwFormatTag = entry.tag;
            pafd->fdwSupport = kDriverSupport;
            pafd->cbwfx = static_cast<DWORD>(bytes);
            Describe(entry, pafd->szFormat);
            if (!fnCallback(DriverId(), pafd, dwInstance, kDriverSupport)) break;
        }
    } catch (...) {
        // A callback that throws must not unwind through a C-style call.
        result = MMSYSERR_ERROR;
    }
    // Restored after a completed loop, a break or a caught exception alike.
    pafd->cbwfx = capacity;
    return result;
}
