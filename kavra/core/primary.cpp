/*
 * Implements the primary buffer's interface on top of the card. Calls that read or change state go
 * through Locked, which takes the card lock, refuses once the device object is closed, and passes
 * the body the card's PrimaryCore. Argument checks that need no state run before the lock is
 * taken. Volume and pan changes recompute every secondary buffer's gains. Reads pass through the
 * policy's read-back hooks, and the lost_ flag, set by Play when the policy says so, lasts until
 * Restore.
 */
#include "kavra/core/primary.h"

#include "kavra/core/debug.h"
#include "kavra/core/format.h"
#include "kavra/core/gains.h"
#include "kavra/core/guard.h"
#include "kavra/core/listener.h"

namespace kavra {

template <class Body>
HRESULT PrimaryBuffer::Locked(const char* call, Body&& body) {
    return Guard([&]() -> HRESULT {
        // The lock covers both the open check and the body, so the device cannot close between
        // them.
        CardLock lock(*card_);
        if (!device_->open) return Refuse(KAVRAERR_UNINITIALIZED, call, "the device object is gone");
        return body(card_->Primary());
    });
}

// Create uses an empty body only to apply the open check. On refusal the unique_ptr deletes the
// half-made object.
HRESULT PrimaryBuffer::Create(const std::shared_ptr<DeviceCore>& device, DWORD flags, IKavraBuffer** out) {
    return Guard([&]() -> HRESULT {
        std::unique_ptr<PrimaryBuffer> buffer(new PrimaryBuffer(device, flags));
        HRESULT hr = buffer->Locked("CreateSoundBuffer", [](PrimaryCore&) { return KAVRA_OK; });
        if (hr < 0) return hr;
        *out = buffer.release();
        return KAVRA_OK;
    });
}

HRESULT PrimaryBuffer::QueryInterface(REFIID iid, void** object) {
    if (object == nullptr) return KAVRAERR_INVALIDPARAM;
    *object = nullptr;
    if (iid == IID_IKavraBuffer || iid == IID_IKavraUnknown) {
        AddRef();
        *object = static_cast<IKavraBuffer*>(this);
        return KAVRA_OK;
    }
    // The listener interface exists only on a buffer created with CTRL3D. Listener::Create fills
    // the output itself.
    if (iid == IID_IKavra3DListener && (flags_ & KAVRABCAPS_CTRL3D)) {
        return Listener::Create(device_, reinterpret_cast<IKavra3DListener**>(object));
    }
    return KAVRAERR_NOINTERFACE;
}

ULONG PrimaryBuffer::AddRef() { return refs_.Add(); }

ULONG PrimaryBuffer::Release() {
    // The count left is kept before delete, so returning it touches no freed member.
    ULONG left = refs_.Drop();
    if (left == 0) delete this;
    return left;
}

HRESULT PrimaryBuffer::GetCaps(KAVRABCAPS* caps) {
    // dwSize must equal the record's size exactly.
    if (caps == nullptr || caps->dwSize != sizeof(KAVRABCAPS)) {
        return Refuse(KAVRAERR_INVALIDPARAM, "GetCaps", "no record or dwSize is not 20");
    }
    return Locked("GetCaps", [&](PrimaryCore& primary) {
        // The primary buffer always reports hardware location on top of its creation flags.
        caps->dwFlags = flags_ | KAVRABCAPS_LOCHARDWARE;
        caps->dwBufferBytes = primary.bytes;
        caps->dwUnlockTransferRate = 100000;
        caps->dwPlayCpuOverhead = 0;
        return KAVRA_OK;
    });
}

HRESULT PrimaryBuffer::GetCurrentPosition(DWORD* play, DWORD* write) {
    if (play == nullptr && write == nullptr) return Refuse(KAVRAERR_INVALIDPARAM, "GetCurrentPosition", "no output");
    return Locked("GetCurrentPosition", [&](PrimaryCore& primary) {
        if (play != nullptr) *play = card_->PrimaryPlayCursor();
        if (write != nullptr) *write = card_->PrimaryWriteCursor();
        // Each play read while playing returns 0 until staleReads runs out: with 2, the first two
        // reads give 0. The write cursor stays real.
        if (play != nullptr && primary.playing && primary.staleReads > 0) {
            --primary.staleReads;  // a driver slow to report its start
            *play = 0;
        }
        return KAVRA_OK;
    });
}

HRESULT PrimaryBuffer::GetFormat(tWAVEFORMATEX* format, DWORD sizeAllocated, DWORD* sizeWritten) {
    if (format == nullptr && sizeWritten == nullptr) return Refuse(KAVRAERR_INVALIDPARAM, "GetFormat", "no output");
    if (format != nullptr && sizeAllocated < sizeof(tWAVEFORMATEX)) {
        return Refuse(KAVRAERR_INVALIDPARAM, "GetFormat", "record smaller than 18 bytes");
    }
    return Locked("GetFormat", [&](PrimaryCore&) {
        if (format != nullptr) *format = card_->PrimaryFormatReported();
        if (sizeWritten != nullptr) *sizeWritten = sizeof(tWAVEFORMATEX);
        return KAVRA_OK;
    });
}

HRESULT PrimaryBuffer::GetVolume(LONG* volume) {
    if (volume == nullptr) return Refuse(KAVRAERR_INVALIDPARAM, "GetVolume", "no output");
    if (!(flags_ & KAVRABCAPS_CTRLVOLUME)) return Refuse(KAVRAERR_CONTROLUNAVAIL, "GetVolume", "no volume control");
    return Locked("GetVolume", [&](PrimaryCore& primary) {
        *volume = static_cast<LONG>(card_->Policy().PrimaryReadBack(Control::Volume, primary.volume, volumeReads_));
        return KAVRA_OK;
    });
}

HRESULT PrimaryBuffer::GetPan(LONG* pan) {
    if (pan == nullptr) return Refuse(KAVRAERR_INVALIDPARAM, "GetPan", "no output");
    if (!(flags_ & KAVRABCAPS_CTRLPAN)) return Refuse(KAVRAERR_CONTROLUNAVAIL, "GetPan", "no pan control");
    return Locked("GetPan", [&](PrimaryCore& primary) {
        *pan = static_cast<LONG>(card_->Policy().PrimaryReadBack(Control::Pan, primary.pan, panReads_));
        return KAVRA_OK;
    });
}

HRESULT PrimaryBuffer::GetFrequency(DWORD* frequency) {
    if (frequency == nullptr) return Refuse(KAVRAERR_INVALIDPARAM, "GetFrequency", "no output");
    return Refuse(KAVRAERR_CONTROLUNAVAIL, "GetFrequency", "the primary buffer has no frequency control");
}

HRESULT PrimaryBuffer::GetStatus(DWORD* status) {
    if (status == nullptr) return Refuse(KAVRAERR_INVALIDPARAM, "GetStatus", "no output");
    return Locked("GetStatus", [&](PrimaryCore& primary) {
        *status = primary.playing ? KAVRABSTATUS_PLAYING | KAVRABSTATUS_LOOPING : 0;
        if (lost_) *status |= KAVRABSTATUS_BUFFERLOST;
        return KAVRA_OK;
    });
}

HRESULT PrimaryBuffer::Lock(DWORD offset, DWORD bytes, void** audio1, DWORD* bytes1, void** audio2, DWORD* bytes2,
                            DWORD flags) {
    // The second region's pointer and size must be given together or both left out.
    if (audio1 == nullptr || bytes1 == nullptr || (audio2 == nullptr) != (bytes2 == nullptr)) {
        return Refuse(KAVRAERR_INVALIDPARAM, "Lock", "missing region pointers");
    }
    *audio1 = nullptr;
    *bytes1 = 0;
    if (audio2 != nullptr) {
        *audio2 = nullptr;
        *bytes2 = 0;
    }
    return Locked("Lock", [&](PrimaryCore& primary) -> HRESULT {
        // Only the write-primary level may lock; a priority level alone is refused.
        if (device_->level != KAVRASCL_WRITEPRIMARY) {
            return Refuse(KAVRAERR_PRIOLEVELNEEDED, "Lock", "the primary buffer needs KAVRASCL_WRITEPRIMARY");
        }
        if (lost_) return Refuse(KAVRAERR_BUFFERLOST, "Lock", "the primary buffer is lost");
        LockRegions regions;
        // PlanLock receives the write cursor and whether a second region can be returned, and
        // splits the range into at most two regions.
        HRESULT hr = PlanLock(primary.bytes, offset, bytes, flags, card_->PrimaryWriteCursor(), audio2 != nullptr,
                              regions);
        if (hr < 0) return Refuse(hr, "Lock", "bad range or flags");
        // Held regions stay recorded until Unlock, so overlapping locks are refused.
        if (primary.locks.Overlaps(regions)) return Refuse(KAVRAERR_INVALIDCALL, "Lock", "overlaps a held lock");
        primary.locks.Add(regions);
        *audio1 = primary.ring.data() + regions.offset1;
        *bytes1 = regions.bytes1;
        if (audio2 != nullptr) {
            *audio2 = regions.bytes2 != 0 ? primary.ring.data() + regions.offset2 : nullptr;
            *bytes2 = regions.bytes2;
        }
        return KAVRA_OK;
    });
}

HRESULT PrimaryBuffer::Unlock(void* audio1, DWORD bytes1, void* audio2, DWORD bytes2) {
    if (audio1 == nullptr) return Refuse(KAVRAERR_INVALIDPARAM, "Unlock", "no region");
    return Locked("Unlock", [&](PrimaryCore& primary) -> HRESULT {
        const std::uint8_t* base = primary.ring.data();
        // Pointers are mapped back to ring offsets, and a pointer outside the ring is refused
        // before the locks are searched.
        auto offsetOf = [&](void* p, DWORD& offset) {
            auto* q = static_cast<const std::uint8_t*>(p);
            if (q < base || q >= base + primary.bytes) return false;
            offset = static_cast<DWORD>(q - base);
            return true;
        };
        DWORD offset1 = 0, offset2 = 0;
        if (!offsetOf(audio1, offset1) || (audio2 != nullptr && !offsetOf(audio2, offset2))) {
            return Refuse(KAVRAERR_INVALIDPARAM, "Unlock", "pointer outside the buffer");
        }
        HRESULT hr = primary.locks.Release(offset1, bytes1, audio2 != nullptr, offset2, bytes2);
        return hr < 0 ? Refuse(hr, "Unlock", "does not match a held lock") : hr;
    });
}

HRESULT PrimaryBuffer::Play(DWORD reserved, DWORD priority, DWORD flags) {
    // Only reserved 0, priority 0 and exactly KAVRABPLAY_LOOPING are accepted.
    if (reserved != 0 || priority != 0 || flags != KAVRABPLAY_LOOPING) {
        return Refuse(KAVRAERR_INVALIDPARAM, "Play", "the primary buffer plays with KAVRABPLAY_LOOPING only");
    }
    return Locked("Play", [&](PrimaryCore&) -> HRESULT {
        // The call is counted before the lost checks, so a Play later refused as lost still uses a
        // number.
        if (const char* refused = card_->CountPlay()) return Refuse(KAVRAERR_GENERIC, "Play", refused);
        // Once the policy marks the buffer lost, it stays lost until Restore.
        if (card_->Policy().PrimaryLostOnPlay()) lost_ = true;
        if (lost_) return Refuse(KAVRAERR_BUFFERLOST, "Play", "the primary buffer is lost");
        return card_->PlayPrimary(*device_);
    });
}

HRESULT PrimaryBuffer::SetCurrentPosition(DWORD) {
    return Refuse(KAVRAERR_INVALIDCALL, "SetCurrentPosition", "the primary buffer's position follows the card");
}

HRESULT PrimaryBuffer::SetFormat(const tWAVEFORMATEX* format) {
    if (format == nullptr) return Refuse(KAVRAERR_INVALIDPARAM, "SetFormat", "no format");
    return Locked("SetFormat", [&](PrimaryCore&) -> HRESULT {
        if (device_->level < KAVRASCL_PRIORITY) {
            return Refuse(KAVRAERR_PRIOLEVELNEEDED, "SetFormat", "needs KAVRASCL_PRIORITY or above");
        }
        HRESULT hr = CheckPcmFormat(format);
        if (hr < 0) return Refuse(hr, "SetFormat", "unusable wave format");
        if (const char* refused = card_->Policy().AdmitPrimaryFormat(*format)) {
            return Refuse(KAVRAERR_BADFORMAT, "SetFormat", refused);
        }
        return card_->SetPrimaryFormat(*format);
    });
}

HRESULT PrimaryBuffer::SetVolume(LONG volume) {
    if (!(flags_ & KAVRABCAPS_CTRLVOLUME)) return Refuse(KAVRAERR_CONTROLUNAVAIL, "SetVolume", "no volume control");
    // The range is checked before the lock, so a refused value never touches the card.
    if (volume < KAVRABVOLUME_MIN || volume > KAVRABVOLUME_MAX) {
        return Refuse(KAVRAERR_INVALIDPARAM, "SetVolume", "volume out of range");
    }
    return Locked("SetVolume", [&](PrimaryCore& primary) {
        primary.volume = volume;
        // The primary volume multiplies into every buffer's gains, so all of them are recomputed.
        card_->RefreshAll();
        return KAVRA_OK;
    });
}

HRESULT PrimaryBuffer::SetPan(LONG pan) {
    if (!(flags_ & KAVRABCAPS_CTRLPAN)) return Refuse(KAVRAERR_CONTROLUNAVAIL, "SetPan", "no pan control");
    if (pan < KAVRABPAN_LEFT || pan > KAVRABPAN_RIGHT) return Refuse(KAVRAERR_INVALIDPARAM, "SetPan", "pan out of range");
    return Locked("SetPan", [&](PrimaryCore& primary) {
        primary.pan = pan;
        card_->RefreshAll();
        return KAVRA_OK;
    });
}

HRESULT PrimaryBuffer::SetFrequency(DWORD) {
    return Refuse(KAVRAERR_CONTROLUNAVAIL, "SetFrequency", "the primary buffer has no frequency control");
}

HRESULT PrimaryBuffer::Stop() {
    return Locked("Stop", [&](PrimaryCore&) {
        // Stop does not check lost_, so a lost primary buffer can still be stopped.
        card_->StopPrimary();
        return KAVRA_OK;
    });
}

HRESULT PrimaryBuffer::Restore() {
    return Locked("Restore", [&](PrimaryCore&) {
        // Restore only clears the flag; the ring's contents are left as they are.
        lost_ = false;
        return KAVRA_OK;
    });
}

}  // namespace kavra
