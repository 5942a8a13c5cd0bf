// The 3D source interface of a secondary buffer.
#include "kavra/core/buffer.h"

#include <algorithm>

namespace kavra {

// Takes the buffer lock, copies the stored source parameters, lets the card policy reshape the
// copy through SourceAsRead, and passes only that copy to the reader. The stored parameters are
// never changed by a read, but what a caller sees may differ from what was set. Failures come only
// from Locked; the reader itself always succeeds.
template <class Read>
HRESULT SoundBuffer::Get3D(const char* call, Read read) {
    return Locked(call, [&](Signals&) {
        SourceParams asRead = core_.params;
        card_->Policy().SourceAsRead(asRead);
        read(static_cast<const SourceParams&>(asRead));
        return KAVRA_OK;
    });
}

// Both the apply mode and the value are checked before the lock is taken, so a bad call is refused
// without touching shared state. A negative result from check means refusal. The store callback is
// the only place that knows which SourceParams field the value goes into.
template <class Value, class Check>
HRESULT SoundBuffer::Set3D(const char* call, DWORD apply, std::uint32_t field, const Value& value, Check check,
                           void (*store)(SourceParams&, const Value&)) {
    if (CheckApply(apply) < 0) return Refuse(KAVRAERR_INVALIDPARAM, call, "apply is neither immediate nor deferred");
    if (check(value) < 0) return Refuse(KAVRAERR_INVALIDPARAM, call, "invalid value");
    return Locked(call, [&](Signals&) {
        // A deferred value goes only into core_.pending, so Get3D keeps returning the old value
        // until the pending set is applied somewhere else.
        if (apply == KAVRA3D_DEFERRED) {
            store(core_.pending, value);
            // Bits are ORed in, so several deferred setters build up one mask; repeating a setter
            // overwrites its pending value and leaves the bit set.
            core_.pendingMask |= field;
        } else {
            store(core_.params, value);
            // Only the immediate path makes the card recompute the source from the new parameters.
            card_->Refresh(core_);
        }
        return KAVRA_OK;
    });
}

HRESULT SoundBuffer::GetAllParameters(KAVRA3DBUFFER* parameters) {
    // The size marker must equal the record's size; any other value is refused before the lock.
    if (parameters == nullptr || parameters->dwSize != sizeof(KAVRA3DBUFFER)) {
        return Refuse(KAVRAERR_INVALIDPARAM, "GetAllParameters", "no record or dwSize is not 64");
    }
    // The record is built from the policy-adjusted copy, not from the stored parameters directly.
    return Get3D("GetAllParameters", [&](const SourceParams& p) {
        *parameters = RecordOf(p);
    });
}

HRESULT SoundBuffer::GetConeAngles(DWORD* inside, DWORD* outside) {
    // Either output may be null and is then skipped; only a call with neither is refused.
    if (inside == nullptr && outside == nullptr) return Refuse(KAVRAERR_INVALIDPARAM, "GetConeAngles", "no output");
    return Get3D("GetConeAngles", [&](const SourceParams& p) {
        if (inside != nullptr) *inside = p.insideConeAngle;
        if (outside != nullptr) *outside = p.outsideConeAngle;
    });
}

HRESULT SoundBuffer::GetConeOrientation(TARNVECTOR* orientation) {
    if (orientation == nullptr) return Refuse(KAVRAERR_INVALIDPARAM, "GetConeOrientation", "no output");
    return Get3D("GetConeOrientation", [&](const SourceParams& p) {
        *orientation = p.coneOrientation;
    });
}

HRESULT SoundBuffer::GetConeOutsideVolume(LONG* volume) {
    if (volume == nullptr) return Refuse(KAVRAERR_INVALIDPARAM, "GetConeOutsideVolume", "no output");
    return Get3D("GetConeOutsideVolume", [&](const SourceParams& p) {
        *volume = p.coneOutsideVolume;
    });
}

HRESULT SoundBuffer::GetMaxDistance(float* distance) {
    if (distance == nullptr) return Refuse(KAVRAERR_INVALIDPARAM, "GetMaxDistance", "no output");
    return Get3D("GetMaxDistance", [&](const SourceParams& p) { *distance = p.maxDistance; });
}

HRESULT SoundBuffer::GetMinDistance(float* distance) {
    if (distance == nullptr) return Refuse(KAVRAERR_INVALIDPARAM, "GetMinDistance", "no output");
    return Get3D("GetMinDistance", [&](const SourceParams& p) { *distance = p.minDistance; });
}

HRESULT SoundBuffer::GetMode(DWORD* mode) {
    if (mode == nullptr) return Refuse(KAVRAERR_INVALIDPARAM, "GetMode", "no output");
    return Get3D("GetMode", [&](const SourceParams& p) { *mode = p.mode; });
}

HRESULT SoundBuffer::GetPosition(TARNVECTOR* position) {
    if (position == nullptr) return Refuse(KAVRAERR_INVALIDPARAM, "GetPosition", "no output");
    return Get3D("GetPosition", [&](const SourceParams& p) {
        *position = p.position;
    });
}

HRESULT SoundBuffer::GetVelocity(TARNVECTOR* velocity) {
    if (velocity == nullptr) return Refuse(KAVRAERR_INVALIDPARAM, "GetVelocity", "no output");
    return Get3D("GetVelocity", [&](const SourceParams& p) {
        *velocity = p.velocity;
    });
}

HRESULT SoundBuffer::SetAllParameters(const KAVRA3DBUFFER* parameters, DWORD apply) {
    if (parameters == nullptr || parameters->dwSize != sizeof(KAVRA3DBUFFER)) {
        return Refuse(KAVRAERR_INVALIDPARAM, "SetAllParameters", "no record or dwSize is not 64");
    }
    // The whole record is converted first, then checked as a unit by CheckSource and stored by
    // replacing every field at once under the kSourceAll mask.
    return Set3D<SourceParams>(
        "SetAllParameters", apply, kSourceAll, SourceFrom(*parameters), CheckSource,
        [](SourceParams& to, const SourceParams& v) { to = v; });
}

HRESULT SoundBuffer::SetConeAngles(DWORD inside, DWORD outside, DWORD apply) {
    // Bundling both angles into one value lets CheckConeAngles judge them together and lets one
    // mask bit cover both.
    struct Angles {
        DWORD inside, outside;
    };
    return Set3D<Angles>(
        "SetConeAngles", apply, kSourceConeAngles, Angles{inside, outside},
        [](const Angles& a) { return CheckConeAngles(a.inside, a.outside); },
        [](SourceParams& to, const Angles& a) {
            to.insideConeAngle = a.inside;
            to.outsideConeAngle = a.outside;
        });
}

HRESULT SoundBuffer::SetConeOrientation(float x, float y, float z, DWORD apply) {
    // Orientation uses its own checker, unlike position and velocity, which share CheckVector.
    return Set3D<TARNVECTOR>("SetConeOrientation", apply, kSourceConeOrientation, TARNVECTOR{x, y, z},
                             CheckConeOrientation,
                             [](SourceParams& to, const TARNVECTOR& v) { to.coneOrientation = v; });
}

HRESULT SoundBuffer::SetConeOutsideVolume(LONG volume, DWORD apply) {
    return Set3D<LONG>("SetConeOutsideVolume", apply, kSourceConeOutsideVolume, volume, CheckConeOutsideVolume,
                       [](SourceParams& to, const LONG& v) { to.coneOutsideVolume = v; });
}

HRESULT SoundBuffer::SetMaxDistance(float distance, DWORD apply) {
    // Each distance checker is given only its own value; the other distance plays no part in the
    // check.
    return Set3D<float>("SetMaxDistance", apply, kSourceMaxDistance, distance, CheckMaxDistance,
                        [](SourceParams& to, const float& v) { to.maxDistance = v; });
}

HRESULT SoundBuffer::SetMinDistance(float distance, DWORD apply) {
    return Set3D<float>("SetMinDistance", apply, kSourceMinDistance, distance, CheckMinDistance,
                        [](SourceParams& to, const float& v) { to.minDistance = v; });
}

HRESULT SoundBuffer::SetMode(DWORD mode, DWORD apply) {
    return Set3D<DWORD>("SetMode", apply, kSourceMode, mode, CheckMode,
                        [](SourceParams& to, const DWORD& v) { to.mode = v; });
}

HRESULT SoundBuffer::SetPosition(float x, float y, float z, DWORD apply) {
    return Set3D<TARNVECTOR>("SetPosition", apply, kSourcePosition, TARNVECTOR{x, y, z}, CheckVector,
                             [](SourceParams& to, const TARNVECTOR& v) { to.position = v; });
}

HRESULT SoundBuffer::SetVelocity(float x, float y, float z, DWORD apply) {
    return Set3D<TARNVECTOR>("SetVelocity", apply, kSourceVelocity, TARNVECTOR{x, y, z}, CheckVector,
                             [](SourceParams& to, const TARNVECTOR& v) { to.velocity = v; });
}

}  // namespace kavra
