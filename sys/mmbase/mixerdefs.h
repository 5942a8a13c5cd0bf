#pragma once
// Records and constants of the mixer API: object bits, line and control types,
// the line, control and detail records. The sound library describes its mixers
// in these terms; the multimedia layer (sys/mm/mixer.h) answers the calls.
//
// Records that carry a pointer (MIXERLINEA's dwUser, MIXERLINECONTROLSA,
// MIXERCONTROLDETAILS) hold full-width pointers, so they are larger on 64-bit;
// their sizes are asserted below.
#include <cstddef>
#include <cstdint>

#include "sys/mmbase/mmresult.h"
#include "sys/mmbase/wavedefs.h"

using HMIXEROBJ = std::uintptr_t;

constexpr UINT MIXER_SHORT_NAME_CHARS = 16;
constexpr UINT MIXER_LONG_NAME_CHARS = 64;

// ---- Object bits of the flags (the top four bits) ----
constexpr DWORD MIXER_OBJECTF_HANDLE = 0x80000000;
constexpr DWORD MIXER_OBJECTF_MIXER = 0x00000000;
constexpr DWORD MIXER_OBJECTF_HMIXER = 0x80000000;  // a mixer number here
constexpr DWORD MIXER_OBJECTF_WAVEOUT = 0x10000000;
constexpr DWORD MIXER_OBJECTF_HWAVEOUT = 0x90000000;
constexpr DWORD MIXER_OBJECTF_WAVEIN = 0x20000000;
constexpr DWORD MIXER_OBJECTF_HWAVEIN = 0xA0000000;
constexpr DWORD MIXER_OBJECTF_MIDIOUT = 0x30000000;
constexpr DWORD MIXER_OBJECTF_HMIDIOUT = 0xB0000000;
constexpr DWORD MIXER_OBJECTF_MIDIIN = 0x40000000;
constexpr DWORD MIXER_OBJECTF_HMIDIIN = 0xC0000000;
constexpr DWORD MIXER_OBJECTF_AUX = 0x50000000;
constexpr DWORD MIXER_OBJECTF_TYPEMASK = 0xF0000000;

// ---- Mixer capabilities ----
// 48 bytes, no pointers: 0 wMid, 2 wPid, 4 vDriverVersion, 8 szPname[32],
// 40 fdwSupport (0), 44 cDestinations.
struct MIXERCAPSA {
    WORD wMid;
    WORD wPid;
    MMVERSION vDriverVersion;
    char szPname[MAXPNAMELEN];
    DWORD fdwSupport;
    DWORD cDestinations;
};
static_assert(sizeof(MIXERCAPSA) == 48);

// ---- Lines ----
constexpr DWORD MIXERLINE_LINEF_ACTIVE = 0x00000001;
constexpr DWORD MIXERLINE_LINEF_DISCONNECTED = 0x00008000;
constexpr DWORD MIXERLINE_LINEF_SOURCE = 0x80000000;

constexpr DWORD MIXERLINE_COMPONENTTYPE_DST_FIRST = 0x0000;
constexpr DWORD MIXERLINE_COMPONENTTYPE_DST_UNDEFINED = 0x0000;
constexpr DWORD MIXERLINE_COMPONENTTYPE_DST_DIGITAL = 0x0001;
constexpr DWORD MIXERLINE_COMPONENTTYPE_DST_LINE = 0x0002;
constexpr DWORD MIXERLINE_COMPONENTTYPE_DST_MONITOR = 0x0003;
constexpr DWORD MIXERLINE_COMPONENTTYPE_DST_SPEAKERS = 0x0004;
constexpr DWORD MIXERLINE_COMPONENTTYPE_DST_HEADPHONES = 0x0005;
constexpr DWORD MIXERLINE_COMPONENTTYPE_DST_TELEPHONE = 0x0006;
constexpr DWORD MIXERLINE_COMPONENTTYPE_DST_WAVEIN = 0x0007;
constexpr DWORD MIXERLINE_COMPONENTTYPE_DST_VOICEIN = 0x0008;
constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_FIRST = 0x1000;
constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_UNDEFINED = 0x1000;
constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_DIGITAL = 0x1001;
constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_LINE = 0x1002;
constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE = 0x1003;
constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_SYNTHESIZER = 0x1004;
constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC = 0x1005;
constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_TELEPHONE = 0x1006;
constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_PCSPEAKER = 0x1007;
constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT = 0x1008;
constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_AUXILIARY = 0x1009;
constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_ANALOG = 0x100A;

