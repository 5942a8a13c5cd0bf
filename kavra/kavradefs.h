/*
 * Declares the plain data shared across the interface: a 16-byte GUID with field-wise equality,
 * status codes where failure is any negative value, the packed wave format, and the records passed
 * to and from interface methods. static_asserts pin each record's byte size; for records holding a
 * pointer they pin the 32-bit size, and for the buffer description the 64-bit size too. Flags,
 * cooperative levels, 3D apply modes and value ranges follow as constants. Then come the 3D
 * algorithm and interface identifiers, and the private device description that
 * KavraGetDeviceDescriptionA fills.
 */
#pragma once
// Records, status codes, flags and identifiers of the Kavra sound interface.
//
// Every record starts with its size field, which callers set before a call and
// which the interface checks as a protocol version marker. Records without
// pointers keep their exact byte layout. Records that carry a pointer
// (KAVRABUFFERDESC, KAVRACBUFFERDESC, KAVRABPOSITIONNOTIFY) hold a full-width
// pointer on 64-bit, so they are larger than their marker there; the marker value
// stays the same (36 for a buffer description, 20 for a capture description).
#include <cstddef>
#include <cstdint>

#include "sys/mmbase/waveformatbits.h"
#include "sys/wintypes.h"

namespace sys {
// Only named through a pointer in KAVRABPOSITIONNOTIFY, so a forward declaration is enough here.
class Event;
}

// Four fields of 4, 2, 2 and 8 bytes, 16 in all with no padding; the assertion below holds that
// layout.
struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};
// Compares field by field and is constexpr, so identifiers can be compared in constant
// expressions; two GUIDs are equal only when all sixteen bytes match.
constexpr bool operator==(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i) {
        if (a.Data4[i] != b.Data4[i]) return false;
    }
    return true;
}
constexpr bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }
static_assert(sizeof(GUID) == 16);
using REFGUID = const GUID&;
using REFIID = const GUID&;

// Find in entry.cpp treats this value, like a null pointer, as a request for the default device.
constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

// ---- Status codes (negative = failure) ----
constexpr HRESULT KAVRA_OK = 0x00000000;
// The cast turns each unsigned literal at or above 0x80000000 into the HRESULT type, which makes
// it negative, so KAVRA_FAILED reports it.
constexpr HRESULT KAVRAERR_UNSUPPORTED = static_cast<HRESULT>(0x80004001);
constexpr HRESULT KAVRAERR_NOINTERFACE = static_cast<HRESULT>(0x80004002);
constexpr HRESULT KAVRAERR_GENERIC = static_cast<HRESULT>(0x80004005);
constexpr HRESULT KAVRAERR_NOAGGREGATION = static_cast<HRESULT>(0x80040110);
constexpr HRESULT KAVRAERR_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
constexpr HRESULT KAVRAERR_INVALIDPARAM = static_cast<HRESULT>(0x80070057);
constexpr HRESULT KAVRAERR_ALLOCATED = static_cast<HRESULT>(0x8878000A);
constexpr HRESULT KAVRAERR_CONTROLUNAVAIL = static_cast<HRESULT>(0x8878001E);
constexpr HRESULT KAVRAERR_INVALIDCALL = static_cast<HRESULT>(0x88780032);
constexpr HRESULT KAVRAERR_PRIOLEVELNEEDED = static_cast<HRESULT>(0x88780046);
constexpr HRESULT KAVRAERR_BADFORMAT = static_cast<HRESULT>(0x88780064);
constexpr HRESULT KAVRAERR_NODRIVER = static_cast<HRESULT>(0x88780078);
constexpr HRESULT KAVRAERR_ALREADYINITIALIZED = static_cast<HRESULT>(0x88780082);
constexpr HRESULT KAVRAERR_BUFFERLOST = static_cast<HRESULT>(0x88780096);
constexpr HRESULT KAVRAERR_OTHERAPPHASPRIO = static_cast<HRESULT>(0x887800A0);
constexpr HRESULT KAVRAERR_UNINITIALIZED = static_cast<HRESULT>(0x887800AA);

// Any non-negative value counts as success, not only KAVRA_OK, so callers should test with these
// helpers rather than compare with KAVRA_OK.
constexpr bool KAVRA_SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool KAVRA_FAILED(HRESULT hr) { return hr < 0; }

