#pragma once
// The enumerated playback and capture devices and which of them the tests drive.
#include "kavra/kavradefs.h"

struct KAVRADEVICE {
    GUID guid;
    char szGuid[256];
    char szDescription[256];
    char szModule[256];
};
static_assert(sizeof(KAVRADEVICE) == 784);

constexpr int kMaxKavraDevices = 64;

extern KAVRADEVICE g_KavraDevices[kMaxKavraDevices];
extern KAVRADEVICE g_KavraCDevices[kMaxKavraDevices];
extern int g_cKavraDevices;
extern int g_cKavraCDevices;
extern int g_nKavraDevice;
extern int g_nKavraCDevice;
extern const GUID* g_lpKavraGuid;
extern const GUID* g_lpKavraCGuid;
// Beside each entry: the device's interface name from the private description (an
// ALSA PCM name such as "hw:CARD=PCH,DEV=0" or "pulse", "reference/<n>" for the
// reference cards); empty when the description has none.
extern char g_szKavraInterfaces[kMaxKavraDevices][256];
extern char g_szKavraCInterfaces[kMaxKavraDevices][256];

// Registry form with braces: {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}.
void GuidToText(const GUID& guid, char* text, std::size_t size);

// Enumeration callbacks: the default device (null GUID) is skipped; a 65th device
// is not stored; they always ask for more.
BOOL CallbackOutputDevices(const GUID* guid, const char* description, const char* module, void* context);
BOOL CallbackOutputDevicesW(const GUID* guid, const wchar_t* description, const wchar_t* module, void* context);
BOOL CallbackInputDevices(const GUID* guid, const char* description, const char* module, void* context);
BOOL CallbackInputDevicesW(const GUID* guid, const wchar_t* description, const wchar_t* module, void* context);

// Empty a table and its selection.
void ClearOutputDevices();
void ClearInputDevices();
void ClearDeviceTables();

// What SetTestDevice is given: the playback device's GUID, then the capture device's.
struct tag_devicedescriptor {
    GUID guidPlayback;
    GUID guidCapture;
};
