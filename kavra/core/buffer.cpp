/*
 * Implements the secondary buffer's calls over a card shared with the device object. Create and
 * Duplicate fill a BufferCore, count the creation with the card and Attach it, setting
 * core_.device only around that attach. Every later call checks its arguments without the lock,
 * then runs through Locked, which takes the card lock and refuses once core_.device is null.
 * Cursors, status, play and stop are answered by the card, whose Policy may refuse control changes
 * and maps the values read back. Release detaches the core when the last reference goes.
 */
#include "kavra/core/buffer.h"

#include "kavra/core/config.h"

namespace kavra {
namespace {

// The play flags any buffer may pass; any bit outside this set is refused before the card lock is
// taken.
constexpr DWORD kPlayFlags = KAVRABPLAY_LOOPING | KAVRABPLAY_LOCHARDWARE | KAVRABPLAY_LOCSOFTWARE |
                             KAVRABPLAY_TERMINATEBY_TIME | KAVRABPLAY_TERMINATEBY_DISTANCE |
                             KAVRABPLAY_TERMINATEBY_PRIORITY;
// The terminate-by rules, which Play refuses together with a software location.
constexpr DWORD kTerminateFlags =
    KAVRABPLAY_TERMINATEBY_TIME | KAVRABPLAY_TERMINATEBY_DISTANCE | KAVRABPLAY_TERMINATEBY_PRIORITY;

}  // namespace

SoundBuffer::SoundBuffer(std::shared_ptr<DeviceCore> device, std::shared_ptr<Card> card)
    : device_(std::move(device)), card_(std::move(card)) {}

HRESULT SoundBuffer::Create(const std::shared_ptr<DeviceCore>& device, const KAVRABUFFERDESC& desc,
                            IKavraBuffer** out) {
    return Guard([&]() -> HRESULT {
        // The buffer is owned by this unique_ptr until it is handed out, so every refusal below
        // deletes it unattached. It is declared before the lock, so the lock is released before
        // that delete runs.
        std::unique_ptr<SoundBuffer> buffer(new SoundBuffer(device, device->card));
        BufferCore& c = buffer->core_;
        c.flags = desc.dwFlags;
        // cbSize is cleared because GetFormat copies this record whole and writes only the base
        // record.
        c.format = *desc.lpwfxFormat;
        c.format.cbSize = 0;
        c.layout = LayoutOf(c.format);
        c.bytes = desc.dwBufferBytes;
        // Whole frames only: 1002 bytes with a block of 4 give 250 frames, and the last 2 bytes
        // belong to no frame.
        c.frames = c.bytes / c.layout.blockAlign;
        c.noVirtualization = c.Is3D() && desc.guid3DAlgorithm == KAVRA3DALG_NO_VIRTUALIZATION;
        c.memory = std::make_shared<SampleMemory>();
        // The buffer starts silent: 8-bit samples are unsigned, so their silence is 0x80; wider
        // samples are signed and silent at 0.
        c.memory->bytes.assign(c.bytes, c.layout.bits == 8 ? 0x80 : 0x00);
        CardLock lock(*buffer->card_);
        // A device object that is no longer open takes no new buffers.
        if (!device->open) return Refuse(KAVRAERR_UNINITIALIZED, "CreateSoundBuffer", "the device object is gone");
        // CountCreation answers null to admit the buffer, or else the reason for refusing it.
        if (const char* refused = buffer->card_->CountCreation()) {
            return Refuse(KAVRAERR_OUTOFMEMORY, "CreateSoundBuffer", refused);
        }
        // The device is set before Attach and cleared again if Attach fails, so a core that is not
        // attached carries no device; Locked and Release test exactly that.
        c.device = device.get();
        HRESULT hr = buffer->card_->Attach(c);
        if (hr < 0) {
            c.device = nullptr;
            return hr;
        }
        *out = buffer.release();
        return KAVRA_OK;
    });
}

HRESULT SoundBuffer::Duplicate(const std::shared_ptr<DeviceCore>& device, IKavraBuffer** out) {
    return Guard([&]() -> HRESULT {
        std::unique_ptr<SoundBuffer> copy(new SoundBuffer(device, device->card));
        // The lock is this buffer's card, since the checks below read this buffer's core.
        CardLock lock(*card_);
        // The source buffer must still be attached, and the device object must be open.
        if (core_.device == nullptr || !device->open) {
            return Refuse(KAVRAERR_UNINITIALIZED, "DuplicateSoundBuffer", "the device object is gone");
        }
        // A buffer is duplicated only within the device object that made it.
        if (core_.device != device.get()) {
            return Refuse(KAVRAERR_INVALIDPARAM, "DuplicateSoundBuffer", "the buffer belongs to another device object");
        }
        if (const char* refused = card_->CountDuplicate()) {
            return Refuse(KAVRAERR_OUTOFMEMORY, "DuplicateSoundBuffer", refused);
        }
        BufferCore& c = copy->core_;
        c.flags = core_.flags;
        c.format = core_.format;
        c.layout = core_.layout;
        c.bytes = core_.bytes;
        c.frames = core_.frames;
        // The shared_ptr is copied, not the samples: both buffers read and write one block, so a
        // Lock on either shows in both.
        c.memory = core_.memory;
        // Held locks, location and play state are not copied; the copy keeps a fresh BufferCore's
        // values for them.
        c.noVirtualization = core_.noVirtualization;
        c.volume = core_.volume;
        c.pan = core_.pan;
        c.frequency = core_.frequency;
        c.params = core_.params;
        c.device = device.get();
        HRESULT hr = card_->Attach(c);
        if (hr < 0) {
            c.device = nullptr;
            return hr;
        }
        *out = copy.release();
        return KAVRA_OK;
    });
}

HRESULT SoundBuffer::QueryInterface(REFIID iid, void** object) {
    // Past the null check the out pointer is cleared first, so a refused interface answers null.
    if (object == nullptr) return KAVRAERR_INVALIDPARAM;
    *object = nullptr;
    // All three interfaces are this one object. The 3D interface is offered only to 3D buffers,
    // and the notify interface only with KAVRABCAPS_CTRLPOSITIONNOTIFY.
    if (iid == IID_IKavraBuffer || iid == IID_IKavraUnknown) {
        *object = static_cast<IKavraBuffer*>(this);
    } else if (iid == IID_IKavra3DBuffer && core_.Is3D()) {
        *object = static_cast<IKavra3DBuffer*>(this);
    } else if (iid == IID_IKavraNotify && (core_.flags & KAVRABCAPS_CTRLPOSITIONNOTIFY)) {
        *object = static_cast<IKavraNotify*>(this);
    } else {
        return KAVRAERR_NOINTERFACE;
    }
    // Every interface handed out counts on the single refs_.
    AddRef();
    return KAVRA_OK;
}

ULONG SoundBuffer::AddRef() { return refs_.Add(); }

ULONG SoundBuffer::Release() {
    // left is a local, so returning it after delete this reads no member.
    ULONG left = refs_.Drop();
    if (left == 0) {
        // At zero the core is detached under the card lock while card_ still lives. The lock ends
        // inside the lambda, before delete this destroys card_. A core whose Attach failed, or
        // that was detached already, is skipped.
        Guard([&]() -> HRESULT {
            CardLock lock(*card_);
            if (core_.device != nullptr) card_->Detach(core_, lock.signals());
            return KAVRA_OK;
        });
        delete this;
    }
    return left;
}

HRESULT SoundBuffer::GetCaps(KAVRABCAPS* caps) {
    if (caps == nullptr || caps->dwSize != sizeof(KAVRABCAPS)) {
        // dwSize must equal the record's size exactly; a larger record is refused too.
        return Refuse(KAVRAERR_INVALIDPARAM, "GetCaps", "no record or dwSize is not 20");
    }
    return Locked("GetCaps", [&](Signals&) {
        // The location bit comes from where the card placed the buffer, and is added to the
        // creation flags.
        caps->dwFlags = core_.flags;
        if (core_.location == Location::Hardware) caps->dwFlags |= KAVRABCAPS_LOCHARDWARE;
        if (core_.location == Location::Software) caps->dwFlags |= KAVRABCAPS_LOCSOFTWARE;
        caps->dwBufferBytes = core_.bytes;
        // The transfer rate and the CPU load are fixed by location: 100000 and 0 for hardware, 0
        // and 1 for software, 0 and 0 otherwise.
        caps->dwUnlockTransferRate = core_.location == Location::Hardware ? 100000 : 0;
        caps->dwPlayCpuOverhead = core_.location == Location::Software ? 1 : 0;
        return KAVRA_OK;
    });
}

HRESULT SoundBuffer::GetCurrentPosition(DWORD* play, DWORD* write) {
    // Either output may be null, but not both.
    if (play == nullptr && write == nullptr) return Refuse(KAVRAERR_INVALIDPARAM, "GetCurrentPosition", "no output");
    return Locked("GetCurrentPosition", [&](Signals&) {
        if (play != nullptr) *play = card_->PlayCursor(core_);
        if (write != nullptr) *write = card_->WriteCursor(core_);
        // The policy sees the pointers after they are filled, null ones included.
        card_->Policy().CursorsReported(core_, play, write);
        return KAVRA_OK;
    });
}

HRESULT SoundBuffer::GetFormat(tWAVEFORMATEX* format, DWORD sizeAllocated, DWORD* sizeWritten) {
    if (format == nullptr && sizeWritten == nullptr) return Refuse(KAVRAERR_INVALIDPARAM, "GetFormat", "no output");
    // Only the base record is ever written, so a smaller room is refused, and sizeWritten always
    // answers the base size.
    if (format != nullptr && sizeAllocated < sizeof(tWAVEFORMATEX)) {
        return Refuse(KAVRAERR_INVALIDPARAM, "GetFormat", "record smaller than 18 bytes");
    }
    return Locked("GetFormat", [&](Signals&) {
        if (format != nullptr) *format = core_.format;
        if (sizeWritten != nullptr) *sizeWritten = sizeof(tWAVEFORMATEX);
        return KAVRA_OK;
    });
}

HRESULT SoundBuffer::GetVolume(LONG* volume) {
    if (volume == nullptr) return Refuse(KAVRAERR_INVALIDPARAM, "GetVolume", "no output");
    // The flag is read without the lock; the shown code sets core_.flags only at creation.
    if (!(core_.flags & KAVRABCAPS_CTRLVOLUME)) return Refuse(KAVRAERR_CONTROLUNAVAIL, "GetVolume", "no volume control");
    return Locked("GetVolume", [&](Signals&) {
        *volume = static_cast<LONG>(card_->Policy().ReadBack(Control::Volume, core_.volume));
        return KAVRA_OK;
    });
}

HRESULT SoundBuffer::GetPan(LONG* pan) {
    if (pan == nullptr) return Refuse(KAVRAERR_INVALIDPARAM, "GetPan", "no output");
    if (!(core_.flags & KAVRABCAPS_CTRLPAN)) return Refuse(KAVRAERR_CONTROLUNAVAIL, "GetPan", "no pan control");
    return Locked("GetPan", [&](Signals&) {
        *pan = static_cast<LONG>(card_->Policy().ReadBack(Control::Pan, core_.pan));
        return KAVRA_OK;
    });
}

HRESULT SoundBuffer::GetFrequency(DWORD* frequency) {
    if (frequency == nullptr) return Refuse(KAVRAERR_INVALIDPARAM, "GetFrequency", "no output");
    if (!(core_.flags & KAVRABCAPS_CTRLFREQUENCY)) {
        return Refuse(KAVRAERR_CONTROLUNAVAIL, "GetFrequency", "no frequency control");
    }
    return Locked("GetFrequency", [&](Signals&) {
        // A stored 0 reads as the format's own rate: 0 on a 22050 Hz buffer answers 22050, which
        // the policy's ReadBack then maps.
        DWORD value = core_.frequency != 0 ? core_.frequency : core_.format.nSamplesPerSec;
        *frequency = static_cast<DWORD>(card_->Policy().ReadBack(Control::Frequency, value));
        return KAVRA_OK;
    });
}

HRESULT SoundBuffer::GetStatus(DWORD* status) {
    if (status == nullptr) return Refuse(KAVRAERR_INVALIDPARAM, "GetStatus", "no output");
    return Locked("GetStatus", [&](Signals&) {
        *status = card_->Status(core_);
        return KAVRA_OK;
    });
}

HRESULT SoundBuffer::Lock(DWORD offset, DWORD bytes, void** audio1, DWORD* bytes1, void** audio2, DWORD* bytes2,
                          DWORD flags) {
    // audio1 and bytes1 are required, and audio2 and bytes2 must come both or neither. The outputs
    // are cleared before the lock, so a Lock that fails later hands back null pointers and zero
    // sizes.
    if (audio1 == nullptr || bytes1 == nullptr || (audio2 == nullptr) != (bytes2 == nullptr)) {
        return Refuse(KAVRAERR_INVALIDPARAM, "Lock", "missing region pointers");
    }
    *audio1 = nullptr;
    *bytes1 = 0;
    if (audio2 != nullptr) {
        *audio2 = nullptr;
        *bytes2 = 0;
    }
    return Locked("Lock", [&](Signals&) -> HRESULT {
        LockRegions regions;
        // PlanLock gets the range, the flags, the card's write cursor and whether a second region
        // may be returned, and answers the regions or a failing code.
        HRESULT hr = PlanLock(core_.bytes, offset, bytes, flags, card_->WriteCursor(core_), audio2 != nullptr, regions);
        if (hr < 0) return Refuse(hr, "Lock", "bad range or flags");
        // A new lock may not overlap a held one; Add records it so that Unlock can be matched
        // against it.
        if (core_.locks.Overlaps(regions)) return Refuse(KAVRAERR_INVALIDCALL, "Lock", "overlaps a held lock");
        core_.locks.Add(regions);
        std::uint8_t* base = core_.memory->bytes.data();
        *audio1 = base + regions.offset1;
        *bytes1 = regions.bytes1;
        // A second region of 0 bytes answers a null pointer.
        if (audio2 != nullptr) {
            *audio2 = regions.bytes2 != 0 ? base + regions.offset2 : nullptr;
            *bytes2 = regions.bytes2;
        }
        return KAVRA_OK;
    });
}

HRESULT SoundBuffer::Unlock(void* audio1, DWORD bytes1, void* audio2, DWORD bytes2) {
    if (audio1 == nullptr) return Refuse(KAVRAERR_INVALIDPARAM, "Unlock", "no region");
    return Locked("Unlock", [&](Signals&) -> HRESULT {
        // The pointers are turned back into offsets, and any pointer outside [base, base + bytes)
        // is refused.
        const auto* base = core_.memory->bytes.data();
        auto offsetOf = [&](void* p, DWORD& offset) {
            auto* q = static_cast<const std::uint8_t*>(p);
            if (q < base || q >= base + core_.bytes) return false;
            offset = static_cast<DWORD>(q - base);
            return true;
        };
        DWORD offset1 = 0, offset2 = 0;
        if (!offsetOf(audio1, offset1) || (audio2 != nullptr && !offsetOf(audio2, offset2))) {
            return Refuse(KAVRAERR_INVALIDPARAM, "Unlock", "pointer outside the buffer");
        }
        // The offsets and sizes must match a held lock; a result that is not a failure passes
        // through unchanged.
        HRESULT hr = core_.locks.Release(offset1, bytes1, audio2 != nullptr, offset2, bytes2);
        return hr < 0 ? Refuse(hr, "Unlock", "does not match a held lock") : hr;
    });
}

HRESULT SoundBuffer::Play(DWORD reserved, DWORD priority, DWORD flags) {
    // The first check: reserved must be 0, and no flag may lie outside kPlayFlags.
    if (reserved != 0 || (flags & ~kPlayFlags)) return Refuse(KAVRAERR_INVALIDPARAM, "Play", "reserved or unknown flags");
    // Only a deferred buffer picks its location and rules at play time: at most one location, and
    // no terminate-by rule with software. Any other buffer passes only LOOPING and priority 0, so
    // LOOPING|LOCSOFTWARE on it is refused.
    if (core_.flags & KAVRABCAPS_LOCDEFER) {
        if ((flags & KAVRABPLAY_LOCHARDWARE) && (flags & KAVRABPLAY_LOCSOFTWARE)) {
            return Refuse(KAVRAERR_INVALIDPARAM, "Play", "both locations asked for");
        }
        if ((flags & KAVRABPLAY_LOCSOFTWARE) && (flags & kTerminateFlags)) {
            return Refuse(KAVRAERR_INVALIDPARAM, "Play", "terminate-by rules apply to hardware voices only");
        }
    } else if ((flags & ~DWORD{KAVRABPLAY_LOOPING}) || priority != 0) {
        return Refuse(KAVRAERR_INVALIDPARAM, "Play", "location, rules and priority need KAVRABCAPS_LOCDEFER");
    }
    return Locked("Play", [&](Signals& signals) -> HRESULT {
        // CountPlay may refuse before the card plays the buffer.
        if (const char* refused = card_->CountPlay()) return Refuse(KAVRAERR_GENERIC, "Play", refused);
        return card_->Play(core_, priority, flags, signals);
    });
}

HRESULT SoundBuffer::SetCurrentPosition(DWORD position) {
    // core_.bytes is fixed at creation and read here without the lock; with 1000 bytes, 999 passes
    // and 1000 is refused.
    if (position >= core_.bytes) return Refuse(KAVRAERR_INVALIDPARAM, "SetCurrentPosition", "past the end");
    return Locked("SetCurrentPosition", [&](Signals&) {
        card_->SetPosition(core_, position);
        return KAVRA_OK;
    });
}

HRESULT SoundBuffer::SetFormat(const tWAVEFORMATEX*) {
    return Refuse(KAVRAERR_INVALIDCALL, "SetFormat", "only the primary buffer's format can be set");
}

HRESULT SoundBuffer::SetVolume(LONG volume) {
    if (!(core_.flags & KAVRABCAPS_CTRLVOLUME)) return Refuse(KAVRAERR_CONTROLUNAVAIL, "SetVolume", "no volume control");
    if (volume < KAVRABVOLUME_MIN || volume > KAVRABVOLUME_MAX) {
        return Refuse(KAVRAERR_INVALIDPARAM, "SetVolume", "volume out of range");
    }
    return Locked("SetVolume", [&](Signals&) -> HRESULT {
        // The policy may refuse a value that the range allows. After the value is stored, Refresh
        // hands the changed core to the card.
        if (const char* refused = card_->Policy().AdmitControl(Control::Volume, volume)) {
            return Refuse(KAVRAERR_GENERIC, "SetVolume", refused);
        }
        core_.volume = volume;
        card_->Refresh(core_);
        return KAVRA_OK;
    });
}

HRESULT SoundBuffer::SetPan(LONG pan) {
    if (!(core_.flags & KAVRABCAPS_CTRLPAN)) return Refuse(KAVRAERR_CONTROLUNAVAIL, "SetPan", "no pan control");
    if (pan < KAVRABPAN_LEFT || pan > KAVRABPAN_RIGHT) return Refuse(KAVRAERR_INVALIDPARAM, "SetPan", "pan out of range");
    return Locked("SetPan", [&](Signals&) -> HRESULT {
        if (const char* refused = card_->Policy().AdmitControl(Control::Pan, pan)) {
            return Refuse(KAVRAERR_GENERIC, "SetPan", refused);
        }
        core_.pan = pan;
        card_->Refresh(core_);
        return KAVRA_OK;
    });
}

HRESULT SoundBuffer::SetFrequency(DWORD frequency) {
    if (!(core_.flags & KAVRABCAPS_CTRLFREQUENCY)) {
        return Refuse(KAVRAERR_CONTROLUNAVAIL, "SetFrequency", "no frequency control");
    }
    // KAVRABFREQUENCY_ORIGINAL passes even when it lies outside the minimum to maximum range.
    if (frequency != KAVRABFREQUENCY_ORIGINAL &&
        (frequency < KAVRABFREQUENCY_MIN || frequency > KAVRABFREQUENCY_MAX)) {
        return Refuse(KAVRAERR_INVALIDPARAM, "SetFrequency", "frequency out of range");
    }
    return Locked("SetFrequency", [&](Signals&) -> HRESULT {
        if (const char* refused = card_->Policy().AdmitControl(Control::Frequency, frequency)) {
            return Refuse(KAVRAERR_GENERIC, "SetFrequency", refused);
        }
        core_.frequency = frequency;
        card_->Refresh(core_);
        return KAVRA_OK;
    });
}

HRESULT SoundBuffer::Stop() {
    return Locked("Stop", [&](Signals& signals) -> HRESULT {
        // When the sample memory is marked broken, Stop answers KAVRAERR_BUFFERLOST with the
        // policy's reason instead of stopping.
        if (core_.memory->broken) {
            return Refuse(KAVRAERR_BUFFERLOST, "Stop", card_->Policy().BrokenSamplesReason());
        }
        card_->Stop(core_, StopReason::Call, signals);
        return KAVRA_OK;
    });
}

HRESULT SoundBuffer::Restore() {
    // Only the attachment check runs: it answers KAVRAERR_UNINITIALIZED once the device is gone
    // and success otherwise, and leaves the samples as they are.
    return Locked("Restore", [&](Signals&) { return KAVRA_OK; });
}

}  // namespace kavra
