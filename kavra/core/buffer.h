/*
 * Declares the buffer object attached to a card. Each call checks its arguments, then runs its
 * body through Locked, which takes the card lock, refuses once the core has no device, and hands
 * the body the lock's signals. The 3D calls go through Set3D and Get3D, and core_ holds the state
 * the card reads.
 */
#pragma once
// A secondary buffer, with its 3D and notification interfaces on the same object
// (one reference count for all three).
#include <memory>

#include "kavra/core/card.h"
#include "kavra/core/debug.h"
#include "kavra/core/guard.h"
#include "kavra/core/refcount.h"
#include "kavra/core/state.h"
#include "kavra/kavra.h"

namespace kavra {

class SoundBuffer final : public IKavraBuffer, public IKavra3DBuffer, public IKavraNotify {
public:
    // The description has been checked.
    static HRESULT Create(const std::shared_ptr<DeviceCore>& device, const KAVRABUFFERDESC& desc, IKavraBuffer** out);
    // A new buffer of the device sharing this buffer's sample memory.
    HRESULT Duplicate(const std::shared_ptr<DeviceCore>& device, IKavraBuffer** out);

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // IKavraBuffer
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

    // IKavra3DBuffer
    HRESULT GetAllParameters(KAVRA3DBUFFER* parameters) override;
    HRESULT GetConeAngles(DWORD* inside, DWORD* outside) override;
    HRESULT GetConeOrientation(TARNVECTOR* orientation) override;
    HRESULT GetConeOutsideVolume(LONG* volume) override;
    HRESULT GetMaxDistance(float* distance) override;
    HRESULT GetMinDistance(float* distance) override;
    HRESULT GetMode(DWORD* mode) override;
    HRESULT GetPosition(TARNVECTOR* position) override;
    HRESULT GetVelocity(TARNVECTOR* velocity) override;
    HRESULT SetAllParameters(const KAVRA3DBUFFER* parameters, DWORD apply) override;
    HRESULT SetConeAngles(DWORD inside, DWORD outside, DWORD apply) override;
    HRESULT SetConeOrientation(float x, float y, float z, DWORD apply) override;
    HRESULT SetConeOutsideVolume(LONG volume, DWORD apply) override;
    HRESULT SetMaxDistance(float distance, DWORD apply) override;
    HRESULT SetMinDistance(float distance, DWORD apply) override;
    HRESULT SetMode(DWORD mode, DWORD apply) override;
    HRESULT SetPosition(float x, float y, float z, DWORD apply) override;
    HRESULT SetVelocity(float x, float y, float z, DWORD apply) override;

    // IKavraNotify
    HRESULT SetNotificationPositions(DWORD count, const KAVRABPOSITIONNOTIFY* positions) override;

    // Card lock held: the 3D source parameters committed for this buffer.
    const BufferCore& Core() const { return core_; }

    // The default destructor does not detach. Release detaches the core first, and a buffer
    // refused in Create or Duplicate is destroyed here unattached.
    ~SoundBuffer() = default;

private:
    // Private, so only Create and Duplicate build a buffer; each takes its card from the device
    // object it is given.
    SoundBuffer(std::shared_ptr<DeviceCore> device, std::shared_ptr<Card> card);

    // Runs body under the card lock when the buffer still has its device.
    template <class Body>
    HRESULT Locked(const char* call, Body&& body);
    // Set3D takes an apply mode, a field, a check for the value and a function that stores the
    // value into the source parameters.
    template <class Value, class Check>
    HRESULT Set3D(const char* call, DWORD apply, std::uint32_t field, const Value& value, Check check,
                  void (*store)(SourceParams&, const Value&));
    template <class Read>
    HRESULT Get3D(const char* call, Read read);

    // One count serves every interface; Release frees the object when the count reaches 0.
    RefCount refs_;
    std::shared_ptr<DeviceCore> device_;  // keeps the device state readable after the device is gone
    // The card whose lock guards core_; it is taken from the device object at construction.
    std::shared_ptr<Card> card_;
    // Read and written under the card lock, apart from the fields set at creation; its device is
    // null while the core is not attached.
    BufferCore core_;
};

// The device test runs under the lock and before the body, so a body never sees a detached core.
template <class Body>
HRESULT SoundBuffer::Locked(const char* call, Body&& body) {
    return Guard([&]() -> HRESULT {
        CardLock lock(*card_);
        if (core_.device == nullptr) return Refuse(KAVRAERR_UNINITIALIZED, call, "the device object is gone");
        return body(lock.signals());
    });
}

}  // namespace kavra