// ---- Wave format (18 packed bytes) ----
#pragma pack(push, 1)
struct tWAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};
#pragma pack(pop)
// Seven fields of 2, 2, 4, 4, 2, 2 and 2 bytes add up to 18; without pack(1) the DWORD alignment
// would round the record up to 20.
static_assert(sizeof(tWAVEFORMATEX) == 18);
// These offsets fix where the sample rate and the extra-size field sit inside the packed record.
static_assert(offsetof(tWAVEFORMATEX, nSamplesPerSec) == 4);
static_assert(offsetof(tWAVEFORMATEX, cbSize) == 16);

constexpr WORD WAVE_FORMAT_PCM = 1;

// ---- 3D vector ----
struct TARNVECTOR {
    float x;
    float y;
    float z;
};
// Three floats with no padding; the 3D records below count it as 12 bytes.
static_assert(sizeof(TARNVECTOR) == 12);

// ---- Records ----
struct KAVRACAPS {
    // Twenty-four DWORD fields, 24 × 4 = 96.
    DWORD dwSize;  // 96
    DWORD dwFlags;
    DWORD dwMinSecondarySampleRate;
    DWORD dwMaxSecondarySampleRate;
    DWORD dwPrimaryBuffers;
    DWORD dwMaxHwMixingAllBuffers;
    DWORD dwMaxHwMixingStaticBuffers;
    DWORD dwMaxHwMixingStreamingBuffers;
    DWORD dwFreeHwMixingAllBuffers;
    DWORD dwFreeHwMixingStaticBuffers;
    DWORD dwFreeHwMixingStreamingBuffers;
    DWORD dwMaxHw3DAllBuffers;
    DWORD dwMaxHw3DStaticBuffers;
    DWORD dwMaxHw3DStreamingBuffers;
    DWORD dwFreeHw3DAllBuffers;
    DWORD dwFreeHw3DStaticBuffers;
    DWORD dwFreeHw3DStreamingBuffers;
    DWORD dwTotalHwMemBytes;
    DWORD dwFreeHwMemBytes;
    DWORD dwMaxContigFreeHwMemBytes;
    DWORD dwUnlockTransferRateHwBuffers;  // kilobytes per second
    DWORD dwPlayCpuOverheadSwBuffers;     // percent
    DWORD dwReserved1;
    DWORD dwReserved2;
};
static_assert(sizeof(KAVRACAPS) == 96);

struct KAVRABUFFERDESC {
    // Four DWORDs (16 bytes), then a pointer, then a 16-byte GUID: 16 + 4 + 16 = 36 on 32-bit, and
    // 16 + 8 + 16 = 40 on 64-bit.
    DWORD dwSize;  // 36
    DWORD dwFlags;
    DWORD dwBufferBytes;  // 0 for the primary buffer
    DWORD dwReserved;
    tWAVEFORMATEX* lpwfxFormat;  // null for the primary buffer
    GUID guid3DAlgorithm;        // all zero = default
};
// The value callers put in dwSize on both widths, even though sizeof is 40 on 64-bit.
constexpr DWORD KAVRABUFFERDESC_SIZE = 36;
// Only 4- and 8-byte pointer widths are checked; each assertion is vacuous on the other width.
static_assert(sizeof(void*) != 4 || sizeof(KAVRABUFFERDESC) == 36);
static_assert(sizeof(void*) != 8 || sizeof(KAVRABUFFERDESC) == 40);

struct KAVRABCAPS {
    // Five DWORDs, 20 bytes.
    DWORD dwSize;  // 20
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwUnlockTransferRate;
    DWORD dwPlayCpuOverhead;
};
static_assert(sizeof(KAVRABCAPS) == 20);

struct KAVRA3DLISTENER {
    // 4 for the size, four vectors of 12, and three floats of 4: 4 + 48 + 12 = 64.
    DWORD dwSize;  // 64
    TARNVECTOR vPosition;
    TARNVECTOR vVelocity;
    TARNVECTOR vOrientFront;
    TARNVECTOR vOrientTop;
    float flDistanceFactor;
    float flRolloffFactor;
    float flDopplerFactor;
};
static_assert(sizeof(KAVRA3DLISTENER) == 64);

struct KAVRA3DBUFFER {
    // 4 + 12 + 12 + 4 + 4 + 12 + 4 + 4 + 4 + 4 = 64.
    DWORD dwSize;  // 64
    TARNVECTOR vPosition;
    TARNVECTOR vVelocity;
    DWORD dwInsideConeAngle;
    DWORD dwOutsideConeAngle;
    TARNVECTOR vConeOrientation;
    LONG lConeOutsideVolume;
    float flMinDistance;
    float flMaxDistance;
    DWORD dwMode;
};
static_assert(sizeof(KAVRA3DBUFFER) == 64);

