#pragma once
// The audio compression manager, as far as the capture side needs it: one
// built-in codec driver that offers the usual PCM formats and ADPCM (tag 2), the
// manager's metrics and its format enumeration. Status codes cross these calls,
// never exceptions; any thread may call them.
#include <cstddef>
#include <cstdint>

#include "sys/mmbase/mmresult.h"

// The caller's wave format record (18 packed bytes plus cbSize extra bytes). This
// layer writes it as bytes and never needs its definition.
struct tWAVEFORMATEX;

// Handles. A driver identifier is what enumeration callbacks receive; an object
// handle is any of them, converted.
struct HACMOBJ__;
using HACMOBJ = HACMOBJ__*;
struct HACMDRIVER__;
using HACMDRIVER = HACMDRIVER__*;
struct HACMDRIVERID__;
using HACMDRIVERID = HACMDRIVERID__*;

constexpr MMRESULT ACMERR_BASE = 512;
constexpr MMRESULT ACMERR_NOTPOSSIBLE = ACMERR_BASE + 0;
constexpr MMRESULT ACMERR_BUSY = ACMERR_BASE + 1;
constexpr MMRESULT ACMERR_UNPREPARED = ACMERR_BASE + 2;
constexpr MMRESULT ACMERR_CANCELED = ACMERR_BASE + 3;

// acmMetrics.
constexpr UINT ACM_METRIC_COUNT_DRIVERS = 1;
constexpr UINT ACM_METRIC_COUNT_CODECS = 2;
constexpr UINT ACM_METRIC_COUNT_CONVERTERS = 3;
constexpr UINT ACM_METRIC_COUNT_FILTERS = 4;
constexpr UINT ACM_METRIC_COUNT_DISABLED = 5;
constexpr UINT ACM_METRIC_COUNT_HARDWARE = 6;
constexpr UINT ACM_METRIC_COUNT_LOCAL_DRIVERS = 20;
constexpr UINT ACM_METRIC_COUNT_LOCAL_CODECS = 21;
constexpr UINT ACM_METRIC_COUNT_LOCAL_CONVERTERS = 22;
constexpr UINT ACM_METRIC_COUNT_LOCAL_FILTERS = 23;
constexpr UINT ACM_METRIC_COUNT_LOCAL_DISABLED = 24;
constexpr UINT ACM_METRIC_MAX_SIZE_FORMAT = 50;
constexpr UINT ACM_METRIC_DRIVER_SUPPORT = 100;

// Driver support flags (fdwSupport).
constexpr DWORD ACMDRIVERDETAILS_SUPPORTF_CODEC = 0x00000001;
constexpr DWORD ACMDRIVERDETAILS_SUPPORTF_CONVERTER = 0x00000002;
constexpr DWORD ACMDRIVERDETAILS_SUPPORTF_FILTER = 0x00000004;
constexpr DWORD ACMDRIVERDETAILS_SUPPORTF_HARDWARE = 0x00000008;
constexpr DWORD ACMDRIVERDETAILS_SUPPORTF_LOCAL = 0x40000000;
constexpr DWORD ACMDRIVERDETAILS_SUPPORTF_DISABLED = 0x80000000;

// acmFormatEnumA flags. The four attribute flags restrict the enumeration to the
// value of that field in the record pafd->pwfx points at.
constexpr DWORD ACM_FORMATENUMF_WFORMATTAG = 0x00010000;
constexpr DWORD ACM_FORMATENUMF_NCHANNELS = 0x00020000;
constexpr DWORD ACM_FORMATENUMF_NSAMPLESPERSEC = 0x00040000;
constexpr DWORD ACM_FORMATENUMF_WBITSPERSAMPLE = 0x00080000;
constexpr DWORD ACM_FORMATENUMF_CONVERT = 0x00100000;
constexpr DWORD ACM_FORMATENUMF_SUGGEST = 0x00200000;
constexpr DWORD ACM_FORMATENUMF_HARDWARE = 0x00400000;
constexpr DWORD ACM_FORMATENUMF_INPUT = 0x00800000;
constexpr DWORD ACM_FORMATENUMF_OUTPUT = 0x01000000;

