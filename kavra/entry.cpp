// The library's entry points.
#include <cstring>
#include <string>

#include "kavra/backend.h"
#include "kavra/core/debug.h"
#include "kavra/core/guard.h"
#include "kavra/core/refcount.h"

namespace kavra {
namespace {

using Listed = ListedDevice;

// Plain forwarding to ListDevices; each call builds a fresh listing, so the devices can differ
// from one call to the next.
std::vector<Listed> DevicesOf(DWORD dataFlow) { return ListDevices(dataFlow); }

// Returns a pointer into list, so it stays valid only while that vector lives, and every caller
// keeps the vector in the same scope. An empty list gives null whatever was asked. A null guid or
// GUID_NULL picks the first entry as the default device; otherwise the first entry whose guid
// matches exactly is returned, or null.
const Listed* Find(const std::vector<Listed>& list, const GUID* guid) {
    if (list.empty()) return nullptr;
    if (guid == nullptr || *guid == GUID_NULL) return &list.front();
    for (const Listed& entry : list) {
        if (entry.info.guid == *guid) return &entry;
    }
    return nullptr;
}

// Each char becomes one wchar_t by value, so multi-byte text is not decoded.
std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// Shared body of the four enumeration entry points. Convert turns each std::string into the
// callback's string type. The converted strings are locals, so the pointers handed to the callback
// hold only for that call.
template <class Callback, class Convert>
HRESULT Enumerate(DWORD dataFlow, Callback callback, void* context, Convert convert, const char* defaultName) {
    if (callback == nullptr) return Refuse(KAVRAERR_INVALIDPARAM, "Enumerate", "no callback");
    return Guard([&]() -> HRESULT {
        std::vector<Listed> list = DevicesOf(dataFlow);
        // With no devices the callback is never called, not even for the default entry, and the
        // result is still success.
        if (list.empty()) return KAVRA_OK;
        auto name = convert(std::string(defaultName));
        auto none = convert(std::string());
        // The default entry comes first, with a null guid, the fixed name and an empty module. A
        // zero return ends the listing early, and KAVRA_OK is returned either way.
        if (!callback(nullptr, name.c_str(), none.c_str(), context)) return KAVRA_OK;
        for (const Listed& entry : list) {
            auto description = convert(entry.info.description);
            auto module = convert(entry.info.module);
            if (!callback(&entry.info.guid, description.c_str(), module.c_str(), context)) break;
        }
        return KAVRA_OK;
    });
}

const char kDefaultPlayback[] = "Default Playback Device";
const char kDefaultCapture[] = "Default Capture Device";

}  // namespace
}  // namespace kavra

using namespace kavra;

// Clears *kavra before anything else, so every later failure leaves it null. A null device or
// GUID_NULL resolves through Find to the first listed playback device.
extern "C" KAVRA_API HRESULT KavraCreate(const GUID* device, IKavra** kavra, IKavraUnknown* outer) {
    if (kavra == nullptr) return Refuse(KAVRAERR_INVALIDPARAM, "KavraCreate", "no place for the device object");
    *kavra = nullptr;
    if (outer != nullptr) return KAVRAERR_NOAGGREGATION;
    return Guard([&]() -> HRESULT {
        std::vector<Listed> list = DevicesOf(KAVRADEVICE_DATAFLOW_RENDER);
        const Listed* entry = Find(list, device);
        if (entry == nullptr) return Refuse(KAVRAERR_NODRIVER, "KavraCreate", "no such playback device");
        // The listed entry's own guid is passed on, not the caller's, so a default request reaches
        // the backend as a concrete device.
        return entry->backend->CreateDevice(entry->info.guid, kavra);
    });
}

// Same path as KavraCreate, but over the capture list and the backend's capture factory.
extern "C" KAVRA_API HRESULT KavraCaptureCreate(const GUID* device, IKavraCapture** capture, IKavraUnknown* outer) {
    if (capture == nullptr) return Refuse(KAVRAERR_INVALIDPARAM, "KavraCaptureCreate", "no place for the device object");
    *capture = nullptr;
    if (outer != nullptr) return KAVRAERR_NOAGGREGATION;
    return Guard([&]() -> HRESULT {
        std::vector<Listed> list = DevicesOf(KAVRADEVICE_DATAFLOW_CAPTURE);
        const Listed* entry = Find(list, device);
        if (entry == nullptr) return Refuse(KAVRAERR_NODRIVER, "KavraCaptureCreate", "no such capture device");
        return entry->backend->CreateCaptureDevice(entry->info.guid, capture);
    });
}

