#pragma once
// How the multimedia layer reaches the sound devices: the sound library
// (libkavra.so) exports one C entry point, MMDRIVER_ENTRY_NAME, that hands over a
// table of C functions answering from the library's backends. The devices, and a
// card's mixer state, live inside that library; the multimedia layer is linked
// into the program and every library that needs it, so it must not hold a second
// copy of them and asks the one loaded library instead.
//
// The table describes; the multimedia layer (sys/mm/wave.cpp, mixer.cpp) turns
// the descriptions into the caller's records and checks the caller's sizes,
// flags and counts. The library checks again what reaches it: every function
// validates its arguments, answers an MMRESULT and never throws. Any thread.
//
// Versioning: the caller passes MMDRIVER_VERSION; the library answers
// MMSYSERR_NOTSUPPORTED for a version it does not speak. Records start with
// cbStruct, which the caller sets and the library checks.
#include <cstdint>

#include "sys/mmbase/mmresult.h"

extern "C" {

#define MMDRIVER_ENTRY_NAME "KavraGetMultimediaDriver"
#define MMDRIVER_VERSION 1u

#define MMDRIVER_FLOW_WAVEOUT 0u  // playback devices
#define MMDRIVER_FLOW_WAVEIN 1u   // capture devices
#define MMDRIVER_NOMIXER 0xFFFFFFFFu
#define MMDRIVER_NOSOURCE 0xFFFFFFFFu
#define MMDRIVER_NOTARGET 0xFFFFFFFFu
#define MMDRIVER_NAME_CHARS 256u

// One wave device. Numbering per flow is the library's wave device numbering.
typedef struct MMDRIVER_WAVEDEVICE {
    std::uint32_t cbStruct;
    std::uint32_t dwMixer;  // the mixer serving the device, or MMDRIVER_NOMIXER
    std::uint16_t wMid;
    std::uint16_t wPid;
    std::uint32_t vDriverVersion;
    std::uint32_t dwFormats;  // WAVE_FORMAT_ bits
    std::uint32_t dwSupport;  // WAVECAPS_ bits (playback)
    std::uint32_t wChannels;
    char szName[MMDRIVER_NAME_CHARS];  // the device's full description
} MMDRIVER_WAVEDEVICE;

typedef struct MMDRIVER_MIXER {
    std::uint32_t cbStruct;
    std::uint16_t wMid;
    std::uint16_t wPid;
    std::uint32_t vDriverVersion;
    std::uint32_t cDestinations;
    std::uint32_t cLines;     // destinations and sources
    std::uint32_t cControls;  // on all lines
    char szName[MMDRIVER_NAME_CHARS];
} MMDRIVER_MIXER;

// Lines are numbered 0..cLines-1: the destinations in order, then the sources.
typedef struct MMDRIVER_LINE {
    std::uint32_t cbStruct;
    std::uint32_t dwLineID;
    std::uint32_t dwDestination;  // destination index this line is or feeds
    std::uint32_t dwSource;       // index among its destination's sources, MMDRIVER_NOSOURCE for a destination
    std::uint32_t dwComponentType;
    std::uint32_t cChannels;
    std::uint32_t cConnections;   // sources of a destination; 0 for a source
    std::uint32_t cControls;
    std::uint32_t dwTargetFlow;   // MMDRIVER_FLOW_ of the wave device the line serves, or MMDRIVER_NOTARGET
    std::uint32_t dwTargetDevice; // that device's number in its flow
    char szShortName[16];
    char szName[64];
} MMDRIVER_LINE;

// Controls are numbered 0..cControls-1 over the whole mixer, line by line.
typedef struct MMDRIVER_CONTROL {
    std::uint32_t cbStruct;
    std::uint32_t dwControlID;
    std::uint32_t dwLineID;
    std::uint32_t dwControlType;
    std::uint32_t fdwControl;      // MIXERCONTROL_CONTROLF_ bits
    std::uint32_t cMultipleItems;  // 0 unless MULTIPLE
    std::uint32_t dwMinimum;       // bounds, as signed or unsigned by the control's units
    std::uint32_t dwMaximum;
    std::uint32_t cSteps;
    char szShortName[16];
    char szName[64];
} MMDRIVER_CONTROL;

typedef struct MMDRIVER_ITEM {
    std::uint32_t cbStruct;
    std::uint32_t dwParam1;
    std::uint32_t dwParam2;
    char szName[64];
} MMDRIVER_ITEM;

// A control's values are cValues 32-bit words: for each of its channels (one for
// a UNIFORM control, else its line's channel count) each item (one unless
// MULTIPLE), the first channel's items first. Reads and writes move the whole set.
typedef struct MMDRIVER_TABLE {
    std::uint32_t cbStruct;
    std::uint32_t dwVersion;
    std::uint32_t (*WaveDeviceCount)(std::uint32_t flow);
    MMRESULT (*GetWaveDevice)(std::uint32_t flow, std::uint32_t device, MMDRIVER_WAVEDEVICE* out);
    std::uint32_t (*MixerCount)(void);
    MMRESULT (*GetMixer)(std::uint32_t mixer, MMDRIVER_MIXER* out);
    MMRESULT (*GetLine)(std::uint32_t mixer, std::uint32_t line, MMDRIVER_LINE* out);
    MMRESULT (*GetControl)(std::uint32_t mixer, std::uint32_t control, MMDRIVER_CONTROL* out);
    MMRESULT (*GetItem)(std::uint32_t mixer, std::uint32_t controlId, std::uint32_t item, MMDRIVER_ITEM* out);
    MMRESULT (*GetValues)(std::uint32_t mixer, std::uint32_t controlId, std::uint32_t cValues, std::uint32_t* values);
    MMRESULT (*SetValues)(std::uint32_t mixer, std::uint32_t controlId, std::uint32_t cValues,
                          const std::uint32_t* values);
} MMDRIVER_TABLE;

// The entry point: *table points at the library's table (static, valid while the
// library stays loaded) on MMSYSERR_NOERROR.
typedef MMRESULT (*LPFNMMDRIVERENTRY)(std::uint32_t version, const MMDRIVER_TABLE** table);

}  // extern "C"