constexpr DWORD MIXERLINE_TARGETTYPE_UNDEFINED = 0;
constexpr DWORD MIXERLINE_TARGETTYPE_WAVEOUT = 1;
constexpr DWORD MIXERLINE_TARGETTYPE_WAVEIN = 2;

// Line ids: destination d is 0xFFFF0000 | d, source s of destination d is
// (s << 16) | d on the reference card; other mixers may number differently, so
// callers take ids from the records rather than computing them.
struct MIXERLINEA {
    DWORD cbStruct;
    DWORD dwDestination;  // index of the destination this line is, or feeds
    DWORD dwSource;       // index among the destination's sources (0 for a destination)
    DWORD dwLineID;
    DWORD fdwLine;        // MIXERLINE_LINEF_ bits
    DWORD_PTR dwUser;     // 0
    DWORD dwComponentType;
    DWORD cChannels;
    DWORD cConnections;   // a destination's source count; 0 for a source
    DWORD cControls;
    char szShortName[MIXER_SHORT_NAME_CHARS];
    char szName[MIXER_LONG_NAME_CHARS];
    struct {
        DWORD dwType;      // MIXERLINE_TARGETTYPE_
        DWORD dwDeviceID;  // the wave-out or wave-in number the line serves
        WORD wMid;
        WORD wPid;
        MMVERSION vDriverVersion;
        char szPname[MAXPNAMELEN];  // that wave device's product name
    } Target;
};
static_assert(sizeof(void*) != 4 || sizeof(MIXERLINEA) == 168);
static_assert(sizeof(void*) != 8 || sizeof(MIXERLINEA) == 176);

// mixerGetLineInfoA query (low four bits of the flags).
constexpr DWORD MIXER_GETLINEINFOF_DESTINATION = 0x0;    // by dwDestination
constexpr DWORD MIXER_GETLINEINFOF_SOURCE = 0x1;         // by dwDestination and dwSource
constexpr DWORD MIXER_GETLINEINFOF_LINEID = 0x2;         // by dwLineID
constexpr DWORD MIXER_GETLINEINFOF_COMPONENTTYPE = 0x3;  // first line (destinations first) of dwComponentType
constexpr DWORD MIXER_GETLINEINFOF_TARGETTYPE = 0x4;     // not supported here
constexpr DWORD MIXER_GETLINEINFOF_QUERYMASK = 0xF;

// ---- Controls ----
constexpr DWORD MIXERCONTROL_CONTROLF_UNIFORM = 0x1;   // one value acts on every channel
constexpr DWORD MIXERCONTROL_CONTROLF_MULTIPLE = 0x2;  // one value per item (cMultipleItems)
constexpr DWORD MIXERCONTROL_CONTROLF_DISABLED = 0x80000000;

constexpr DWORD MIXERCONTROL_CT_CLASS_MASK = 0xF0000000;
constexpr DWORD MIXERCONTROL_CT_UNITS_MASK = 0x00FF0000;
constexpr DWORD MIXERCONTROL_CT_UNITS_BOOLEAN = 0x00010000;
constexpr DWORD MIXERCONTROL_CT_UNITS_SIGNED = 0x00020000;
constexpr DWORD MIXERCONTROL_CT_UNITS_UNSIGNED = 0x00030000;
constexpr DWORD MIXERCONTROL_CONTROLTYPE_MUTE = 0x20010002;
constexpr DWORD MIXERCONTROL_CONTROLTYPE_VOLUME = 0x50030001;
constexpr DWORD MIXERCONTROL_CONTROLTYPE_MUX = 0x70010001;  // exactly one item set

