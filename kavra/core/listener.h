/*
 * Declares the listener object: a reference-counted IKavra3DListener that shares the device's
 * DeviceCore and also holds the card directly. All reads and writes go through the private Get and
 * Set, which take the card lock and check that the core is still open. Deferred writes stay in the
 * core until CommitDeferredSettings applies them.
 */
#pragma once
// The 3D listener of a device object, reached through a 3D primary buffer.
#include <memory>

#include "kavra/core/card.h"
#include "kavra/core/refcount.h"
#include "kavra/kavra.h"

namespace kavra {

class Listener final : public IKavra3DListener {
public:
    static HRESULT Create(const std::shared_ptr<DeviceCore>& device, IKavra3DListener** out);

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetAllParameters(KAVRA3DLISTENER* parameters) override;
    HRESULT GetDistanceFactor(float* factor) override;
    HRESULT GetDopplerFactor(float* factor) override;
    HRESULT GetOrientation(TARNVECTOR* front, TARNVECTOR* top) override;
    HRESULT GetPosition(TARNVECTOR* position) override;
    HRESULT GetRolloffFactor(float* factor) override;
    HRESULT GetVelocity(TARNVECTOR* velocity) override;
    HRESULT SetAllParameters(const KAVRA3DLISTENER* parameters, DWORD apply) override;
    HRESULT SetDistanceFactor(float factor, DWORD apply) override;
    HRESULT SetDopplerFactor(float factor, DWORD apply) override;
    HRESULT SetOrientation(float frontX, float frontY, float frontZ, float topX, float topY, float topZ,
                           DWORD apply) override;
    HRESULT SetPosition(float x, float y, float z, DWORD apply) override;
    HRESULT SetRolloffFactor(float factor, DWORD apply) override;
    HRESULT SetVelocity(float x, float y, float z, DWORD apply) override;
    HRESULT CommitDeferredSettings() override;

    ~Listener() = default;

private:
    // card_ is initialised from device_->card. This works only because device_ is declared before
    // card_, and members are initialised in declaration order.
    explicit Listener(std::shared_ptr<DeviceCore> device) : device_(std::move(device)), card_(device_->card) {}

    // Get passes the read callback a policy-adjusted copy of the listener and returns the call's
    // status.
    template <class Read>
    HRESULT Get(const char* call, Read read);
    // check is the status of validating values, computed by the caller before any lock is taken.
    HRESULT Set(const char* call, DWORD apply, std::uint32_t field, const ListenerParams& values, HRESULT check);

    RefCount refs_;
    std::shared_ptr<DeviceCore> device_;
    std::shared_ptr<Card> card_;
};

}  // namespace kavra
