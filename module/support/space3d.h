#pragma once
// 3D vector helpers every 3D test uses, and the 3D listener of a device object.
#include "harness/contract.h"
#include "kavra/kavradefs.h"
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
