/*
 * Turns the playback and capture device tables into the dialog's lists and writes its choices back
 * to the selected indexes. A choice only moves g_nKavraDevice or g_nKavraCDevice; nothing takes
 * effect until ApplyParameters selects both sides and remembers them.
 */
#include "module/host/parameters.h"

#include "module/host/devicechoice.h"
#include "module/host/devices.h"
#include "module/host/mixermap.h"

namespace {

// Index i of all three vectors is table entry i, which is why one selected index fits every list.
DeviceLists ListsOf(const KAVRADEVICE* table, int count, int selected) {
    DeviceLists lists;
    for (int i = 0; i < count; ++i) {
        lists.guids.emplace_back(table[i].szGuid);
        lists.names.emplace_back(table[i].szDescription);
        lists.modules.emplace_back(table[i].szModule);
    }
    lists.selected = selected;
    return lists;
}

}  // namespace

DeviceLists OutputDeviceLists() { return ListsOf(g_KavraDevices, g_cKavraDevices, g_nKavraDevice); }
DeviceLists InputDeviceLists() { return ListsOf(g_KavraCDevices, g_cKavraCDevices, g_nKavraCDevice); }

void ChooseOutputDevice(int index) {
    // An index outside the table, such as -1, leaves the choice as it was.
    if (index >= 0 && index < g_cKavraDevices) g_nKavraDevice = index;
}

void ChooseInputDevice(int index) {
    if (index >= 0 && index < g_cKavraCDevices) g_nKavraCDevice = index;
}

void ApplyParameters() {
    SelectOutputDevice();
    SelectInputDevice();
    RememberChosenDevices();
}