struct KAVRABPOSITIONNOTIFY {
    DWORD dwOffset;            // KAVRABPN_OFFSETSTOP: when the buffer stops
    sys::Event* hEventNotify;  // made with sys::Event::Create; the buffer keeps a reference
};
// All bits set, so it cannot collide with any real offset below KAVRABSIZE_MAX.
constexpr DWORD KAVRABPN_OFFSETSTOP = 0xFFFFFFFF;
// On 32-bit the record is 4 + 4 = 8; on 64-bit the pointer's alignment pads it to 16, which is not
// asserted.
static_assert(sizeof(void*) != 4 || sizeof(KAVRABPOSITIONNOTIFY) == 8);

// Capture records (the capture side uses them).
struct KAVRACBUFFERDESC {
    DWORD dwSize;  // 20
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwReserved;
    tWAVEFORMATEX* lpwfxFormat;
};
// Four DWORDs and a pointer: 16 + 4 = 20 on 32-bit and 24 on 64-bit, where only the 32-bit size is
// asserted.
constexpr DWORD KAVRACBUFFERDESC_SIZE = 20;
static_assert(sizeof(void*) != 4 || sizeof(KAVRACBUFFERDESC) == 20);

struct KAVRACCAPS {
    // Four DWORDs, 16 bytes.
    DWORD dwSize;  // 16
    DWORD dwFlags;
    DWORD dwFormats;
    DWORD dwChannels;
};
static_assert(sizeof(KAVRACCAPS) == 16);

struct KAVRACBCAPS {
    DWORD dwSize;  // 16
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwReserved;
};
static_assert(sizeof(KAVRACBCAPS) == 16);

// ---- Buffer flags ----
constexpr DWORD KAVRABCAPS_PRIMARYBUFFER = 0x1;
// Each buffer flag is a distinct bit, so they combine with OR; 0x200 through 0x2000 are not
// assigned.
constexpr DWORD KAVRABCAPS_STATIC = 0x2;
constexpr DWORD KAVRABCAPS_LOCHARDWARE = 0x4;
constexpr DWORD KAVRABCAPS_LOCSOFTWARE = 0x8;
constexpr DWORD KAVRABCAPS_CTRL3D = 0x10;
constexpr DWORD KAVRABCAPS_CTRLFREQUENCY = 0x20;
constexpr DWORD KAVRABCAPS_CTRLPAN = 0x40;
constexpr DWORD KAVRABCAPS_CTRLVOLUME = 0x80;
constexpr DWORD KAVRABCAPS_CTRLPOSITIONNOTIFY = 0x100;
constexpr DWORD KAVRABCAPS_STICKYFOCUS = 0x4000;
constexpr DWORD KAVRABCAPS_GLOBALFOCUS = 0x8000;
constexpr DWORD KAVRABCAPS_GETCURRENTPOSITION2 = 0x10000;
constexpr DWORD KAVRABCAPS_MUTE3DATMAXDISTANCE = 0x20000;
constexpr DWORD KAVRABCAPS_LOCDEFER = 0x40000;

// ---- Buffer status ----
constexpr DWORD KAVRABSTATUS_PLAYING = 0x1;
// Status bits combine; a buffer can report playing and looping together.
constexpr DWORD KAVRABSTATUS_BUFFERLOST = 0x2;
constexpr DWORD KAVRABSTATUS_LOOPING = 0x4;
constexpr DWORD KAVRABSTATUS_LOCHARDWARE = 0x8;
constexpr DWORD KAVRABSTATUS_LOCSOFTWARE = 0x10;
constexpr DWORD KAVRABSTATUS_TERMINATED = 0x20;

// ---- Play flags ----
constexpr DWORD KAVRABPLAY_LOOPING = 0x1;
constexpr DWORD KAVRABPLAY_LOCHARDWARE = 0x2;
constexpr DWORD KAVRABPLAY_LOCSOFTWARE = 0x4;
constexpr DWORD KAVRABPLAY_TERMINATEBY_TIME = 0x8;
constexpr DWORD KAVRABPLAY_TERMINATEBY_DISTANCE = 0x10;
constexpr DWORD KAVRABPLAY_TERMINATEBY_PRIORITY = 0x20;

