/*
 * Maps device names from the parameter string or the settings keys onto indexes in the playback
 * and capture tables, and writes the chosen names back. SideOf bundles one side's table, interface
 * names, count, selected index and settings buffer, so each function runs the same loop over sides
 * 0 and 1. ReadInterfaceNames must fill the interface names before FindDevice can match them or
 * RememberChosenDevices can store them. Choose only sets the selected index:
 * ChooseDevicesFromSettings then calls that side's select function, while start-up leaves that to
 * the selection that follows.
 */
#include "module/host/devicechoice.h"

#include <cctype>
#include <cstring>
#include <memory>
#include <strings.h>

#include "harness/contract.h"
#include "module/host/devices.h"
#include "module/host/kavraprivate.h"
#include "module/host/mixermap.h"

char g_szPlaybackDevice[256];
char g_szCaptureDevice[256];

namespace {

constexpr UINT kParameterSize = 512;  // the harness keeps at most 511 characters

struct SideTable {
    const char* word;
    const char* key;
    KAVRADEVICE* table;
    char (*interfaces)[256];
    int count;
    int* selected;
    char* setting;
};

// Any value other than 0 gives the capture side.
SideTable SideOf(int which) {
    if (which == 0) {
        return {"playback", "PlaybackDevice", g_KavraDevices, g_szKavraInterfaces, g_cKavraDevices, &g_nKavraDevice,
                g_szPlaybackDevice};
    }
    return {"capture", "CaptureDevice", g_KavraCDevices, g_szKavraCInterfaces, g_cKavraCDevices, &g_nKavraCDevice,
            g_szCaptureDevice};
}

// Copies at most 255 characters and always terminates, so a longer name is cut to fit a 256-byte
// buffer; memmove tolerates overlapping buffers.
void CopyName(char* destination, const char* source) {
    const std::size_t n = strnlen(source, 255);
    std::memmove(destination, source, n);
    destination[n] = '\0';
}

// The FAIL line names what matched nothing and where it came from; the lines after
// it list the side's devices as they can be named, each marked FAIL too so that a
// console showing only the lines a person reads shows them.
void ReportUnknown(const SideTable& side, const std::string& name, const char* source) {
    g_IShell->Log(1, "FAIL: no %s device is named \"%s\" (%s); the %s devices are:", side.word, name.c_str(), source,
                  side.word);
    if (side.count == 0) g_IShell->Log(1, "FAIL:   (none)");
    for (int i = 0; i < side.count; ++i) {
        g_IShell->Log(1, "FAIL:   %s  %s  \"%s\"", side.table[i].szGuid,
                      side.interfaces[i][0] != '\0' ? side.interfaces[i] : "-", side.table[i].szDescription);
    }
}

// Selects the named entry of a side; false (reported) when nothing matches.
bool Choose(int which, const std::string& name, const char* source) {
    SideTable side = SideOf(which);
    int index = FindDevice(which, name);
    if (index < 0) {
        ReportUnknown(side, name, source);
        return false;
    }
    *side.selected = index;
    return true;
}

}  // namespace

bool ParseDeviceChoice(const std::string& text, DeviceChoice* choice, std::string* reason) {
    // Results go into a local copy that is moved into *choice only once the whole string has
    // parsed, so a failure leaves *choice untouched. Empty or all-whitespace text returns true
    // with both sides empty, and a repeated key keeps its last value.
    DeviceChoice parsed;
    std::size_t at = 0;
    // The cast to unsigned char keeps isspace defined for bytes above 127.
    auto space = [&text](std::size_t i) { return std::isspace(static_cast<unsigned char>(text[i])) != 0; };
    while (true) {
        while (at < text.size() && space(at)) ++at;
        if (at == text.size()) break;
        const std::size_t start = at;
        while (at < text.size() && !space(at) && text[at] != '=') ++at;
        const std::string key = text.substr(start, at - start);
        if (at == text.size() || text[at] != '=') {
            *reason = "\"" + key + "\" is not key=value";
            return false;
        }
        std::string* side = nullptr;
        if (strcasecmp(key.c_str(), "playback") == 0) {
            side = &parsed.playback;
        } else if (strcasecmp(key.c_str(), "capture") == 0) {
            side = &parsed.capture;
        } else {
            *reason = "unknown key \"" + key + "\" (the keys are playback and capture)";
            return false;
        }
        ++at;  // '='
        std::string value;
        // A quoted value runs to the next instance of the same quote character, with no escapes:
        // capture="USB Mic" gives USB Mic.
        if (at < text.size() && (text[at] == '"' || text[at] == '\'')) {
            const char quote = text[at++];
            const std::size_t end = text.find(quote, at);
            if (end == std::string::npos) {
                *reason = "the value of " + key + " has no closing quote";
                return false;
            }
            value = text.substr(at, end - at);
            at = end + 1;
            // A closing quote must be followed by whitespace or the end, so capture="a"b is
            // rejected.
            if (at < text.size() && !space(at)) {
                *reason = "the quoted value of " + key + " is followed by \"" + text.substr(at) + "\"";
                return false;
            }
        } else {
            const std::size_t begin = at;
            while (at < text.size() && !space(at)) ++at;
            value = text.substr(begin, at - begin);
        }
        // Rejects both "playback=" and playback="".
        if (value.empty()) {
            *reason = key + " names no device";
            return false;
        }
        *side = std::move(value);
    }
    *choice = std::move(parsed);
    return true;
}

