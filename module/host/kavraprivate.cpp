/*
 * Loads the sound library's private description query and wraps its function pointer in
 * CTKavraPrivate. PrvGetDeviceDescription calls the query twice: first for the needed size, then
 * into a raw block of that size. The block is returned in a unique_ptr whose deleter frees it with
 * the matching operator delete.
 */
#include "module/host/kavraprivate.h"

#include <new>

#include "sys/library.h"

// The block came from raw ::operator new, so it is freed as raw storage and no destructor runs.
void KavraDescriptionDeleter::operator()(KAVRADEVICEDESCRIPTIONA* description) const {
    ::operator delete(static_cast<void*>(description));
}

HRESULT KavraPrivateCreate(std::unique_ptr<CTKavraPrivate>* instance) {
    if (instance == nullptr) return KAVRAERR_INVALIDPARAM;
    sys::Library library;
    if (!library.Open("kavra")) return KAVRAERR_GENERIC;
    auto query = reinterpret_cast<CTKavraPrivate::Query>(library.Symbol("KavraGetDeviceDescriptionA"));
    if (query == nullptr) return KAVRAERR_GENERIC;
    library.Release();  // the sound library is the wrapper's too: it stays loaded
    instance->reset(new (std::nothrow) CTKavraPrivate(query));
    return *instance != nullptr ? KAVRA_OK : KAVRAERR_OUTOFMEMORY;
}

HRESULT CTKavraPrivate::PrvGetDeviceDescription(const GUID* device, KavraDescription* description) {
    if (description == nullptr) return KAVRAERR_INVALIDPARAM;
    DWORD needed = 0;
    HRESULT hr = m_query(device, nullptr, 0, &needed);
    if (KAVRA_FAILED(hr)) return hr;
    // A smaller block would let reads through description-> run past its end.
    if (needed < sizeof(KAVRADEVICEDESCRIPTIONA)) return KAVRAERR_GENERIC;
    void* block = ::operator new(needed, std::nothrow);
    if (block == nullptr) return KAVRAERR_OUTOFMEMORY;
    // From here the block is owned, so the failure return below frees it.
    KavraDescription owned(static_cast<KAVRADEVICEDESCRIPTIONA*>(block));
    hr = m_query(device, owned.get(), needed, &needed);
    if (KAVRA_FAILED(hr)) return hr;
    *description = std::move(owned);
    return KAVRA_OK;
}
