/*
 * Implements the device object. Create builds a DeviceCore bound to a card and opens the card on
 * it, and Release closes the card for that core when the last reference drops. CreateSoundBuffer
 * validates the description, then hands the work to PrimaryBuffer or SoundBuffer. Calls that read
 * or change card-wide state hold the CardLock while they do it.
 */
#include "kavra/core/device.h"

#include "kavra/core/buffer.h"
#include "kavra/core/card.h"
#include "kavra/core/debug.h"
#include "kavra/core/desc.h"
#include "kavra/core/guard.h"
#include "kavra/core/primary.h"

namespace kavra {

HRESULT Device::Create(std::shared_ptr<Card> card, IKavra** out) {
    return Guard([&]() -> HRESULT {
        // DeviceCore is held through a shared_ptr, so buffers and listeners given it can keep it
        // after the Device is deleted.
        auto core = std::make_shared<DeviceCore>();
        core->card = std::move(card);
        // The unique_ptr owns the device until Open returns. If Open throws, the device is
        // deleted, *out is left untouched, and Guard turns the exception into a status.
        std::unique_ptr<Device> device(new Device(core));
        core->card->Open(*core);
        *out = device.release();
        return KAVRA_OK;
    });
}

HRESULT Device::QueryInterface(REFIID iid, void** object) {
    if (object == nullptr) return KAVRAERR_INVALIDPARAM;
    *object = nullptr;
    if (iid != IID_IKavra && iid != IID_IKavraUnknown) return KAVRAERR_NOINTERFACE;
    // Each successful query adds a reference, which the caller must release.
    AddRef();
    *object = static_cast<IKavra*>(this);
    return KAVRA_OK;
}

ULONG Device::AddRef() { return refs_.Add(); }

ULONG Device::Release() {
    ULONG left = refs_.Drop();
    if (left == 0) {
        // Buffers still referenced stay valid objects but lose their device.
        core_->card->Close(*core_);
        delete this;
    }
    return left;
}

HRESULT Device::CreateSoundBuffer(const KAVRABUFFERDESC* desc, IKavraBuffer** buffer, IKavraUnknown* outer) {
    if (buffer == nullptr) return Refuse(KAVRAERR_INVALIDPARAM, "CreateSoundBuffer", "no place for the buffer");
    *buffer = nullptr;
    if (outer != nullptr) return KAVRAERR_NOAGGREGATION;
    HRESULT hr = CheckBufferDesc(desc);
    if (hr < 0) return hr;
    if (desc->dwFlags & KAVRABCAPS_PRIMARYBUFFER) return PrimaryBuffer::Create(core_, desc->dwFlags, buffer);
    return SoundBuffer::Create(core_, *desc, buffer);
}

HRESULT Device::GetCaps(KAVRACAPS* caps) {
    if (caps == nullptr || caps->dwSize != sizeof(KAVRACAPS)) {
        return Refuse(KAVRAERR_INVALIDPARAM, "GetCaps", "no record or dwSize is not 96");
    }
    CardLock lock(*core_->card);
    *caps = core_->card->Caps();
    return KAVRA_OK;
}

HRESULT Device::DuplicateSoundBuffer(IKavraBuffer* original, IKavraBuffer** duplicate) {
    if (duplicate == nullptr || original == nullptr) {
        return Refuse(KAVRAERR_INVALIDPARAM, "DuplicateSoundBuffer", "null buffer pointer");
    }
    *duplicate = nullptr;
    // The primary check comes first, so a primary buffer gets INVALIDCALL instead of the "not a
    // buffer of this library" error below.
    if (dynamic_cast<PrimaryBuffer*>(original) != nullptr) {
        return Refuse(KAVRAERR_INVALIDCALL, "DuplicateSoundBuffer", "the primary buffer cannot be duplicated");
    }
    auto* source = dynamic_cast<SoundBuffer*>(original);
    if (source == nullptr) return Refuse(KAVRAERR_INVALIDPARAM, "DuplicateSoundBuffer", "not a buffer of this library");
    return source->Duplicate(core_, duplicate);
}

HRESULT Device::SetCooperativeLevel(HWND window, DWORD level) {
    if (level < KAVRASCL_NORMAL || level > KAVRASCL_WRITEPRIMARY) {
        return Refuse(KAVRAERR_INVALIDPARAM, "SetCooperativeLevel", "level is not 1 to 4");
    }
    CardLock lock(*core_->card);
    PrimaryCore& primary = core_->card->Primary();
    // Dropping below WRITEPRIMARY clears writePrimary only when this device is the primary's
    // current player. Another device's write access is left as it is.
    if (level != KAVRASCL_WRITEPRIMARY && primary.player == core_.get()) primary.writePrimary = false;
    core_->level = level;
    return KAVRA_OK;
}

}  // namespace kavra