int FindDevice(int which, const std::string& name) {
    SideTable side = SideOf(which);
    // Three separate passes give the order of kinds precedence over table order: a GUID match on
    // entry 5 beats a description match on entry 0. Only the GUID comparison ignores letter case.
    for (int i = 0; i < side.count; ++i) {
        if (strcasecmp(side.table[i].szGuid, name.c_str()) == 0) return i;
    }
    for (int i = 0; i < side.count; ++i) {
        // Entries without an interface name are skipped here, so they can be found only by GUID or
        // description.
        if (side.interfaces[i][0] != '\0' && name == side.interfaces[i]) return i;
    }
    for (int i = 0; i < side.count; ++i) {
        if (name == side.table[i].szDescription) return i;
    }
    return -1;
}

void ReadInterfaceNames() {
    std::unique_ptr<CTKavraPrivate> kavraPrivate;
    // When the private object cannot be created, every interface name is left empty.
    const bool queried = KavraPrivateCreate(&kavraPrivate) >= 0;
    for (int which = 0; which < 2; ++which) {
        SideTable side = SideOf(which);
        for (int i = 0; i < side.count; ++i) {
            // Cleared first so that a name from an earlier call does not survive a failed query.
            side.interfaces[i][0] = '\0';
            KavraDescription description;
            if (queried && kavraPrivate->PrvGetDeviceDescription(&side.table[i].guid, &description) >= 0 &&
                description && description->Interface != nullptr) {
                CopyName(side.interfaces[i], description->Interface);
            }
        }
    }
}

bool ChooseDevicesAtStartUp() {
    char parameters[kParameterSize] = {};
    g_IShell->GetString(parameters, sizeof parameters, GS_PARAMETERS);
    DeviceChoice choice;
    std::string reason;
    if (!ParseDeviceChoice(parameters, &choice, &reason)) {
        g_IShell->Log(1, "FAIL: cannot read the parameter string \"%s\": %s", parameters, reason.c_str());
        return false;
    }
    bool chosen = true;
    // A command-line name takes precedence over the settings key; a side with neither keeps its
    // current selection.
    const std::string* fromCommandLine[2] = {&choice.playback, &choice.capture};
    for (int which = 0; which < 2; ++which) {
        SideTable side = SideOf(which);
        if (!fromCommandLine[which]->empty()) {
            // Choose comes before && so the second side is still tried and reported after the
            // first fails.
            chosen = Choose(which, *fromCommandLine[which], "the command line") && chosen;
        } else if (side.setting[0] != '\0') {
            const std::string source = std::string("settings key ") + side.key;
            chosen = Choose(which, side.setting, source.c_str()) && chosen;
        }
    }
    return chosen;
}

void ChooseDevicesFromSettings(bool playbackKey, bool captureKey) {
    const bool named[2] = {playbackKey, captureKey};
    for (int which = 0; which < 2; ++which) {
        SideTable side = SideOf(which);
        // Sides the loaded file does not name, or names as empty, are skipped; a name that matches
        // nothing is logged by Choose and selects nothing.
        if (!named[which] || side.setting[0] == '\0') continue;
        const std::string source = std::string("settings key ") + side.key;
        if (!Choose(which, side.setting, source.c_str())) continue;
        if (which == 0) {
            SelectOutputDevice();
        } else {
            SelectInputDevice();
        }
    }
}

void RememberChosenDevices() {
    for (int which = 0; which < 2; ++which) {
        SideTable side = SideOf(which);
        // Only sides whose key is already set are rewritten, and an empty table is skipped so that
        // no entry is indexed. The interface name is stored in preference to the GUID.
        if (side.setting[0] == '\0' || side.count == 0) continue;
        const int i = *side.selected;
        CopyName(side.setting, side.interfaces[i][0] != '\0' ? side.interfaces[i] : side.table[i].szGuid);
    }
}