extern "C" KAVRA_API HRESULT KavraEnumerateA(LPKAVRAENUMCALLBACKA callback, void* context) {
    return Enumerate(KAVRADEVICE_DATAFLOW_RENDER, callback, context, [](const std::string& s) { return s; },
                     kDefaultPlayback);
}

extern "C" KAVRA_API HRESULT KavraEnumerateW(LPKAVRAENUMCALLBACKW callback, void* context) {
    return Enumerate(KAVRADEVICE_DATAFLOW_RENDER, callback, context, Widen, kDefaultPlayback);
}

extern "C" KAVRA_API HRESULT KavraCaptureEnumerateA(LPKAVRAENUMCALLBACKA callback, void* context) {
    return Enumerate(KAVRADEVICE_DATAFLOW_CAPTURE, callback, context, [](const std::string& s) { return s; },
                     kDefaultCapture);
}

extern "C" KAVRA_API HRESULT KavraCaptureEnumerateW(LPKAVRAENUMCALLBACKW callback, void* context) {
    return Enumerate(KAVRADEVICE_DATAFLOW_CAPTURE, callback, context, Widen, kDefaultCapture);
}

// Looks in the playback list first and falls back to the capture list only when a device pointer
// was given. A null device with no playback devices fails, while a pointer to GUID_NULL in that
// case yields the first capture device.
extern "C" KAVRA_API HRESULT KavraGetDeviceDescriptionA(const GUID* device, KAVRADEVICEDESCRIPTIONA* description,
                                                        DWORD size, DWORD* needed) {
    if (description == nullptr && needed == nullptr) {
        return Refuse(KAVRAERR_INVALIDPARAM, "KavraGetDeviceDescriptionA", "no output");
    }
    return Guard([&]() -> HRESULT {
        std::vector<Listed> list = DevicesOf(KAVRADEVICE_DATAFLOW_RENDER);
        const Listed* entry = Find(list, device);
        std::vector<Listed> capture;
        if (entry == nullptr && device != nullptr) {
            capture = DevicesOf(KAVRADEVICE_DATAFLOW_CAPTURE);
            entry = Find(capture, device);
        }
        if (entry == nullptr) return Refuse(KAVRAERR_NODRIVER, "KavraGetDeviceDescriptionA", "no such device");
        const DeviceInfo& info = entry->info;
        const DWORD fixed = sizeof(KAVRADEVICEDESCRIPTIONA);
        // Room for the record plus the three strings and their three terminators. With description
        // "Speakers" (8), module "hw0" (3) and an empty interface name, total is the record size
        // plus 14.
        const DWORD total = fixed + static_cast<DWORD>(info.description.size() + info.module.size() +
                                                       info.interfaceName.size() + 3);
        // needed is written before the size check, so a caller whose block was too small still
        // learns the size.
        if (needed != nullptr) *needed = total;
        if (description == nullptr) return KAVRA_OK;
        if (size < total) return Refuse(KAVRAERR_INVALIDPARAM, "KavraGetDeviceDescriptionA", "block too small");
        // The strings go right after the record, and the record's pointers point into the caller's
        // block, so a copy of the record still points at the original block.
        char* text = reinterpret_cast<char*>(description) + fixed;
        // Copies one string with its terminator, moves the cursor past it and returns where that
        // string starts.
        auto put = [&](const std::string& s) {
            char* start = text;
            std::memcpy(text, s.c_str(), s.size() + 1);
            text += s.size() + 1;
            return start;
        };
        description->Type = info.driverType;
        description->DataFlow = info.dataFlow;
        description->DeviceId = info.guid;
        description->Description = put(info.description);
        description->Module = put(info.module);
        description->Interface = put(info.interfaceName);
        description->WaveDeviceId = entry->waveId;
        return KAVRA_OK;
    });
}

extern "C" KAVRA_API HRESULT KavraSetDebugLevel(DWORD level) {
    SetDebugLevel(level);
    return KAVRA_OK;
}

extern "C" KAVRA_API HRESULT KavraSetDebugProc(LPKAVRADEBUGPROC proc) {
    SetDebugProc(proc);
    return KAVRA_OK;
}

// A relaxed load: a snapshot that other threads may change at once.
extern "C" KAVRA_API LONG KavraGetLiveObjectCount(void) { return g_liveObjects.load(std::memory_order_relaxed); }
