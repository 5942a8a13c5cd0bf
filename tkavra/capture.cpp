/*
 * Wraps a capture device: each call goes through Call, and the capture buffers it creates come
 * back as TCaptureBuffer wrappers around the inner buffers.
 */
#include "tkavra/objects.h"

namespace tkavra {

HRESULT TCapture::QueryInterface(REFIID iid, void** object) {
    return Call("QueryInterface", GuidText(&iid), [&] { return QueryWrapped(inner_, iid, object); });
}

HRESULT TCapture::CreateCaptureBuffer(const KAVRACBUFFERDESC* desc, ItKavraCaptureBuffer** buffer, void* outer) {
    std::string args = desc == nullptr ? "null"
                                       : Format("dwSize=%u, dwFlags=0x%08x, dwBufferBytes=%u, lpwfxFormat=%p",
                                                desc->dwSize, desc->dwFlags, desc->dwBufferBytes,
                                                static_cast<void*>(desc->lpwfxFormat));
    return Call("CreateCaptureBuffer", args, [&]() -> HRESULT {
        if (desc != nullptr) LogFormatDetails(desc->lpwfxFormat);
        // With no out-pointer the inner call still runs, so the library, not the wrapper, decides
        // what a null out-pointer returns.
        if (buffer == nullptr) return inner_->CreateCaptureBuffer(desc, nullptr, nullptr);
        *buffer = nullptr;
        // *buffer is cleared before this check, so a refused aggregation still leaves the caller
        // with null.
        if (outer != nullptr) return KAVRAERR_NOAGGREGATION;
        IKavraCaptureBuffer* raw = nullptr;
        HRESULT hr = inner_->CreateCaptureBuffer(desc, &raw, nullptr);
        if (hr >= 0) *buffer = new TCaptureBuffer(raw);
        return hr;
    });
}

HRESULT TCapture::GetCaps(KAVRACCAPS* caps) {
    return Call("GetCaps", Format("%p", static_cast<void*>(caps)), [&] {
        HRESULT hr = inner_->GetCaps(caps);
        if (hr >= 0) {
            Log(MessageClass::Details, "  dwFlags=0x%08x dwFormats=0x%08x dwChannels=%u", caps->dwFlags,
                caps->dwFormats, caps->dwChannels);
        }
        return hr;
    });
}

}  // namespace tkavra
