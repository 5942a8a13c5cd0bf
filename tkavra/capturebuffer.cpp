/*
 * Each capture-buffer call goes to the inner buffer through Call, with the method name and its
 * arguments as text. Getters and Lock log what the inner call filled in as Details lines, and only
 * when the returned HRESULT is non-negative. Start, Stop and Unlock pass the inner status straight
 * back.
 */
#include "tkavra/objects.h"

namespace tkavra {

HRESULT TCaptureBuffer::QueryInterface(REFIID iid, void** object) {
    // An interface the answer would expose is wrapped by QueryWrapped, and any interface that has
    // no wrapper class is refused.
    return Call("QueryInterface", GuidText(&iid), [&] { return QueryWrapped(inner_, iid, object); });
}

HRESULT TCaptureBuffer::GetCaps(KAVRACBCAPS* caps) {
    return Call("GetCaps", Format("%p", static_cast<void*>(caps)), [&] {
        HRESULT hr = inner_->GetCaps(caps);
        if (hr >= 0) Log(MessageClass::Details, "  dwFlags=0x%08x dwBufferBytes=%u", caps->dwFlags, caps->dwBufferBytes);
        return hr;
    });
}

HRESULT TCaptureBuffer::GetCurrentPosition(DWORD* capture, DWORD* read) {
    return Call("GetCurrentPosition", Format("%p, %p", static_cast<void*>(capture), static_cast<void*>(read)), [&] {
        HRESULT hr = inner_->GetCurrentPosition(capture, read);
        if (hr >= 0) {
            // capture and read may each be null; a null one prints as -1, so the line never
            // dereferences it.
            Log(MessageClass::Details, "  capture=%ld read=%ld", capture ? static_cast<long>(*capture) : -1L,
                read ? static_cast<long>(*read) : -1L);
        }
        return hr;
    });
}

HRESULT TCaptureBuffer::GetFormat(tWAVEFORMATEX* format, DWORD sizeAllocated, DWORD* sizeWritten) {
    return Call("GetFormat", Format("%p, %u, %p", static_cast<void*>(format), sizeAllocated,
                                    static_cast<void*>(sizeWritten)),
                [&] {
                    HRESULT hr = inner_->GetFormat(format, sizeAllocated, sizeWritten);
                    // A successful call with a null format pointer logs no format line.
                    if (hr >= 0) LogFormatDetails(format);
                    return hr;
                });
}

HRESULT TCaptureBuffer::GetStatus(DWORD* status) {
    return Call("GetStatus", "", [&] {
        HRESULT hr = inner_->GetStatus(status);
        if (hr >= 0) Log(MessageClass::Details, "  status=0x%08x", *status);
        return hr;
    });
}

HRESULT TCaptureBuffer::Lock(DWORD offset, DWORD bytes, void** audio1, DWORD* bytes1, void** audio2, DWORD* bytes2,
                             DWORD flags) {
    return Call("Lock", Format("%u, %u, flags=0x%08x", offset, bytes, flags), [&] {
        HRESULT hr = inner_->Lock(offset, bytes, audio1, bytes1, audio2, bytes2, flags);
        // The second region is optional: a null audio2 or bytes2 is logged as a null pointer and 0
        // bytes.
        if (hr >= 0) LogLockedRegions(audio1, bytes1, audio2, bytes2);
        return hr;
    });
}

HRESULT TCaptureBuffer::Start(DWORD flags) {
    // flags are shown in hex so that individual bits can be read off the log.
    return Call("Start", Format("flags=0x%08x", flags), [&] { return inner_->Start(flags); });
}

HRESULT TCaptureBuffer::Stop() {
    return Call("Stop", "", [&] { return inner_->Stop(); });
}

HRESULT TCaptureBuffer::Unlock(void* audio1, DWORD bytes1, void* audio2, DWORD bytes2) {
    return Call("Unlock", Format("%p, %u, %p, %u", audio1, bytes1, audio2, bytes2),
                [&] { return inner_->Unlock(audio1, bytes1, audio2, bytes2); });
}

}  // namespace tkavra