constexpr DWORD WAVE_FORMAT_UNKNOWN = 0;
constexpr std::size_t ACMFORMATDETAILS_FORMAT_CHARS = 128;

// Format details. On 32-bit the record is 152 bytes, the size callers know; here
// pwfx is a full-width pointer, so on 64-bit the same fields make 160 bytes and
// cbStruct must be at least sizeof(tACMFORMATDETAILSA).
struct tACMFORMATDETAILSA {
    DWORD cbStruct;
    DWORD dwFormatIndex;  // index of the format among its tag's formats
    DWORD dwFormatTag;
    DWORD fdwSupport;
    tWAVEFORMATEX* pwfx;  // the caller's buffer
    DWORD cbwfx;          // its size in bytes
    char szFormat[ACMFORMATDETAILS_FORMAT_CHARS];
};
constexpr DWORD ACMFORMATDETAILSA_SIZE32 = 152;
static_assert(sizeof(void*) != 4 || sizeof(tACMFORMATDETAILSA) == ACMFORMATDETAILSA_SIZE32);
static_assert(sizeof(void*) != 8 || sizeof(tACMFORMATDETAILSA) == 160);
static_assert(offsetof(tACMFORMATDETAILSA, szFormat) == 12 + 2 * sizeof(void*));

// Returns nonzero to go on, 0 to stop the enumeration.
using ACMFORMATENUMCBA = BOOL (*)(HACMDRIVERID hadid, tACMFORMATDETAILSA* pafd, DWORD_PTR dwInstance,
                                  DWORD fdwSupport);

// Writes one DWORD to pMetric. With no object: the counts of installed drivers
// by kind (the built-in codec only; no local, disabled or hardware drivers) and
// ACM_METRIC_MAX_SIZE_FORMAT, the largest format record in bytes (18 + the ADPCM
// extra bytes = 50). With a driver identifier from an enumeration:
// ACM_METRIC_MAX_SIZE_FORMAT and ACM_METRIC_DRIVER_SUPPORT.
// MMSYSERR_INVALPARAM for a null pMetric, MMSYSERR_INVALHANDLE for an object this
// manager did not give out (or none where one is needed), MMSYSERR_NOTSUPPORTED
// for any other metric.
MMRESULT acmMetrics(HACMOBJ hao, UINT uMetric, void* pMetric);

// Enumerates the formats of all drivers (had null; no driver can be opened, so any
// other handle is MMSYSERR_INVALHANDLE): PCM 8/16-bit mono/stereo at 8000, 11025,
// 22050 and 44100 Hz, then ADPCM mono/stereo at the same rates. For each format
// the record is written to pafd->pwfx and the details filled in (cbwfx is the
// record's size during the callback; the caller's buffer size is put back on
// return), then the callback runs; a 0 from it ends the enumeration with
// MMSYSERR_NOERROR, leaving the last format in the buffer.
// A format whose record does not fit the caller's buffer is skipped, so a buffer
// of 18 bytes enumerates PCM only; a buffer smaller than 18 bytes, a null record,
// buffer or callback, cbStruct below sizeof(tACMFORMATDETAILSA), or a dwFormatTag
// that is not WAVE_FORMAT_UNKNOWN without ACM_FORMATENUMF_WFORMATTAG (or not the
// tag in pwfx with it) is MMSYSERR_INVALPARAM. Unknown flags are
// MMSYSERR_INVALFLAG; CONVERT, SUGGEST, HARDWARE, INPUT and OUTPUT are
// MMSYSERR_NOTSUPPORTED.
MMRESULT acmFormatEnumA(HACMDRIVER had, tACMFORMATDETAILSA* pafd, ACMFORMATENUMCBA fnCallback, DWORD_PTR dwInstance,
                        DWORD fdwEnum);
