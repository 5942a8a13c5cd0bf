#pragma once
// What the reference device is told to be: how many cards, what each has, and the
// faults each shows. Read from two environment variables (see FAULTS.md):
//   SORREL_REFERENCE_DEVICES  device settings, e.g. "cards=2;card2.playback=0;voices=0"
//   SORREL_REFERENCE_FAULTS   named faults,   e.g. "play_fail=3,cursor_drift=-30"
// Items are separated by ';', ',' or blanks; "cardN." limits an item to card N
// (counting from 1). Unknown names and bad values are reported on stderr and ignored.
#include <string>
#include <vector>

#include "kavra/core/config.h"
#include "kavra/reference/faults.h"

namespace kavra::reference {

constexpr const char* kDevicesVariable = "SORREL_REFERENCE_DEVICES";
constexpr const char* kFaultsVariable = "SORREL_REFERENCE_FAULTS";
constexpr int kMaxCards = 8;

struct CardSettings {
    bool playback = true;
    bool capture = true;
    DWORD driverType = KAVRADEVICE_TYPE_STANDARD;
    bool mixerLevels = true;  // the mixer has volume controls; without them, as a digital loopback's
    CardConfig config;  // its policy is installed when a session opens (ConfigWithFaults)
    Faults faults;
};

struct Settings {
    int cards = 1;
    std::vector<CardSettings> card;  // kMaxCards entries
    std::vector<std::string> problems;
};

// Parses the two texts as the environment variables would be read.
Settings ParseSettings(const char* devices, const char* faults);
// Reads the environment now; problems are reported on stderr once per text.
Settings LoadSettings();

}  // namespace kavra::reference
