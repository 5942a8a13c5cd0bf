#pragma once
// The device object: one application's view of a card.
#include <memory>

#include "kavra/core/refcount.h"
#include "kavra/core/state.h"
#include "kavra/kavra.h"

namespace kavra {

class Device final : public IKavra {
public:
    // Opens a session on the card (or joins the open one).
    static HRESULT Create(std::shared_ptr<Card> card, IKavra** out);

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT CreateSoundBuffer(const KAVRABUFFERDESC* desc, IKavraBuffer** buffer, IKavraUnknown* outer) override;
    HRESULT GetCaps(KAVRACAPS* caps) override;
    HRESULT DuplicateSoundBuffer(IKavraBuffer* original, IKavraBuffer** duplicate) override;
    HRESULT SetCooperativeLevel(HWND window, DWORD level) override;

    ~Device() = default;

private:
    explicit Device(std::shared_ptr<DeviceCore> core) : core_(std::move(core)) {}

    RefCount refs_;
    std::shared_ptr<DeviceCore> core_;
};

}  // namespace kavra
