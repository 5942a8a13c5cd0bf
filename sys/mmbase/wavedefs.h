#pragma once
// Records and constants of the wave-device lists: product names, the standard
// formats a device takes, a playback device's optional features, and the device
// records. The sound library fills them; the multimedia layer hands them out.
#include <cstddef>

#include "sys/mmbase/mmresult.h"
#include "sys/mmbase/waveformatbits.h"

constexpr UINT MAXPNAMELEN = 32;  // product names: 31 characters and the terminator

// Standard PCM formats a device takes (dwFormats): the bits of waveformatbits.h,
// then the 48 and 96 kHz ones.
constexpr DWORD WAVE_FORMAT_48M08 = 0x1000;
constexpr DWORD WAVE_FORMAT_48S08 = 0x2000;
constexpr DWORD WAVE_FORMAT_48M16 = 0x4000;
constexpr DWORD WAVE_FORMAT_48S16 = 0x8000;
constexpr DWORD WAVE_FORMAT_96M08 = 0x10000;
constexpr DWORD WAVE_FORMAT_96S08 = 0x20000;
constexpr DWORD WAVE_FORMAT_96M16 = 0x40000;
constexpr DWORD WAVE_FORMAT_96S16 = 0x80000;

// Optional features of a playback device (WAVEOUTCAPSA::dwSupport).
constexpr DWORD WAVECAPS_PITCH = 0x1;
constexpr DWORD WAVECAPS_PLAYBACKRATE = 0x2;
constexpr DWORD WAVECAPS_VOLUME = 0x4;
constexpr DWORD WAVECAPS_LRVOLUME = 0x8;  // left and right volume apart
constexpr DWORD WAVECAPS_SYNC = 0x10;
constexpr DWORD WAVECAPS_SAMPLEACCURATE = 0x20;

// A playback device (52 bytes, no pointers, exact layout):
//   0 wMid, 2 wPid          manufacturer and product ids
//   4 vDriverVersion        driver version (MMVERSION)
//   8 szPname[32]           product name: the device's description, cut to 31 characters
//  40 dwFormats             WAVE_FORMAT_ bits
//  44 wChannels             1 mono, 2 stereo
//  46 wReserved1            0
//  48 dwSupport             WAVECAPS_ bits
struct WAVEOUTCAPSA {
    WORD wMid;
    WORD wPid;
    MMVERSION vDriverVersion;
    char szPname[MAXPNAMELEN];
    DWORD dwFormats;
    WORD wChannels;
    WORD wReserved1;
    DWORD dwSupport;
};
static_assert(sizeof(WAVEOUTCAPSA) == 52);
static_assert(offsetof(WAVEOUTCAPSA, szPname) == 8 && offsetof(WAVEOUTCAPSA, dwFormats) == 40);
static_assert(offsetof(WAVEOUTCAPSA, dwSupport) == 48);

// A capture device (48 bytes): the playback record without dwSupport.
struct WAVEINCAPSA {
    WORD wMid;
    WORD wPid;
    MMVERSION vDriverVersion;
    char szPname[MAXPNAMELEN];
    DWORD dwFormats;
    WORD wChannels;
    WORD wReserved1;
};
static_assert(sizeof(WAVEINCAPSA) == 48);
static_assert(offsetof(WAVEINCAPSA, wChannels) == 44);
