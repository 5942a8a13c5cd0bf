/*
 * Logging levels and device objects are set up through wrapper entry points held in function
 * pointers such as fptKavraCreate, any of which may be null when the wrapper was never bound. The
 * creation functions clear the out-parameter first and hand an object to the caller only after
 * every step succeeded, releasing it otherwise.
 */
#include "module/support/wrappersetup.h"

#include "module/host/tkavrabinding.h"

DWORD g_nDPFLevel = 0;

namespace {

// A missing entry point (the wrapper was never bound) is the generic failure, not a crash.
HRESULT SetLevel(LPFNTKAVRASETLEVEL set, DWORD level) {
    return set != nullptr ? set(level) : KAVRAERR_GENERIC;
}

}  // namespace

HRESULT SetNormalLoggingLevels() {
    // Each level is set only if every earlier one succeeded, so the first failure ends the chain.
    HRESULT hr = SetLevel(fptSetCriticalLoggingLevel, 2);
    if (KAVRA_SUCCEEDED(hr)) hr = SetLevel(fptSetTerseLoggingLevel, 3);
    if (KAVRA_SUCCEEDED(hr)) hr = SetLevel(fptSetTerseVerboseLoggingLevel, 4);
    if (KAVRA_SUCCEEDED(hr)) hr = SetLevel(fptSetTerseVerboseDetailsLoggingLevel, 8);
    if (KAVRA_SUCCEEDED(hr)) hr = SetLevel(fptSetVerboseLoggingLevel, 15);
    return hr;
}

HRESULT SetLoggingLevels() {
    HRESULT hr = SetNormalLoggingLevels();
    if (KAVRA_SUCCEEDED(hr)) hr = SetLevel(fptSetDPFLoggingLevel, g_nDPFLevel);
    return hr;
}

HRESULT CreateTKavraObject(const GUID* guid, ItKavra** device, HWND window, DWORD level) {
    if (device == nullptr) return KAVRAERR_INVALIDPARAM;
    *device = nullptr;
    if (fptKavraCreate == nullptr) return KAVRAERR_GENERIC;
    ItKavra* created = nullptr;
    // An object returned alongside a failure is released here, since the caller only sees null.
    HRESULT hr = fptKavraCreate(guid, &created, nullptr);
    if (KAVRA_FAILED(hr)) {
        if (created != nullptr) created->Release();
        return hr;
    }
    // A success that hands back no object is reported as the generic failure.
    if (created == nullptr) return KAVRAERR_GENERIC;
    hr = created->SetCooperativeLevel(window, level);
    if (KAVRA_FAILED(hr)) {
        // Nobody would hold the object to release it.
        created->Release();
        return hr;
    }
    *device = created;
    return hr;
}

HRESULT CreateTKavraCaptureObject(const GUID* guid, ItKavraCapture** capture) {
    if (capture == nullptr) return KAVRAERR_INVALIDPARAM;
    *capture = nullptr;
    if (fptKavraCaptureCreate == nullptr) return KAVRAERR_GENERIC;
    ItKavraCapture* created = nullptr;
    HRESULT hr = fptKavraCaptureCreate(guid, &created, nullptr);
    if (KAVRA_FAILED(hr)) {
        if (created != nullptr) created->Release();
        return hr;
    }
    if (created == nullptr) return KAVRAERR_GENERIC;
    *capture = created;
    return hr;
}