// ---- Cooperative levels ----
constexpr DWORD KAVRASCL_NORMAL = 1;
// Cooperative levels are plain values 1 to 4, not bits, so they are compared rather than combined.
constexpr DWORD KAVRASCL_PRIORITY = 2;
constexpr DWORD KAVRASCL_EXCLUSIVE = 3;
constexpr DWORD KAVRASCL_WRITEPRIMARY = 4;

// ---- Lock flags ----
constexpr DWORD KAVRABLOCK_FROMWRITECURSOR = 0x1;
constexpr DWORD KAVRABLOCK_ENTIREBUFFER = 0x2;

// ---- Device flags ----
constexpr DWORD KAVRACAPS_PRIMARYMONO = 0x1;
constexpr DWORD KAVRACAPS_PRIMARYSTEREO = 0x2;
constexpr DWORD KAVRACAPS_PRIMARY8BIT = 0x4;
constexpr DWORD KAVRACAPS_PRIMARY16BIT = 0x8;
constexpr DWORD KAVRACAPS_CONTINUOUSRATE = 0x10;
constexpr DWORD KAVRACAPS_EMULDRIVER = 0x20;
constexpr DWORD KAVRACAPS_CERTIFIED = 0x40;
constexpr DWORD KAVRACAPS_SECONDARYMONO = 0x100;
constexpr DWORD KAVRACAPS_SECONDARYSTEREO = 0x200;
constexpr DWORD KAVRACAPS_SECONDARY8BIT = 0x400;
constexpr DWORD KAVRACAPS_SECONDARY16BIT = 0x800;

// ---- Capture ----
constexpr DWORD KAVRACBSTART_LOOPING = 0x1;
constexpr DWORD KAVRACBSTATUS_CAPTURING = 0x1;
constexpr DWORD KAVRACBSTATUS_LOOPING = 0x2;
constexpr DWORD KAVRACBLOCK_ENTIREBUFFER = 0x1;
constexpr DWORD KAVRACBCAPS_WAVEMAPPED = 0x80000000;
constexpr DWORD KAVRACCAPS_EMULDRIVER = 0x20;
constexpr DWORD KAVRACCAPS_CERTIFIED = 0x40;
// Standard capture formats in KAVRACCAPS::dwFormats are the WAVE_FORMAT_ bits of
// sys/mmbase/waveformatbits.h, which the multimedia layer's wave records use too.

// ---- 3D ----
constexpr DWORD KAVRA3D_IMMEDIATE = 0;
// Passed as the apply argument of the 3D setters: 0 applies at once, 1 waits for
// CommitDeferredSettings.
constexpr DWORD KAVRA3D_DEFERRED = 1;
constexpr DWORD KAVRA3DMODE_NORMAL = 0;
constexpr DWORD KAVRA3DMODE_HEADRELATIVE = 1;
// Modes are plain values 0 to 2, not bits.
constexpr DWORD KAVRA3DMODE_DISABLE = 2;

// ---- Ranges ----
constexpr LONG KAVRABVOLUME_MIN = -10000;
// Volume runs from -10000 up to 0, and pan runs symmetrically from -10000 to 10000 with 0 in the
// middle.
constexpr LONG KAVRABVOLUME_MAX = 0;
constexpr LONG KAVRABPAN_LEFT = -10000;
constexpr LONG KAVRABPAN_CENTER = 0;
constexpr LONG KAVRABPAN_RIGHT = 10000;
// 0 selects the original rate; any other frequency must lie between 100 and 100000.
constexpr DWORD KAVRABFREQUENCY_ORIGINAL = 0;
constexpr DWORD KAVRABFREQUENCY_MIN = 100;
constexpr DWORD KAVRABFREQUENCY_MAX = 100000;
// Upper bound for buffer sizes in bytes; its top four bits are clear.
constexpr DWORD KAVRABSIZE_MAX = 0x0FFFFFFF;
constexpr DWORD KAVRA3D_MAXCONEANGLE = 360;
constexpr float KAVRA3D_DEFAULTDISTANCEFACTOR = 1.0f;
constexpr float KAVRA3D_DEFAULTROLLOFFFACTOR = 1.0f;
constexpr float KAVRA3D_DEFAULTDOPPLERFACTOR = 1.0f;
constexpr float KAVRA3D_MAXROLLOFFFACTOR = 10.0f;
constexpr float KAVRA3D_MAXDOPPLERFACTOR = 10.0f;
constexpr float KAVRA3D_DEFAULTMINDISTANCE = 1.0f;
// Minimum and maximum distance default to 1 and 1e9.
constexpr float KAVRA3D_DEFAULTMAXDISTANCE = 1000000000.0f;

