/*
 * Maps the selected playback or capture device to a mixer id and stores it in g_uintPlaybackMixer
 * or g_uintRecordMixer. Side bundles one direction's table, count, selection, target mixer and
 * wave functions, so a single mapping routine serves both directions. When the system has one wave
 * device and one enumerated device, wave device 0 is used. Otherwise the wave device number comes
 * from the private description, with a match on product names as the fallback. A failed mapping
 * shows the manual-setup text and sets g_fNoMixer; the Select functions set the GUID the tests use
 * and then map it.
 */
#include "module/host/mixermap.h"

#include <cstring>
#include <memory>

#include "harness/shellwindow.h"
#include "module/host/devices.h"
#include "module/host/kavraprivate.h"
#include "module/support/formats.h"
#include "sys/mm/mixer.h"
#include "sys/mm/wave.h"

UINT g_uintPlaybackMixer = kNoMixer;
UINT g_uintRecordMixer = kNoMixer;
BOOL g_fNoMixer = FALSE;
BOOL g_fShowSpectrum = FALSE;

namespace {

constexpr const char* kNoMixerText =
    "SORREL TEST COULD NOT FIND MIXER DEVICE\nPlease adjust mixerlines manuallyIs the loopback cable connected? "
    "Cable should be connected :\n\t from Speaker (LineOut) - to Microphone (Config 1) or \n\t from Speaker "
    "(LineOut) - to LineIn (Config 2) \n \nDid you check mixer settings? \n\t All Playback mixerlines except for "
    "Wave and Master should be muted\n\t For Config 1, all Recording mixerlines except for Microphone should be "
    "muted\n\t For Config 2, all Recording mixerlines except for LineIn should be muted\n\t Adjust volume levels "
    "so that recorded data is not clipped \n \n\nUse Config 1 if the soundcard has a microphone input\nUse Config 2 "
    "if the soundcard does not have a microphone input\n\n ANY OTHER SETTING CAN CAUSE FAILURES!";

// One side of the selection: its table, the wave functions and the mixer it maps to.
struct Side {
    // Used in the log lines of a failed mapping.
    const char* word;
    KAVRADEVICE* table;
    int count;
    int selected;
    // Where mixerGetID writes the mixer id it finds.
    UINT* mixer;
    DWORD mixerFlag;
    UINT (*waveCount)();
    bool (*productName)(UINT id, char* name, std::size_t size);
};

// The product name of wave device `id`, from the caps query of its side.
template <class Caps, MMRESULT (*Query)(UINT, Caps*, UINT)>
bool ProductName(UINT id, char* name, std::size_t size) {
    Caps caps{};
    if (Query(id, &caps, sizeof caps) != MMSYSERR_NOERROR) return false;
    // strncpy leaves no terminator when the name fills the buffer, so the last byte is set by
    // hand.
    std::strncpy(name, caps.szPname, size - 1);
    name[size - 1] = '\0';
    return true;
}

Side SideOf(int which) {
    if (which == 0) {
        // count and selected are copied as they are at call time; any `which` other than 0 means
        // capture.
        return {"playback", g_KavraDevices, g_cKavraDevices, g_nKavraDevice, &g_uintPlaybackMixer,
                MIXER_OBJECTF_WAVEOUT, &waveOutGetNumDevs, &ProductName<WAVEOUTCAPSA, &waveOutGetDevCapsA>};
    }
    return {"record", g_KavraCDevices, g_cKavraCDevices, g_nKavraCDevice, &g_uintRecordMixer,
            MIXER_OBJECTF_WAVEIN, &waveInGetNumDevs, &ProductName<WAVEINCAPSA, &waveInGetDevCapsA>};
}

bool MixerOfWaveDevice(const Side& side, UINT waveId) {
    // The side's wave-out or wave-in flag tells mixerGetID how to read waveId.
    return mixerGetID(waveId, side.mixer, side.mixerFlag) == MMSYSERR_NOERROR;
}

// The first wave device whose product name is the device's description.
bool MixerByName(const Side& side) {
    // The selected index is used without a check against count.
    const char* description = side.table[side.selected].szDescription;
    UINT devices = side.waveCount();
    for (UINT id = 0; id < devices; ++id) {
        char name[64] = {};
        // The match must be exact. Names are cut to 63 characters, so a description of 64 or more
        // characters never matches.
        if (side.productName(id, name, sizeof name) && std::strcmp(name, description) == 0) {
            return MixerOfWaveDevice(side, id);
        }
    }
    return false;
}

}  // namespace

HRESULT MapKavraDeviceToMixerDevice(int which) {
    Side side = SideOf(which);
    if (side.count == 0) {
        g_IShell->Log(1, "FAIL: don't have %s device", side.word);
        g_fNoMixer = TRUE;
        return E_FAIL;
    }
    bool found = false;
    // With one wave device and one enumerated device there is nothing to choose, and the library
    // is not asked.
    if (side.waveCount() == 1 && side.count == 1) {
        found = MixerOfWaveDevice(side, 0);
    } else {
        std::unique_ptr<CTKavraPrivate> kavraPrivate;
        KavraDescription description;
        // A negative HRESULT is a failure; both failure paths fall back to matching names.
        if (KavraPrivateCreate(&kavraPrivate) < 0) {
            g_IShell->Log(1, "cannot create kavra private object, quenn version<7?");
            found = MixerByName(side);
        } else if (kavraPrivate->PrvGetDeviceDescription(&side.table[side.selected].guid, &description) < 0) {
            g_IShell->Log(1, "cannot get %s device description? something is wrong", side.word);
            found = MixerByName(side);
        } else {
            // The wave device number the library reports for the selected GUID.
            found = MixerOfWaveDevice(side, description->WaveDeviceId);
        }
    }
    // g_fNoMixer stays set once any mapping fails.
    if (!found) {
        ShellMessageBox(kNoMixerText, "Warning", MB_ICONEXCLAMATION);
        g_fNoMixer = TRUE;
        return E_FAIL;
    }
    return 0;
}

void SelectOutputDevice() {
    if (g_cKavraDevices == 0) {
        // An empty table leaves the tests on the default device, and the mixer id keeps whatever
        // value it had before.
        g_lpKavraGuid = nullptr;
        return;
    }
    // Points into the table, so a later enumeration changes which device it names.
    g_lpKavraGuid = &g_KavraDevices[g_nKavraDevice].guid;
    MapKavraDeviceToMixerDevice(0);
}

void SelectInputDevice() {
    if (g_cKavraCDevices == 0) {
        g_lpKavraCGuid = nullptr;
        return;
    }
    g_lpKavraCGuid = &g_KavraCDevices[g_nKavraCDevice].guid;
    MapKavraDeviceToMixerDevice(1);
}

void SelectDevicesByGuid(const GUID& playback, const GUID& capture) {
    for (int i = 0; i < g_cKavraDevices; ++i) {
        // Compares all bytes of the GUID. Without a match the side's selection and mixer stay as
        // they were.
        if (std::memcmp(&g_KavraDevices[i].guid, &playback, sizeof(GUID)) == 0) {
            g_nKavraDevice = i;
            MapKavraDeviceToMixerDevice(0);
            break;
        }
    }
    for (int i = 0; i < g_cKavraCDevices; ++i) {
        if (std::memcmp(&g_KavraCDevices[i].guid, &capture, sizeof(GUID)) == 0) {
            g_nKavraCDevice = i;
            MapKavraDeviceToMixerDevice(1);
            break;
        }
    }
}