// 148 bytes, no pointers.
struct MIXERCONTROLA {
    DWORD cbStruct;
    DWORD dwControlID;
    DWORD dwControlType;
    DWORD fdwControl;      // MIXERCONTROL_CONTROLF_ bits
    DWORD cMultipleItems;  // items of a MULTIPLE control, else 0
    char szShortName[MIXER_SHORT_NAME_CHARS];
    char szName[MIXER_LONG_NAME_CHARS];
    union {
        struct {
            LONG lMinimum;
            LONG lMaximum;
        };
        struct {
            DWORD dwMinimum;
            DWORD dwMaximum;
        };
        DWORD dwReserved[6];
    } Bounds;
    union {
        DWORD cSteps;
        DWORD cbCustomData;
        DWORD dwReserved[6];
    } Metrics;
};
static_assert(sizeof(MIXERCONTROLA) == 148);

// mixerGetLineControlsA query.
constexpr DWORD MIXER_GETLINECONTROLSF_ALL = 0x0;        // every control of dwLineID; cControls = the line's
constexpr DWORD MIXER_GETLINECONTROLSF_ONEBYID = 0x1;    // dwControlID; cControls = 1; sets dwLineID
constexpr DWORD MIXER_GETLINECONTROLSF_ONEBYTYPE = 0x2;  // dwControlType on dwLineID; cControls = 1
constexpr DWORD MIXER_GETLINECONTROLSF_QUERYMASK = 0xF;

struct MIXERLINECONTROLSA {
    DWORD cbStruct;
    DWORD dwLineID;
    union {
        DWORD dwControlID;
        DWORD dwControlType;
    };
    DWORD cControls;
    DWORD cbmxctrl;  // sizeof(MIXERCONTROLA)
    MIXERCONTROLA* pamxctrl;
};
static_assert(sizeof(void*) != 4 || sizeof(MIXERLINECONTROLSA) == 24);
static_assert(sizeof(void*) != 8 || sizeof(MIXERLINECONTROLSA) == 32);

// ---- Control details ----
// paDetails holds cChannels x items records, all items of the first channel
// first. cChannels is 1 (one value for every channel: a read gives the loudest
// channel, a write sets them all) or the line's channel count; for a uniform
// control every channel's value is the same, and a write takes the first.
struct MIXERCONTROLDETAILS {
    DWORD cbStruct;
    DWORD dwControlID;
    DWORD cChannels;
    union {
        HWND hwndOwner;
        DWORD cMultipleItems;  // the control's items for a MULTIPLE control, else 0
    };
    DWORD cbDetails;  // size of one record of paDetails
    void* paDetails;
};
static_assert(sizeof(void*) != 4 || sizeof(MIXERCONTROLDETAILS) == 24);
static_assert(sizeof(void*) != 8 || sizeof(MIXERCONTROLDETAILS) == 40);

struct MIXERCONTROLDETAILS_UNSIGNED {
    DWORD dwValue;
};
struct MIXERCONTROLDETAILS_SIGNED {
    LONG lValue;
};
struct MIXERCONTROLDETAILS_BOOLEAN {
    LONG fValue;  // any value but 0 is true
};
// One item of a MULTIPLE control: for the multiplexer, dwParam1 is the line id of
// the source the item selects and dwParam2 its component type.
struct MIXERCONTROLDETAILS_LISTTEXTA {
    DWORD dwParam1;
    DWORD dwParam2;
    char szName[MIXER_LONG_NAME_CHARS];
};
static_assert(sizeof(MIXERCONTROLDETAILS_UNSIGNED) == 4 && sizeof(MIXERCONTROLDETAILS_BOOLEAN) == 4);
static_assert(sizeof(MIXERCONTROLDETAILS_LISTTEXTA) == 72);

constexpr DWORD MIXER_GETCONTROLDETAILSF_VALUE = 0x0;
constexpr DWORD MIXER_GETCONTROLDETAILSF_LISTTEXT = 0x1;  // cbDetails = 72
constexpr DWORD MIXER_GETCONTROLDETAILSF_QUERYMASK = 0xF;
constexpr DWORD MIXER_SETCONTROLDETAILSF_VALUE = 0x0;
constexpr DWORD MIXER_SETCONTROLDETAILSF_CUSTOM = 0x1;  // not supported here
constexpr DWORD MIXER_SETCONTROLDETAILSF_QUERYMASK = 0xF;
