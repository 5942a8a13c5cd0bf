// The wrapper library's entry points.
#include "tkavra/loader.h"
#include "tkavra/log.h"
#include "tkavra/objects.h"

using namespace tkavra;

namespace {

// Runs one exported entry point: it logs the name and arguments as TerseVerbose, then passes the
// body's status to Outcome. Any exception, such as a failed allocation of a wrapper or string,
// becomes KAVRAERR_OUTOFMEMORY so that nothing crosses the C boundary.
template <class Body>
HRESULT Entry(const char* name, const std::string& arguments, Body&& body) {
    try {
        Log(MessageClass::TerseVerbose, "%s(%s)", name, arguments.c_str());
        return Outcome(name, body());
    } catch (...) {
        return Outcome(name, KAVRAERR_OUTOFMEMORY);
    }
}

// Shared by the five level setters; storing a level cannot fail, so each reports KAVRA_OK.
HRESULT StoreLevel(MessageClass type, DWORD level) {
    SetLevel(type, level);
    return KAVRA_OK;
}

}  // namespace

extern "C" TKAVRA_API HRESULT tKavraCreate(const GUID* device, ItKavra** kavra, void* outer) {
    return Entry("tKavraCreate", GuidText(device), [&]() -> HRESULT {
        // The checks run in order: out-pointer, then aggregation, then library. *kavra is already
        // null when either of the later two fails.
        if (kavra == nullptr) return KAVRAERR_INVALIDPARAM;
        *kavra = nullptr;
        if (outer != nullptr) return KAVRAERR_NOAGGREGATION;
        // Kavra() loads and binds the library on first use; null means the library or an entry
        // point is missing, and the reason has already been logged as critical.
        const KavraEntries* entries = Kavra();
        if (entries == nullptr) return KAVRAERR_NODRIVER;
        IKavra* raw = nullptr;
        HRESULT hr = entries->create(device, &raw, nullptr);
        // The raw device goes into a TKavra, so the caller receives the wrapped object.
        if (hr >= 0) *kavra = new TKavra(raw);
        return hr;
    });
}

extern "C" TKAVRA_API HRESULT tKavraEnumerateA(LPTKAVRAENUMCALLBACKA callback, void* context) {
    return Entry("tKavraEnumerateA", "", [&]() -> HRESULT {
        const KavraEntries* entries = Kavra();
        // The callback and context go to the library unchanged; the enumeration itself is not
        // wrapped.
        return entries ? entries->enumerateA(callback, context) : KAVRAERR_NODRIVER;
    });
}

extern "C" TKAVRA_API HRESULT tKavraEnumerateW(LPTKAVRAENUMCALLBACKW callback, void* context) {
    return Entry("tKavraEnumerateW", "", [&]() -> HRESULT {
        const KavraEntries* entries = Kavra();
        return entries ? entries->enumerateW(callback, context) : KAVRAERR_NODRIVER;
    });
}

extern "C" TKAVRA_API HRESULT tKavraCaptureCreate(const GUID* device, ItKavraCapture** capture, void* outer) {
    return Entry("tKavraCaptureCreate", GuidText(device), [&]() -> HRESULT {
        if (capture == nullptr) return KAVRAERR_INVALIDPARAM;
        *capture = nullptr;
        if (outer != nullptr) return KAVRAERR_NOAGGREGATION;
        const KavraEntries* entries = Kavra();
        if (entries == nullptr) return KAVRAERR_NODRIVER;
        IKavraCapture* raw = nullptr;
        HRESULT hr = entries->captureCreate(device, &raw, nullptr);
        if (hr >= 0) *capture = new TCapture(raw);
        return hr;
    });
}

extern "C" TKAVRA_API HRESULT tKavraCaptureEnumerateA(LPTKAVRAENUMCALLBACKA callback, void* context) {
    return Entry("tKavraCaptureEnumerateA", "", [&]() -> HRESULT {
        const KavraEntries* entries = Kavra();
        return entries ? entries->captureEnumerateA(callback, context) : KAVRAERR_NODRIVER;
    });
}

extern "C" TKAVRA_API HRESULT tKavraCaptureEnumerateW(LPTKAVRAENUMCALLBACKW callback, void* context) {
    return Entry("tKavraCaptureEnumerateW", "", [&]() -> HRESULT {
        const KavraEntries* entries = Kavra();
        return entries ? entries->captureEnumerateW(callback, context) : KAVRAERR_NODRIVER;
    });
}

// This does not go through Entry, so installing a procedure is never logged; a null proc stops all
// messages.
extern "C" TKAVRA_API HRESULT SetLoggingProc(TKAVRALOGPROC proc) {
    SetProc(proc);
    return KAVRA_OK;
}

extern "C" TKAVRA_API HRESULT TKavraSetCriticalLoggingLevel(DWORD level) {
    return StoreLevel(MessageClass::Critical, level);
}

extern "C" TKAVRA_API HRESULT TKavraSetTerseLoggingLevel(DWORD level) { return StoreLevel(MessageClass::Terse, level); }

extern "C" TKAVRA_API HRESULT TKavraSetTerseVerboseLoggingLevel(DWORD level) {
    return StoreLevel(MessageClass::TerseVerbose, level);
}

extern "C" TKAVRA_API HRESULT TKavraSetTerseVerboseDetailsLoggingLevel(DWORD level) {
    return StoreLevel(MessageClass::Details, level);
}

extern "C" TKAVRA_API HRESULT TKavraSetVerboseLoggingLevel(DWORD level) {
    return StoreLevel(MessageClass::Verbose, level);
}

// Unlike the create and enumerate exports, this bypasses Entry, so neither the call nor its
// outcome is logged.
extern "C" TKAVRA_API HRESULT TKavraSetDPFLevel(DWORD level) {
    const KavraEntries* entries = Kavra();
    if (entries == nullptr) return KAVRAERR_NODRIVER;
    return entries->setDebugLevel(level);  // the lines go where the loader sent them
}
