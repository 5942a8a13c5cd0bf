/*
 * Every playback-buffer call goes to the inner buffer through Call, with the method name and its
 * arguments as text. Getters and Lock log what the inner call filled in as Details lines, and only
 * when the HRESULT is non-negative. Setters and actions format their inputs first and return the
 * inner status unchanged.
 */
#include "tkavra/objects.h"

namespace tkavra {

HRESULT TBuffer::QueryInterface(REFIID iid, void** object) {
    // The GUID becomes the argument text. QueryWrapped rejects a null object pointer with
    // KAVRAERR_INVALIDPARAM and hands out only wrapped interfaces.
    return Call("QueryInterface", GuidText(&iid), [&] { return QueryWrapped(inner_, iid, object); });
}

HRESULT TBuffer::GetCaps(KAVRABCAPS* caps) {
    return Call("GetCaps", Format("%p", static_cast<void*>(caps)), [&] {
        HRESULT hr = inner_->GetCaps(caps);
        if (hr >= 0) Log(MessageClass::Details, "  dwFlags=0x%08x dwBufferBytes=%u", caps->dwFlags, caps->dwBufferBytes);
        return hr;
    });
}

HRESULT TBuffer::GetCurrentPosition(DWORD* play, DWORD* write) {
    return Call("GetCurrentPosition", Format("%p, %p", static_cast<void*>(play), static_cast<void*>(write)), [&] {
        HRESULT hr = inner_->GetCurrentPosition(play, write);
        if (hr >= 0) {
            // Either pointer may be null; a missing one is logged as -1 rather than dereferenced,
            // so the line still shows which position was filled.
            Log(MessageClass::Details, "  play=%ld write=%ld", play ? static_cast<long>(*play) : -1L,
                write ? static_cast<long>(*write) : -1L);
        }
        return hr;
    });
}

HRESULT TBuffer::GetFormat(tWAVEFORMATEX* format, DWORD sizeAllocated, DWORD* sizeWritten) {
    return Call("GetFormat", Format("%p, %u, %p", static_cast<void*>(format), sizeAllocated,
                                    static_cast<void*>(sizeWritten)),
                [&] {
                    HRESULT hr = inner_->GetFormat(format, sizeAllocated, sizeWritten);
                    // LogFormatDetails ignores a null format, so a successful call made with a
                    // null format pointer adds no line.
                    if (hr >= 0) LogFormatDetails(format);
                    return hr;
                });
}

HRESULT TBuffer::GetVolume(LONG* volume) {
    return Call("GetVolume", "", [&] {
        HRESULT hr = inner_->GetVolume(volume);
        // The argument text is empty because volume is an output; its value shows only in the
        // Details line after success.
        if (hr >= 0) Log(MessageClass::Details, "  volume=%d", *volume);
        return hr;
    });
}

HRESULT TBuffer::GetPan(LONG* pan) {
    return Call("GetPan", "", [&] {
        HRESULT hr = inner_->GetPan(pan);
        if (hr >= 0) Log(MessageClass::Details, "  pan=%d", *pan);
        return hr;
    });
}

HRESULT TBuffer::GetFrequency(DWORD* frequency) {
    return Call("GetFrequency", "", [&] {
        HRESULT hr = inner_->GetFrequency(frequency);
        if (hr >= 0) Log(MessageClass::Details, "  frequency=%u", *frequency);
        return hr;
    });
}

HRESULT TBuffer::GetStatus(DWORD* status) {
    return Call("GetStatus", "", [&] {
        HRESULT hr = inner_->GetStatus(status);
        if (hr >= 0) Log(MessageClass::Details, "  status=0x%08x", *status);
        return hr;
    });
}

HRESULT TBuffer::Lock(DWORD offset, DWORD bytes, void** audio1, DWORD* bytes1, void** audio2, DWORD* bytes2,
                      DWORD flags) {
    // On success the returned regions are logged; the second region is optional and shows as a
    // null pointer and 0 bytes when audio2 or bytes2 is absent.
    return Call("Lock", Format("%u, %u, flags=0x%08x", offset, bytes, flags), [&] {
        HRESULT hr = inner_->Lock(offset, bytes, audio1, bytes1, audio2, bytes2, flags);
        if (hr >= 0) LogLockedRegions(audio1, bytes1, audio2, bytes2);
        return hr;
    });
}

HRESULT TBuffer::Play(DWORD reserved, DWORD priority, DWORD flags) {
    return Call("Play", Format("%u, %u, flags=0x%08x", reserved, priority, flags),
                [&] { return inner_->Play(reserved, priority, flags); });
}

HRESULT TBuffer::SetCurrentPosition(DWORD position) {
    return Call("SetCurrentPosition", Format("%u", position), [&] { return inner_->SetCurrentPosition(position); });
}

HRESULT TBuffer::SetFormat(const tWAVEFORMATEX* format) {
    // The format is summarised before Call so that a null pointer becomes the text null instead of
    // being read; for example tag 1, 2 channels, 44100 Hz and 16 bits gives "tag 1, 2 channels,
    // 44100 Hz, 16 bits".
    std::string args = format == nullptr ? "null"
                                         : Format("tag %u, %u channels, %u Hz, %u bits", format->wFormatTag,
                                                  format->nChannels, format->nSamplesPerSec, format->wBitsPerSample);
    return Call("SetFormat", args, [&] { return inner_->SetFormat(format); });
}

HRESULT TBuffer::SetVolume(LONG volume) {
    return Call("SetVolume", Format("%d", volume), [&] { return inner_->SetVolume(volume); });
}

HRESULT TBuffer::SetPan(LONG pan) {
    return Call("SetPan", Format("%d", pan), [&] { return inner_->SetPan(pan); });
}

HRESULT TBuffer::SetFrequency(DWORD frequency) {
    return Call("SetFrequency", Format("%u", frequency), [&] { return inner_->SetFrequency(frequency); });
}

HRESULT TBuffer::Stop() {
    return Call("Stop", "", [&] { return inner_->Stop(); });
}

HRESULT TBuffer::Unlock(void* audio1, DWORD bytes1, void* audio2, DWORD bytes2) {
    return Call("Unlock", Format("%p, %u, %p, %u", audio1, bytes1, audio2, bytes2),
                [&] { return inner_->Unlock(audio1, bytes1, audio2, bytes2); });
}

HRESULT TBuffer::Restore() {
    return Call("Restore", "", [&] { return inner_->Restore(); });
}

}  // namespace tkavra
