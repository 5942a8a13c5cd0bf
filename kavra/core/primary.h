#pragma once
// A primary buffer object. All primary objects of a card share one primary
// buffer: its format, ring, cursor, volume and pan belong to the card.
#include <memory>

#include "kavra/core/card.h"
#include "kavra/core/refcount.h"
#include "kavra/kavra.h"

namespace kavra {

class PrimaryBuffer final : public IKavraBuffer {
public:
    static HRESULT Create(const std::shared_ptr<DeviceCore>& device, DWORD flags, IKavraBuffer** out);

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetCaps(KAVRABCAPS* caps) override;
    HRESULT GetCurrentPosition(DWORD* play, DWORD* write) override;
    HRESULT GetFormat(tWAVEFORMATEX* format, DWORD sizeAllocated, DWORD* sizeWritten) override;
    HRESULT GetVolume(LONG* volume) override;
    HRESULT GetPan(LONG* pan) override;
    HRESULT GetFrequency(DWORD* frequency) override;
    HRESULT GetStatus(DWORD* status) override;
    HRESULT Lock(DWORD offset, DWORD bytes, void** audio1, DWORD* bytes1, void** audio2, DWORD* bytes2,
                 DWORD flags) override;
    HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) override;
    HRESULT SetCurrentPosition(DWORD position) override;
    HRESULT SetFormat(const tWAVEFORMATEX* format) override;
    HRESULT SetVolume(LONG volume) override;
    HRESULT SetPan(LONG pan) override;
    HRESULT SetFrequency(DWORD frequency) override;
    HRESULT Stop() override;
    HRESULT Unlock(void* audio1, DWORD bytes1, void* audio2, DWORD bytes2) override;
    HRESULT Restore() override;

    ~PrimaryBuffer() = default;

private:
    PrimaryBuffer(std::shared_ptr<DeviceCore> device, DWORD flags)
        : device_(std::move(device)), card_(device_->card), flags_(flags) {}

    template <class Body>
    HRESULT Locked(const char* call, Body&& body);

    RefCount refs_;
    std::shared_ptr<DeviceCore> device_;
    std::shared_ptr<Card> card_;
    const DWORD flags_;
    bool lost_ = false;  // card lock held
    // Read-backs of volume and pan through this object, as the policy counts them; card lock held.
    std::uint32_t volumeReads_ = 0;
    std::uint32_t panReads_ = 0;
};

}  // namespace kavra
