/*
 * Wraps the 3D listener and 3D buffer objects so that every call is forwarded to the wrapped
 * object through the shared Call helper, which logs the call with its arguments first and its
 * status after. Getters log the values they read at the details class, and only when the status is
 * a success, so output that a failed call left unset is never read. Setters format their arguments
 * and the apply mode into the argument text and pass them on unchanged. No state is kept here
 * apart from what the wrapper base holds.
 */
#include "tkavra/objects.h"

namespace tkavra {
namespace {

// Any value other than KAVRA3D_DEFERRED logs as "immediate", including unknown flags. The label
// only affects the log, because the wrapped call always receives the original apply value.
const char* Apply(DWORD apply) { return apply == KAVRA3D_DEFERRED ? "deferred" : "immediate"; }

}  // namespace

// ---- Listener ----

HRESULT TListener::QueryInterface(REFIID iid, void** object) {
    // The requested identifier is logged as text, and QueryWrapped does the lookup on the wrapped
    // object.
    return Call("QueryInterface", GuidText(&iid), [&] { return QueryWrapped(inner_, iid, object); });
}

HRESULT TListener::GetAllParameters(KAVRA3DLISTENER* p) {
    return Call("GetAllParameters", "", [&] {
        HRESULT hr = inner_->GetAllParameters(p);
        // HRESULT success codes are non-negative. On failure the record may hold nothing
        // meaningful, so it is left unread.
        if (hr >= 0) {
            // %.9g prints nine significant digits, which is enough to round-trip any float. For
            // example, 0.1f logs as 0.100000001, so the log shows the exact stored value.
            Log(MessageClass::Details, "  position %s velocity %s front %s top %s distance %.9g rolloff %.9g doppler %.9g",
                Vector(p->vPosition).c_str(), Vector(p->vVelocity).c_str(), Vector(p->vOrientFront).c_str(),
                Vector(p->vOrientTop).c_str(), p->flDistanceFactor, p->flRolloffFactor, p->flDopplerFactor);
        }
        return hr;
    });
}

HRESULT TListener::GetDistanceFactor(float* factor) {
    return Call("GetDistanceFactor", "", [&] {
        HRESULT hr = inner_->GetDistanceFactor(factor);
        // The detail line is indented by two spaces so that it reads as belonging to the call line
        // that Call logged just before it.
        if (hr >= 0) Log(MessageClass::Details, "  %.9g", *factor);
        return hr;
    });
}

HRESULT TListener::GetDopplerFactor(float* factor) {
    return Call("GetDopplerFactor", "", [&] {
        HRESULT hr = inner_->GetDopplerFactor(factor);
        if (hr >= 0) Log(MessageClass::Details, "  %.9g", *factor);
        return hr;
    });
}

HRESULT TListener::GetOrientation(TARNVECTOR* front, TARNVECTOR* top) {
    return Call("GetOrientation", "", [&] {
        HRESULT hr = inner_->GetOrientation(front, top);
        // Front is logged before top, in the same order as the output parameters.
        if (hr >= 0) Log(MessageClass::Details, "  front %s top %s", Vector(*front).c_str(), Vector(*top).c_str());
        return hr;
    });
}

HRESULT TListener::GetPosition(TARNVECTOR* position) {
    return Call("GetPosition", "", [&] {
        HRESULT hr = inner_->GetPosition(position);
        if (hr >= 0) Log(MessageClass::Details, "  %s", Vector(*position).c_str());
        return hr;
    });
}

HRESULT TListener::GetRolloffFactor(float* factor) {
    return Call("GetRolloffFactor", "", [&] {
        HRESULT hr = inner_->GetRolloffFactor(factor);
        if (hr >= 0) Log(MessageClass::Details, "  %.9g", *factor);
        return hr;
    });
}

HRESULT TListener::GetVelocity(TARNVECTOR* velocity) {
    return Call("GetVelocity", "", [&] {
        HRESULT hr = inner_->GetVelocity(velocity);
        if (hr >= 0) Log(MessageClass::Details, "  %s", Vector(*velocity).c_str());
        return hr;
    });
}

HRESULT TListener::SetAllParameters(const KAVRA3DLISTENER* parameters, DWORD apply) {
    // Only the record's address is logged, not its fields. The terse-verbose line therefore shows
    // which record was passed but not the values it set.
    return Call("SetAllParameters", Format("%p, %s", static_cast<const void*>(parameters), Apply(apply)),
                [&] { return inner_->SetAllParameters(parameters, apply); });
}

HRESULT TListener::SetDistanceFactor(float factor, DWORD apply) {
    return Call("SetDistanceFactor", Format("%.9g, %s", factor, Apply(apply)),
                [&] { return inner_->SetDistanceFactor(factor, apply); });
}

HRESULT TListener::SetDopplerFactor(float factor, DWORD apply) {
    return Call("SetDopplerFactor", Format("%.9g, %s", factor, Apply(apply)),
                [&] { return inner_->SetDopplerFactor(factor, apply); });
}

HRESULT TListener::SetOrientation(float fx, float fy, float fz, float tx, float ty, float tz, DWORD apply) {
    // Front and top are grouped into two triples, with the apply mode last, matching the order of
    // the wrapped call's parameters.
    return Call("SetOrientation",
                Format("front (%.9g, %.9g, %.9g), top (%.9g, %.9g, %.9g), %s", fx, fy, fz, tx, ty, tz, Apply(apply)),
                [&] { return inner_->SetOrientation(fx, fy, fz, tx, ty, tz, apply); });
}

HRESULT TListener::SetPosition(float x, float y, float z, DWORD apply) {
    return Call("SetPosition", Format("%.9g, %.9g, %.9g, %s", x, y, z, Apply(apply)),
                [&] { return inner_->SetPosition(x, y, z, apply); });
}

HRESULT TListener::SetRolloffFactor(float factor, DWORD apply) {
    return Call("SetRolloffFactor", Format("%.9g, %s", factor, Apply(apply)),
                [&] { return inner_->SetRolloffFactor(factor, apply); });
}

HRESULT TListener::SetVelocity(float x, float y, float z, DWORD apply) {
    return Call("SetVelocity", Format("%.9g, %.9g, %.9g, %s", x, y, z, Apply(apply)),
                [&] { return inner_->SetVelocity(x, y, z, apply); });
}

HRESULT TListener::CommitDeferredSettings() {
    // Takes no arguments, so Call logs an empty argument list. Setters logged as "deferred" are
    // the ones this call relates to.
    return Call("CommitDeferredSettings", "", [&] { return inner_->CommitDeferredSettings(); });
}

// ---- 3D buffer ----

HRESULT T3DBuffer::QueryInterface(REFIID iid, void** object) {
    // Same path as the listener: the identifier is logged, and the lookup is done by QueryWrapped
    // on the wrapped buffer.
    return Call("QueryInterface", GuidText(&iid), [&] { return QueryWrapped(inner_, iid, object); });
}

HRESULT T3DBuffer::GetAllParameters(KAVRA3DBUFFER* p) {
    return Call("GetAllParameters", "", [&] {
        HRESULT hr = inner_->GetAllParameters(p);
        if (hr >= 0) {
            // The cone angles print as "inside..outside" and the distances as "min..max". The
            // outside volume is a signed LONG, so it uses %d, while the unsigned angles and mode
            // use %u.
            Log(MessageClass::Details,
                "  position %s velocity %s cone %u..%u towards %s outside %d distance %.9g..%.9g mode %u",
                Vector(p->vPosition).c_str(), Vector(p->vVelocity).c_str(), p->dwInsideConeAngle,
                p->dwOutsideConeAngle, Vector(p->vConeOrientation).c_str(), p->lConeOutsideVolume, p->flMinDistance,
                p->flMaxDistance, p->dwMode);
        }
        return hr;
    });
}

HRESULT T3DBuffer::GetConeAngles(DWORD* inside, DWORD* outside) {
    return Call("GetConeAngles", "", [&] {
        HRESULT hr = inner_->GetConeAngles(inside, outside);
        // Each output pointer is checked before it is read, and a null one logs -1. For example, a
        // null inside and an outside of 90 log "inside -1 outside 90". Both pointers still go to
        // the wrapped call as given.
        if (hr >= 0) Log(MessageClass::Details, "  inside %ld outside %ld", inside ? long(*inside) : -1L, outside ? long(*outside) : -1L);
        return hr;
    });
}

HRESULT T3DBuffer::GetConeOrientation(TARNVECTOR* orientation) {
    return Call("GetConeOrientation", "", [&] {
        HRESULT hr = inner_->GetConeOrientation(orientation);
        if (hr >= 0) Log(MessageClass::Details, "  %s", Vector(*orientation).c_str());
        return hr;
    });
}

HRESULT T3DBuffer::GetConeOutsideVolume(LONG* volume) {
    return Call("GetConeOutsideVolume", "", [&] {
        HRESULT hr = inner_->GetConeOutsideVolume(volume);
        // The volume is signed, so negative values log with their minus sign.
        if (hr >= 0) Log(MessageClass::Details, "  %d", *volume);
        return hr;
    });
}

HRESULT T3DBuffer::GetMaxDistance(float* distance) {
    return Call("GetMaxDistance", "", [&] {
        HRESULT hr = inner_->GetMaxDistance(distance);
        if (hr >= 0) Log(MessageClass::Details, "  %.9g", *distance);
        return hr;
    });
}

HRESULT T3DBuffer::GetMinDistance(float* distance) {
    return Call("GetMinDistance", "", [&] {
        HRESULT hr = inner_->GetMinDistance(distance);
        if (hr >= 0) Log(MessageClass::Details, "  %.9g", *distance);
        return hr;
    });
}

HRESULT T3DBuffer::GetMode(DWORD* mode) {
    return Call("GetMode", "", [&] {
        HRESULT hr = inner_->GetMode(mode);
        // The mode is logged as its raw number, with no name lookup.
        if (hr >= 0) Log(MessageClass::Details, "  %u", *mode);
        return hr;
    });
}

HRESULT T3DBuffer::GetPosition(TARNVECTOR* position) {
    return Call("GetPosition", "", [&] {
        HRESULT hr = inner_->GetPosition(position);
        if (hr >= 0) Log(MessageClass::Details, "  %s", Vector(*position).c_str());
        return hr;
    });
}

HRESULT T3DBuffer::GetVelocity(TARNVECTOR* velocity) {
    return Call("GetVelocity", "", [&] {
        HRESULT hr = inner_->GetVelocity(velocity);
        if (hr >= 0) Log(MessageClass::Details, "  %s", Vector(*velocity).c_str());
        return hr;
    });
}

HRESULT T3DBuffer::SetAllParameters(const KAVRA3DBUFFER* parameters, DWORD apply) {
    // As with the listener, only the address of the parameter record appears in the log line.
    return Call("SetAllParameters", Format("%p, %s", static_cast<const void*>(parameters), Apply(apply)),
                [&] { return inner_->SetAllParameters(parameters, apply); });
}

HRESULT T3DBuffer::SetConeAngles(DWORD inside, DWORD outside, DWORD apply) {
    // Both angles are unsigned and print with %u, ahead of the apply label.
    return Call("SetConeAngles", Format("%u, %u, %s", inside, outside, Apply(apply)),
                [&] { return inner_->SetConeAngles(inside, outside, apply); });
}

HRESULT T3DBuffer::SetConeOrientation(float x, float y, float z, DWORD apply) {
    return Call("SetConeOrientation", Format("%.9g, %.9g, %.9g, %s", x, y, z, Apply(apply)),
                [&] { return inner_->SetConeOrientation(x, y, z, apply); });
}

HRESULT T3DBuffer::SetConeOutsideVolume(LONG volume, DWORD apply) {
    // A signed volume, for example -600, logs as "-600, immediate" when apply is not deferred.
    return Call("SetConeOutsideVolume", Format("%d, %s", volume, Apply(apply)),
                [&] { return inner_->SetConeOutsideVolume(volume, apply); });
}

HRESULT T3DBuffer::SetMaxDistance(float distance, DWORD apply) {
    return Call("SetMaxDistance", Format("%.9g, %s", distance, Apply(apply)),
                [&] { return inner_->SetMaxDistance(distance, apply); });
}

HRESULT T3DBuffer::SetMinDistance(float distance, DWORD apply) {
    // Distances use %.9g, like every other float argument, so the logged value matches the float
    // that is passed on.
    return Call("SetMinDistance", Format("%.9g, %s", distance, Apply(apply)),
                [&] { return inner_->SetMinDistance(distance, apply); });
}

HRESULT T3DBuffer::SetMode(DWORD mode, DWORD apply) {
    // The mode is logged as a plain number beside the apply label and then forwarded unchanged.
    return Call("SetMode", Format("%u, %s", mode, Apply(apply)), [&] { return inner_->SetMode(mode, apply); });
}

HRESULT T3DBuffer::SetPosition(float x, float y, float z, DWORD apply) {
    return Call("SetPosition", Format("%.9g, %.9g, %.9g, %s", x, y, z, Apply(apply)),
                [&] { return inner_->SetPosition(x, y, z, apply); });
}

HRESULT T3DBuffer::SetVelocity(float x, float y, float z, DWORD apply) {
    // A velocity uses the same "x, y, z, apply" layout as a position, so lines from the two
    // setters line up in the log.
    return Call("SetVelocity", Format("%.9g, %.9g, %.9g, %s", x, y, z, Apply(apply)),
                [&] { return inner_->SetVelocity(x, y, z, apply); });
}

}  // namespace tkavra
