/*
 * Binds the wrapper library's entry points by name into the global function pointers that the rest
 * of the module calls. The library is opened, each symbol is looked up in a fixed order, and on
 * success the handle is released so the library stays loaded. On any failure every pointer is
 * reset to null, so callers see either a full table or an empty one.
 */
#include "module/host/tkavrabinding.h"

#include "sys/library.h"

LPFNTKAVRACREATE fptKavraCreate = nullptr;
LPFNTKAVRAENUMERATEA fptKavraEnumerateA = nullptr;
LPFNTKAVRAENUMERATEW fptKavraEnumerateW = nullptr;
LPFNTKAVRACAPTURECREATE fptKavraCaptureCreate = nullptr;
LPFNTKAVRAENUMERATEA fptKavraCaptureEnumerateA = nullptr;
LPFNTKAVRAENUMERATEW fptKavraCaptureEnumerateW = nullptr;
LPFNSETLOGGINGPROC fptSetLoggingProc = nullptr;
LPFNTKAVRASETLEVEL fptSetCriticalLoggingLevel = nullptr;
LPFNTKAVRASETLEVEL fptSetTerseLoggingLevel = nullptr;
LPFNTKAVRASETLEVEL fptSetTerseVerboseLoggingLevel = nullptr;
LPFNTKAVRASETLEVEL fptSetTerseVerboseDetailsLoggingLevel = nullptr;
LPFNTKAVRASETLEVEL fptSetVerboseLoggingLevel = nullptr;
LPFNTKAVRASETLEVEL fptSetDPFLoggingLevel = nullptr;

namespace {

// Casts the looked-up symbol to the slot's pointer type; the slot is written even when the lookup
// gives null.
template <typename T>
bool Bind(const sys::Library& library, const char* name, T& slot) {
    slot = reinterpret_cast<T>(library.Symbol(name));
    return slot != nullptr;
}

void Clear() {
    fptKavraCreate = nullptr;
    fptKavraEnumerateA = nullptr;
    fptKavraEnumerateW = nullptr;
    fptKavraCaptureCreate = nullptr;
    fptKavraCaptureEnumerateA = nullptr;
    fptKavraCaptureEnumerateW = nullptr;
    fptSetLoggingProc = nullptr;
    fptSetCriticalLoggingLevel = nullptr;
    fptSetTerseLoggingLevel = nullptr;
    fptSetTerseVerboseLoggingLevel = nullptr;
    fptSetTerseVerboseDetailsLoggingLevel = nullptr;
    fptSetVerboseLoggingLevel = nullptr;
    fptSetDPFLoggingLevel = nullptr;
}

}  // namespace

// NewTestModule binds through this default name when the module is created.
HRESULT LoadFunctionsNotLinkToLib() { return LoadFunctionsNotLinkToLib("tkavra"); }

HRESULT LoadFunctionsNotLinkToLib(const char* libraryName) {
    sys::Library library;
    // A null name, or a library that will not open, clears the table before failing.
    if (libraryName == nullptr || !library.Open(libraryName)) {
        Clear();
        return KAVRAERR_GENERIC;
    }
    // The && chain stops at the first missing symbol and leaves later slots as they were, which is
    // why the failure path clears them all.
    bool all = Bind(library, "tKavraCreate", fptKavraCreate) &&
               Bind(library, "tKavraEnumerateA", fptKavraEnumerateA) &&
               Bind(library, "tKavraEnumerateW", fptKavraEnumerateW) &&
               Bind(library, "tKavraCaptureCreate", fptKavraCaptureCreate) &&
               Bind(library, "tKavraCaptureEnumerateA", fptKavraCaptureEnumerateA) &&
               Bind(library, "tKavraCaptureEnumerateW", fptKavraCaptureEnumerateW) &&
               Bind(library, "SetLoggingProc", fptSetLoggingProc) &&
               Bind(library, "TKavraSetCriticalLoggingLevel", fptSetCriticalLoggingLevel) &&
               Bind(library, "TKavraSetTerseLoggingLevel", fptSetTerseLoggingLevel) &&
               Bind(library, "TKavraSetTerseVerboseLoggingLevel", fptSetTerseVerboseLoggingLevel) &&
               Bind(library, "TKavraSetTerseVerboseDetailsLoggingLevel", fptSetTerseVerboseDetailsLoggingLevel) &&
               Bind(library, "TKavraSetVerboseLoggingLevel", fptSetVerboseLoggingLevel) &&
               Bind(library, "TKavraSetDPFLevel", fptSetDPFLoggingLevel);
    if (!all) {
        Clear();
        return KAVRAERR_GENERIC;
    }
    // The objects the wrapper hands out live in its code: it stays loaded for good.
    library.Release();
    return KAVRA_OK;
}
