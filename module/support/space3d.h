#pragma once
// 3D vector helpers every 3D test uses, and the 3D listener of a device object.
#include "harness/contract.h"
#include "kavra/kavradefs.h"
#include "module/support/formats.h"
#include "sys/clock.h"
#include "tkavra/tkavra.h"

// What a 3D case runs while its tone plays; negative means it failed.
using Worker3D = HRESULT (*)(ItKavra3DBuffer* buffer, ItKavra3DListener* listener);

// v divided by its length. The zero vector has no direction and comes back as it is,
// so no test divides by zero.
TARNVECTOR VectorNormalize(TARNVECTOR v);
// (x*s, y*s, z*s).
TARNVECTOR VectorMultiply(TARNVECTOR v, float s);
// The component-wise sum.
TARNVECTOR VectorAdd(TARNVECTOR a, TARNVECTOR b);
// Three whole numbers 0 ... 65534 drawn from g_dwSeed in the order x, y, z.
TARNVECTOR VectorGetRandom();
// 1 when a and b point the same way (each normalised component within 2^-23), else 0;
// the verdict is logged at level 4. Length is never compared. A zero vector points
// nowhere: it equals only another zero vector, and the reason is logged.
int VectorIsEqual(TARNVECTOR a, TARNVECTOR b);

// How long each value of an automatic 3D case is heard before the next.
inline constexpr DWORD kStep3DMs = 200;

// The listener at v + (5, 0, 0) and the source at v, for a random v: the source five
// units from the listener along -x.
HRESULT LayOutScene3D(ItKavra3DBuffer* buffer, ItKavra3DListener* listener);

// Twenty steps from `origin` - 10 to `origin` + 9 on every axis: each vector set through
// `set`, read back through `get` and compared by direction, then kStep3DMs heard. Walks
// only when `hr` succeeded; the first failure ends the walk after that step's pause.
template <class Object>
HRESULT WalkVector3D(Object* object, HRESULT (Object::*set)(float, float, float, DWORD),
                     HRESULT (Object::*get)(TARNVECTOR*), TARNVECTOR origin, HRESULT hr) {
    for (int i = -10; i < 10 && KAVRA_SUCCEEDED(hr); ++i) {
        const float d = static_cast<float>(i);
        const TARNVECTOR value = {origin.x + d, origin.y + d, origin.z + d};
        hr = (object->*set)(value.x, value.y, value.z, KAVRA3D_IMMEDIATE);
        if (KAVRA_SUCCEEDED(hr)) {
            TARNVECTOR read{};
            hr = (object->*get)(&read);
            if (KAVRA_SUCCEEDED(hr) && !VectorIsEqual(value, read)) hr = E_FAIL;
        }
        sys::Clock::Sleep(kStep3DMs);
    }
    return hr;
}

// The primary buffer of `sound` with the 3D control, and its listener. On failure the
// out-values already filled stay filled and the caller releases them.
HRESULT CreateTKavra3DListener(ItKavra* sound, ItKavraBuffer** primary, ItKavra3DListener** listener);

// The scene both 3D case drivers build: a device object, its primary buffer with the
// listener, and one second of an 800 Hz tone in a hardware 3D buffer. Whatever was
// created is released when the scene goes, in the order listener, primary buffer,
// 3D buffer, secondary buffer, device object.
struct Scene3D {
    ItKavra* sound = nullptr;
    ItKavraBuffer* primary = nullptr;
    ItKavra3DListener* listener = nullptr;
    ItKavraBuffer* buffer = nullptr;
    ItKavra3DBuffer* buffer3D = nullptr;

    Scene3D() = default;
    Scene3D(const Scene3D&) = delete;
    Scene3D& operator=(const Scene3D&) = delete;
    ~Scene3D();
};

// Builds the scene on the selected playback device. Without a free hardware 3D buffer
// it takes the no-virtualization algorithm on a plain hardware voice when
// `allowFallback` is set and one is free; without any hardware buffer it logs the
// PENDING banner and sets *result to TPR_PENDING. Returns the first failure (E_PENDING
// when the hardware is missing), S_OK when the scene stands.
HRESULT BuildScene3D(Scene3D* scene, BOOL allowFallback, DWORD* result);