// ---- Identifiers ----
// 3D algorithms for KAVRABUFFERDESC::guid3DAlgorithm (all zero = default).
constexpr GUID KAVRA3DALG_DEFAULT = GUID_NULL;
// These three identifiers differ from one another only in Data1.
constexpr GUID KAVRA3DALG_NO_VIRTUALIZATION = {0xC241333F, 0x1C1B, 0x11D2, {0x94, 0xF5, 0x00, 0xC0, 0x4F, 0xC2, 0x8A, 0xCA}};
constexpr GUID KAVRA3DALG_HRTF_FULL = {0xC2413340, 0x1C1B, 0x11D2, {0x94, 0xF5, 0x00, 0xC0, 0x4F, 0xC2, 0x8A, 0xCA}};
constexpr GUID KAVRA3DALG_HRTF_LIGHT = {0xC2413342, 0x1C1B, 0x11D2, {0x94, 0xF5, 0x00, 0xC0, 0x4F, 0xC2, 0x8A, 0xCA}};

// Interface identifiers for QueryInterface.
constexpr GUID IID_IKavraUnknown = {0xB7E89EFF, 0x6FBE, 0x11D1, {0x8E, 0x55, 0x00, 0x60, 0x97, 0xC0, 0x7D, 0x6F}};
// All interface identifiers share Data2 to Data4 and differ only in Data1; IID_IKavra is declared
// last although its Data1 lies between those of IID_IKavraBuffer and IID_IKavraCapture.
constexpr GUID IID_IKavra3DListener = {0xB7E89F00, 0x6FBE, 0x11D1, {0x8E, 0x55, 0x00, 0x60, 0x97, 0xC0, 0x7D, 0x6F}};
constexpr GUID IID_IKavra3DBuffer = {0xB7E89F01, 0x6FBE, 0x11D1, {0x8E, 0x55, 0x00, 0x60, 0x97, 0xC0, 0x7D, 0x6F}};
constexpr GUID IID_IKavraNotify = {0xB7E89F02, 0x6FBE, 0x11D1, {0x8E, 0x55, 0x00, 0x60, 0x97, 0xC0, 0x7D, 0x6F}};
constexpr GUID IID_IKavraBuffer = {0xB7E89F03, 0x6FBE, 0x11D1, {0x8E, 0x55, 0x00, 0x60, 0x97, 0xC0, 0x7D, 0x6F}};
constexpr GUID IID_IKavraCapture = {0xB7E89F05, 0x6FBE, 0x11D1, {0x8E, 0x55, 0x00, 0x60, 0x97, 0xC0, 0x7D, 0x6F}};
constexpr GUID IID_IKavraCaptureBuffer = {0xB7E89F06, 0x6FBE, 0x11D1, {0x8E, 0x55, 0x00, 0x60, 0x97, 0xC0, 0x7D, 0x6F}};
constexpr GUID IID_IKavra = {0xB7E89F04, 0x6FBE, 0x11D1, {0x8E, 0x55, 0x00, 0x60, 0x97, 0xC0, 0x7D, 0x6F}};

// ---- Private device description ----
constexpr DWORD KAVRADEVICE_TYPE_EMULATED = 0;
constexpr DWORD KAVRADEVICE_TYPE_VXD = 1;  // legacy virtual-device driver
constexpr DWORD KAVRADEVICE_TYPE_STANDARD = 2;  // the current driver model
// The two data flows, used to choose the playback or capture listing and mapped to the multimedia
// flows in mmdriver.cpp.
constexpr DWORD KAVRADEVICE_DATAFLOW_RENDER = 0;
constexpr DWORD KAVRADEVICE_DATAFLOW_CAPTURE = 1;

// Answer of KavraGetDeviceDescriptionA. The strings live in the same block,
// after the record, so one allocation of the size asked for holds everything.
struct KAVRADEVICEDESCRIPTIONA {
    // No size assertion: three pointers make the record's size depend on pointer width, and
    // KavraGetDeviceDescriptionA places the strings right after sizeof of this record.
    DWORD Type;
    DWORD DataFlow;
    GUID DeviceId;
    // Description, Module and Interface point into the same caller-supplied block.
    const char* Description;
    const char* Module;
    const char* Interface;
    // Filled from ListedDevice::waveId.
    DWORD WaveDeviceId;
};
