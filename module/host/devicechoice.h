#pragma once
// Choosing the devices of a run by name, for unattended runs: from the parameter
// string of the command line ("playback=NAME capture=NAME") or from the settings
// keys "PlaybackDevice" and "CaptureDevice"; the command line wins. A name is a
// device's GUID text (with braces), its interface name (the ALSA PCM name, or
// "reference/<n>"), or its description.
#include <string>

#include "sys/wintypes.h"

// The settings keys' values ("" = no key): read by the module's LoadSettings,
// written by its SaveSettings only when set.
extern char g_szPlaybackDevice[256];
extern char g_szCaptureDevice[256];

// What the parameter string chooses; an empty side chooses nothing.
struct DeviceChoice {
    std::string playback;
    std::string capture;
};

// Whitespace-separated key=value pairs; keys "playback" and "capture", in any
// letter case; a value with spaces is quoted with " or '. False, with the reason,
// for anything else, so that a mistyped key never leaves a run on another device.
bool ParseDeviceChoice(const std::string& text, DeviceChoice* choice, std::string* reason);

// The entry of a side's table (0 playback, 1 capture) that `name` names, or -1.
// GUID text first (any letter case), then interface name, then description; the
// first entry in table order wins.
int FindDevice(int which, const std::string& name);

// Fills the interface names of both tables from the private device description.
void ReadInterfaceNames();

// Start-up: selects the devices the command line's parameter string, else the
// settings keys, name. False after logging a FAIL line that names what matched
// nothing and lists the devices there are (or why the parameter string is not
// understood). Mixers are not mapped here: the selection that follows does it.
bool ChooseDevicesAtStartUp();

// A settings file loaded after start-up: the sides it names are selected and their
// mixers mapped; a name that matches nothing is logged and changes nothing.
void ChooseDevicesFromSettings(bool playbackKey, bool captureKey);

// OK in the Parameters dialog: a side whose settings key is set keeps naming the
// device now selected, so saving the settings keeps the choice.
void RememberChosenDevices();
