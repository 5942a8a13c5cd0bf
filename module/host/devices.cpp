/*
 * Fills two fixed tables of enumerated devices: playback devices go in g_KavraDevices and capture
 * devices in g_KavraCDevices, each from a narrow or a wide enumeration callback. Every callback
 * goes through NextEntry, which claims the slot at the side's position, zeroes it, clears its
 * interface name, stores the GUID and its text form, and advances both position and count. The
 * callback then copies the description and module, cut to 255 characters. The Clear functions
 * reset count, position and the selected GUID pointer, so the next enumeration starts again at
 * slot 0.
 */
#include "module/host/devices.h"

#include <cstdio>
#include <cstring>

KAVRADEVICE g_KavraDevices[kMaxKavraDevices];
KAVRADEVICE g_KavraCDevices[kMaxKavraDevices];
int g_cKavraDevices = 0;
int g_cKavraCDevices = 0;
int g_nKavraDevice = 0;
int g_nKavraCDevice = 0;
const GUID* g_lpKavraGuid = nullptr;
const GUID* g_lpKavraCGuid = nullptr;
char g_szKavraInterfaces[kMaxKavraDevices][256];
char g_szKavraCInterfaces[kMaxKavraDevices][256];

namespace {

// Copies at most 255 bytes and then terminates, so the destination needs 256 bytes, as every
// KAVRADEVICE field has; a null source gives an empty string.
void CopyNarrow(char* destination, const char* source) {
    std::size_t n = source != nullptr ? strnlen(source, 255) : 0;
    if (n != 0) std::memcpy(destination, source, n);
    destination[n] = '\0';
}

// Wide names keep the low byte of each character, as the narrow tables hold them.
void CopyWide(char* destination, const wchar_t* source) {
    // Stops at the terminator, at 255 characters or on a null source. Each character keeps only
    // its low byte: 0x00E9 stays 0xE9, but 0x0141 becomes 0x41.
    std::size_t n = 0;
    for (; source != nullptr && source[n] != L'\0' && n < 255; ++n)
        destination[n] = static_cast<char>(source[n] & 0xFF);
    destination[n] = '\0';
}

// Returns null for a null GUID (the default device) or once all 64 slots are taken, and the
// callback then stores nothing. Zeroing the slot drops whatever a previous enumeration left in it.
KAVRADEVICE* NextEntry(KAVRADEVICE* table, char (*interfaces)[256], int& position, int& count, const GUID* guid) {
    if (guid == nullptr || position >= kMaxKavraDevices) return nullptr;
    KAVRADEVICE& entry = table[position];
    entry = KAVRADEVICE{};
    interfaces[position][0] = '\0';
    entry.guid = *guid;
    GuidToText(*guid, entry.szGuid, sizeof entry.szGuid);
    ++position;
    ++count;
    return &entry;
}

}  // namespace

void GuidToText(const GUID& g, char* text, std::size_t size) {
    // The braces, four dashes and 32 hex digits come to 38 characters plus the terminator;
    // snprintf cuts the text to `size`.
    std::snprintf(text, size, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
}

BOOL CallbackOutputDevices(const GUID* guid, const char* description, const char* module, void*) {
    if (KAVRADEVICE* entry = NextEntry(g_KavraDevices, g_szKavraInterfaces, g_nKavraDevice, g_cKavraDevices, guid)) {
        CopyNarrow(entry->szDescription, description);
        CopyNarrow(entry->szModule, module);
    }
    // TRUE keeps the enumeration going even after the table is full, so later devices are dropped
    // without notice.
    return TRUE;
}

BOOL CallbackOutputDevicesW(const GUID* guid, const wchar_t* description, const wchar_t* module, void*) {
    if (KAVRADEVICE* entry = NextEntry(g_KavraDevices, g_szKavraInterfaces, g_nKavraDevice, g_cKavraDevices, guid)) {
        CopyWide(entry->szDescription, description);
        CopyWide(entry->szModule, module);
    }
    return TRUE;
}

BOOL CallbackInputDevices(const GUID* guid, const char* description, const char* module, void*) {
    if (KAVRADEVICE* entry = NextEntry(g_KavraCDevices, g_szKavraCInterfaces, g_nKavraCDevice, g_cKavraCDevices, guid)) {
        CopyNarrow(entry->szDescription, description);
        CopyNarrow(entry->szModule, module);
    }
    return TRUE;
}

BOOL CallbackInputDevicesW(const GUID* guid, const wchar_t* description, const wchar_t* module, void*) {
    if (KAVRADEVICE* entry = NextEntry(g_KavraCDevices, g_szKavraCInterfaces, g_nKavraCDevice, g_cKavraCDevices, guid)) {
        CopyWide(entry->szDescription, description);
        CopyWide(entry->szModule, module);
    }
    return TRUE;
}

// The entries are left in place; NextEntry zeroes each slot again when it is reused.
void ClearOutputDevices() {
    g_cKavraDevices = 0;
    g_nKavraDevice = 0;
    g_lpKavraGuid = nullptr;
}

void ClearInputDevices() {
    g_cKavraCDevices = 0;
    g_nKavraCDevice = 0;
    g_lpKavraCGuid = nullptr;
}

void ClearDeviceTables() {
    ClearOutputDevices();
    ClearInputDevices();
}
