/*
 * Holds QueryWrapped, which turns an interface obtained from an inner object into the matching
 * wrapper, and TKavra, the wrapped device whose buffer-creating calls return TBuffer wrappers.
 * Callers hand wrappers back in through DuplicateSoundBuffer, so TKavra unwraps them before they
 * reach the inner device.
 */
#include "tkavra/objects.h"

namespace tkavra {

std::string Vector(const TARNVECTOR& v) { return Format("(%.9g, %.9g, %.9g)", v.x, v.y, v.z); }

HRESULT QueryWrapped(IKavraUnknown* inner, REFIID iid, void** object) {
    // *object is cleared before the inner call, so every failure below leaves the caller with
    // null.
    if (object == nullptr) return KAVRAERR_INVALIDPARAM;
    *object = nullptr;
    void* raw = nullptr;
    HRESULT hr = inner->QueryInterface(iid, &raw);
    if (hr < 0) return hr;
    // The requested iid decides both the cast of raw and the wrapper class, so the object handed
    // out matches the interface that was asked for.
    if (iid == IID_IKavra3DListener) {
        *object = static_cast<ItKavra3DListener*>(new TListener(static_cast<IKavra3DListener*>(raw)));
    } else if (iid == IID_IKavra3DBuffer) {
        *object = static_cast<ItKavra3DBuffer*>(new T3DBuffer(static_cast<IKavra3DBuffer*>(raw)));
    } else if (iid == IID_IKavraNotify) {
        *object = static_cast<ItKavraNotify*>(new TNotify(static_cast<IKavraNotify*>(raw)));
    } else if (iid == IID_IKavraBuffer) {
        *object = static_cast<ItKavraBuffer*>(new TBuffer(static_cast<IKavraBuffer*>(raw)));
    } else if (iid == IID_IKavra) {
        *object = static_cast<ItKavra*>(new TKavra(static_cast<IKavra*>(raw)));
    } else if (iid == IID_IKavraCapture) {
        *object = static_cast<ItKavraCapture*>(new TCapture(static_cast<IKavraCapture*>(raw)));
    } else if (iid == IID_IKavraCaptureBuffer) {
        *object = static_cast<ItKavraCaptureBuffer*>(new TCaptureBuffer(static_cast<IKavraCaptureBuffer*>(raw)));
    } else {
        // Nothing to wrap it in: the wrapper hands out wrapped objects only.
        static_cast<IKavraUnknown*>(raw)->Release();
        // An interface the inner object does support is still refused here, after its reference is
        // released, when no wrapper class exists for it.
        return KAVRAERR_NOINTERFACE;
    }
    return KAVRA_OK;
}

HRESULT TKavra::QueryInterface(REFIID iid, void** object) {
    return Call("QueryInterface", GuidText(&iid), [&] { return QueryWrapped(inner_, iid, object); });
}

HRESULT TKavra::CreateSoundBuffer(const KAVRABUFFERDESC* desc, ItKavraBuffer** buffer, void* outer) {
    std::string args = desc == nullptr ? "null"
                                       : Format("dwSize=%u, dwFlags=0x%08x, dwBufferBytes=%u, lpwfxFormat=%p",
                                                desc->dwSize, desc->dwFlags, desc->dwBufferBytes,
                                                static_cast<void*>(desc->lpwfxFormat));
    return Call("CreateSoundBuffer", args, [&]() -> HRESULT {
        // A null out-pointer is passed through so that the inner device decides the result; no
        // wrapper is built.
        if (buffer == nullptr) return inner_->CreateSoundBuffer(desc, nullptr, nullptr);
        *buffer = nullptr;
        // Aggregation is refused before the inner call, so no inner buffer is created only to be
        // dropped.
        if (outer != nullptr) return KAVRAERR_NOAGGREGATION;
        IKavraBuffer* raw = nullptr;
        HRESULT hr = inner_->CreateSoundBuffer(desc, &raw, nullptr);
        if (hr >= 0) *buffer = new TBuffer(raw);
        return hr;
    });
}

HRESULT TKavra::GetCaps(KAVRACAPS* caps) {
    return Call("GetCaps", Format("%p", static_cast<void*>(caps)), [&] {
        HRESULT hr = inner_->GetCaps(caps);
        if (hr >= 0) {
            Log(MessageClass::Details,
                "  dwFlags=0x%08x rates %u..%u, hardware buffers %u free of %u, 3D %u free of %u, memory %u free of %u",
                caps->dwFlags, caps->dwMinSecondarySampleRate, caps->dwMaxSecondarySampleRate,
                caps->dwFreeHwMixingAllBuffers, caps->dwMaxHwMixingAllBuffers, caps->dwFreeHw3DAllBuffers,
                caps->dwMaxHw3DAllBuffers, caps->dwFreeHwMemBytes, caps->dwTotalHwMemBytes);
        }
        return hr;
    });
}

HRESULT TKavra::DuplicateSoundBuffer(ItKavraBuffer* original, ItKavraBuffer** duplicate) {
    return Call("DuplicateSoundBuffer", Format("%p", static_cast<void*>(original)), [&]() -> HRESULT {
        // A non-null original must be one of this library's TBuffer objects; anything else gets
        // KAVRAERR_INVALIDPARAM instead of reaching the inner device as a foreign pointer.
        auto* source = dynamic_cast<TBuffer*>(original);
        if (original != nullptr && source == nullptr) return KAVRAERR_INVALIDPARAM;
        // The inner device receives the unwrapped buffer, or null when original is null.
        if (duplicate == nullptr) return inner_->DuplicateSoundBuffer(source ? source->Unwrapped() : nullptr, nullptr);
        *duplicate = nullptr;
        IKavraBuffer* raw = nullptr;
        HRESULT hr = inner_->DuplicateSoundBuffer(source ? source->Unwrapped() : nullptr, &raw);
        // The copy made by the inner device gets its own TBuffer wrapper.
        if (hr >= 0) *duplicate = new TBuffer(raw);
        return hr;
    });
}

HRESULT TKavra::SetCooperativeLevel(HWND window, DWORD level) {
    return Call("SetCooperativeLevel", Format("%p, %u", window, level),
                [&] { return inner_->SetCooperativeLevel(window, level); });
}

}  // namespace tkavra
