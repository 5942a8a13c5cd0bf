#pragma once
// What the "Kavra Test Parameters" dialog does, apart from drawing it: the lists it
// shows, keeping the three lists of a side on one device, the spectrum switch, and
// what OK puts into effect.
#include <string>
#include <vector>

// Dialog 5002 and its controls.
constexpr int IDD_PARAMETERS = 5002;
constexpr int IDC_OUTPUT_GUID = 5208;
constexpr int IDC_OUTPUT_MODULE = 5209;
constexpr int IDC_OUTPUT_NAME = 5210;
constexpr int IDC_INPUT_GUID = 5211;
constexpr int IDC_INPUT_MODULE = 5212;
constexpr int IDC_INPUT_NAME = 5213;
constexpr int IDC_SHOW_SPECTRUM = 5214;

struct DeviceLists {
    std::vector<std::string> guids;
    std::vector<std::string> names;
    std::vector<std::string> modules;
    int selected = 0;  // the entry all three lists show
};

// The lists as the dialog opens: one entry per enumerated device, in table order.
DeviceLists OutputDeviceLists();
DeviceLists InputDeviceLists();

// A choice in any list of a side selects that device at once.
void ChooseOutputDevice(int index);
void ChooseInputDevice(int index);

// OK: the tests move to the selected devices and their mixers are mapped.
void ApplyParameters();
