/*
 * Implements a device's 3D listener, with every getter and setter going through Get and Set. Both
 * run under Guard and the card lock, and both refuse with UNINITIALIZED once the device core is no
 * longer open. Getters read a copy of the listener that the card policy's ListenerAsRead has
 * adjusted. Setters validate first, then either write the live listener and refresh each of the
 * device's buffers, or stage the fields in pendingListener and mark them in pendingMask.
 * CommitDeferredSettings puts the staged listener fields and every buffer's staged params into
 * effect.
 */
#include "kavra/core/listener.h"

#include "kavra/core/debug.h"
#include "kavra/core/guard.h"

namespace kavra {

// The listener holds a shared reference to the DeviceCore, so it can outlive the device object.
// Its calls then fail through the open check.
HRESULT Listener::Create(const std::shared_ptr<DeviceCore>& device, IKavra3DListener** out) {
    return Guard([&]() -> HRESULT {
        *out = new Listener(device);
        return KAVRA_OK;
    });
}

HRESULT Listener::QueryInterface(REFIID iid, void** object) {
    if (object == nullptr) return KAVRAERR_INVALIDPARAM;
    *object = nullptr;
    if (iid != IID_IKavra3DListener && iid != IID_IKavraUnknown) return KAVRAERR_NOINTERFACE;
    AddRef();
    *object = static_cast<IKavra3DListener*>(this);
    return KAVRA_OK;
}

ULONG Listener::AddRef() { return refs_.Add(); }

ULONG Listener::Release() {
    ULONG left = refs_.Drop();
    if (left == 0) delete this;
    return left;
}

template <class Read>
HRESULT Listener::Get(const char* call, Read read) {
    return Guard([&]() -> HRESULT {
        CardLock lock(*card_);
        if (!device_->open) return Refuse(KAVRAERR_UNINITIALIZED, call, "the device object is gone");
        // Reading from a copy lets the policy change what the caller sees without touching the
        // stored listener.
        ListenerParams asRead = device_->listener;
        card_->Policy().ListenerAsRead(asRead);
        read(static_cast<const ListenerParams&>(asRead));
        return KAVRA_OK;
    });
}

// values carries the new value in the fields named by field; check is its validation.
HRESULT Listener::Set(const char* call, DWORD apply, std::uint32_t field, const ListenerParams& values,
                      HRESULT check) {
    // A bad apply value is reported before a bad value, and neither check needs the lock or an
    // open device.
    if (CheckApply(apply) < 0) return Refuse(KAVRAERR_INVALIDPARAM, call, "apply is neither immediate nor deferred");
    if (check < 0) return Refuse(KAVRAERR_INVALIDPARAM, call, "invalid value");
    return Guard([&]() -> HRESULT {
        CardLock lock(*card_);
        if (!device_->open) return Refuse(KAVRAERR_UNINITIALIZED, call, "the device object is gone");
        if (apply == KAVRA3D_DEFERRED) {
            // Deferred writes accumulate: two deferred SetPosition calls leave only the second
            // position pending, under one mask bit.
            ApplyFields(device_->pendingListener, values, field);
            device_->pendingMask |= field;
        } else {
            ApplyFields(device_->listener, values, field);
            // After an immediate change, each buffer of this device is refreshed by the card
            // against the new listener.
            for (BufferCore* buffer : device_->buffers) card_->Refresh(*buffer);
        }
        return KAVRA_OK;
    });
}

HRESULT Listener::GetAllParameters(KAVRA3DLISTENER* parameters) {
    if (parameters == nullptr || parameters->dwSize != sizeof(KAVRA3DLISTENER)) {
        return Refuse(KAVRAERR_INVALIDPARAM, "GetAllParameters", "no record or dwSize is not 64");
    }
    // dwSize must equal sizeof(KAVRA3DLISTENER) exactly, so records of any other size are refused.
    return Get("GetAllParameters", [&](const ListenerParams& p) {
        *parameters = RecordOf(p);
    });
}

HRESULT Listener::GetDistanceFactor(float* factor) {
    if (factor == nullptr) return Refuse(KAVRAERR_INVALIDPARAM, "GetDistanceFactor", "no output");
    return Get("GetDistanceFactor", [&](const ListenerParams& p) { *factor = p.distanceFactor; });
}

HRESULT Listener::GetDopplerFactor(float* factor) {
    if (factor == nullptr) return Refuse(KAVRAERR_INVALIDPARAM, "GetDopplerFactor", "no output");
    return Get("GetDopplerFactor", [&](const ListenerParams& p) {
        *factor = p.dopplerFactor;
    });
}

HRESULT Listener::GetOrientation(TARNVECTOR* front, TARNVECTOR* top) {
    if (front == nullptr || top == nullptr) return Refuse(KAVRAERR_INVALIDPARAM, "GetOrientation", "no output");
    return Get("GetOrientation", [&](const ListenerParams& p) {
        *front = p.front;
        *top = p.top;
    });
}

HRESULT Listener::GetPosition(TARNVECTOR* position) {
    if (position == nullptr) return Refuse(KAVRAERR_INVALIDPARAM, "GetPosition", "no output");
    return Get("GetPosition", [&](const ListenerParams& p) {
        *position = p.position;
    });
}

HRESULT Listener::GetRolloffFactor(float* factor) {
    if (factor == nullptr) return Refuse(KAVRAERR_INVALIDPARAM, "GetRolloffFactor", "no output");
    return Get("GetRolloffFactor", [&](const ListenerParams& p) {
        *factor = p.rolloffFactor;
    });
}

HRESULT Listener::GetVelocity(TARNVECTOR* velocity) {
    if (velocity == nullptr) return Refuse(KAVRAERR_INVALIDPARAM, "GetVelocity", "no output");
    return Get("GetVelocity", [&](const ListenerParams& p) {
        *velocity = p.velocity;
    });
}

HRESULT Listener::SetAllParameters(const KAVRA3DLISTENER* parameters, DWORD apply) {
    if (parameters == nullptr || parameters->dwSize != sizeof(KAVRA3DLISTENER)) {
        return Refuse(KAVRAERR_INVALIDPARAM, "SetAllParameters", "no record or dwSize is not 64");
    }
    // The whole record is validated as one, so a single bad field refuses the call and nothing is
    // applied.
    ListenerParams values = ListenerFrom(*parameters);
    return Set("SetAllParameters", apply, kListenerAll, values, CheckListener(values));
}

// The other fields of values keep their defaults, but only the field named by the mask is copied,
// so those defaults never reach the listener.
HRESULT Listener::SetDistanceFactor(float factor, DWORD apply) {
    ListenerParams values;
    values.distanceFactor = factor;
    return Set("SetDistanceFactor", apply, kListenerDistanceFactor, values, CheckDistanceFactor(factor));
}

HRESULT Listener::SetDopplerFactor(float factor, DWORD apply) {
    ListenerParams values;
    values.dopplerFactor = factor;
    return Set("SetDopplerFactor", apply, kListenerDopplerFactor, values, CheckDopplerFactor(factor));
}

HRESULT Listener::SetOrientation(float frontX, float frontY, float frontZ, float topX, float topY, float topZ,
                                 DWORD apply) {
    ListenerParams values;
    values.front = {frontX, frontY, frontZ};
    values.top = {topX, topY, topZ};
    // Whether the orientation is validated depends on the card policy. When the policy does not
    // check it, the front and top vectors are stored as given.
    const HRESULT check =
        card_->Policy().ChecksOrientation() ? CheckOrientation(values.front, values.top) : KAVRA_OK;
    return Set("SetOrientation", apply, kListenerOrientation, values, check);
}

HRESULT Listener::SetPosition(float x, float y, float z, DWORD apply) {
    ListenerParams values;
    values.position = {x, y, z};
    return Set("SetPosition", apply, kListenerPosition, values, CheckVector(values.position));
}

HRESULT Listener::SetRolloffFactor(float factor, DWORD apply) {
    ListenerParams values;
    values.rolloffFactor = factor;
    return Set("SetRolloffFactor", apply, kListenerRolloffFactor, values, CheckRolloffFactor(factor));
}

HRESULT Listener::SetVelocity(float x, float y, float z, DWORD apply) {
    ListenerParams values;
    values.velocity = {x, y, z};
    return Set("SetVelocity", apply, kListenerVelocity, values, CheckVector(values.velocity));
}

HRESULT Listener::CommitDeferredSettings() {
    return Guard([&]() -> HRESULT {
        CardLock lock(*card_);
        if (!device_->open) return Refuse(KAVRAERR_UNINITIALIZED, "CommitDeferredSettings", "the device object is gone");
        // With an empty pendingMask, nothing is copied into the listener, and the loop below still
        // refreshes every buffer.
        ApplyFields(device_->listener, device_->pendingListener, device_->pendingMask);
        device_->pendingMask = 0;
        for (BufferCore* buffer : device_->buffers) {
            ApplyFields(buffer->params, buffer->pending, buffer->pendingMask);
            buffer->pendingMask = 0;
            // Every buffer is refreshed, even one with nothing pending, because the listener
            // itself may have just changed.
            card_->Refresh(*buffer);
        }
        return KAVRA_OK;
    });
}

}  // namespace kavra
