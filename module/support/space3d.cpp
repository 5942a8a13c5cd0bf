// 3D vector helpers and the listener of a device object.
#include "module/support/space3d.h"

#include <cmath>
#include <cstring>

#include "module/host/devices.h"
#include "module/host/shellwindow.h"
#include "module/support/banners.h"
#include "module/support/formats.h"
#include "module/support/formatsearch.h"
#include "module/support/probes.h"
#include "module/support/random.h"
#include "module/support/testsupport.h"
#include "module/support/wrappersetup.h"

namespace {

constexpr float kDirectionTolerance = 1.1920929e-07f;  // 2^-23, single-precision epsilon
constexpr float kSourceOffset = 5;  // the source sits this far from the listener along -x

// Exact comparison: only a vector with all three components zero counts as having no direction.
bool IsZero(const TARNVECTOR& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

// Not "diff > tolerance": a NaN component must not pass as equal.
bool Within(float a, float b) { return std::fabs(a - b) <= kDirectionTolerance; }

}  // namespace

TARNVECTOR VectorNormalize(TARNVECTOR v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A zero vector is returned unchanged instead of being divided by zero.
    if (length == 0.0f) return v;
    return TARNVECTOR{v.x / length, v.y / length, v.z / length};
}

TARNVECTOR VectorMultiply(TARNVECTOR v, float s) { return TARNVECTOR{v.x * s, v.y * s, v.z * s}; }

TARNVECTOR VectorAdd(TARNVECTOR a, TARNVECTOR b) { return TARNVECTOR{a.x + b.x, a.y + b.y, a.z + b.z}; }

TARNVECTOR VectorGetRandom() {
    TARNVECTOR v;
    // Each component is an integer in 0..65534, so random positions always lie in the non-negative
    // octant; the three draws advance the module seed.
    v.x = static_cast<float>(GetRandomDWORD(0xffff));
    v.y = static_cast<float>(GetRandomDWORD(0xffff));
    v.z = static_cast<float>(GetRandomDWORD(0xffff));
    return v;
}

HRESULT LayOutScene3D(ItKavra3DBuffer* buffer, ItKavra3DListener* listener) {
    const TARNVECTOR v = VectorGetRandom();
    // The listener goes first, and the buffer is positioned only if that succeeds; both changes
    // apply immediately rather than deferred.
    HRESULT hr = listener->SetPosition(v.x + kSourceOffset, v.y, v.z, KAVRA3D_IMMEDIATE);
    if (KAVRA_SUCCEEDED(hr)) hr = buffer->SetPosition(v.x, v.y, v.z, KAVRA3D_IMMEDIATE);
    return hr;
}

// Compares direction only, through normalised vectors: (1,0,0) and (3,0,0) are equal, while
// (1,0,0) and (-1,0,0) are not. Two zero vectors pass as equal, since both normalise to zero.
// Returns 1 or 0.
int VectorIsEqual(TARNVECTOR a, TARNVECTOR b) {
    const bool zeroA = IsZero(a);
    const bool zeroB = IsZero(b);
    if (zeroA != zeroB) {
        g_IShell->Log(4, "One of the two vectors has length zero and no direction");
        g_IShell->Log(4, "The two vectors are NOT equal in direction");
        return 0;
    }
    const TARNVECTOR na = VectorNormalize(a);
    const TARNVECTOR nb = VectorNormalize(b);
    if (!Within(na.x, nb.x) || !Within(na.y, nb.y) || !Within(na.z, nb.z)) {
        g_IShell->Log(4, "The two vectors are NOT equal in direction");
        return 0;
    }
    g_IShell->Log(4, "The two vectors are equal in direction");
    return 1;
}

HRESULT CreateTKavra3DListener(ItKavra* sound, ItKavraBuffer** primary, ItKavra3DListener** listener) {
    if (sound == nullptr) return E_FAIL;
    KAVRABUFFERDESC desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = KAVRABUFFERDESC_SIZE;
    // The primary buffer takes no size or format, and the 3D control flag is what lets it hand out
    // the listener interface.
    desc.dwFlags = KAVRABCAPS_PRIMARYBUFFER | KAVRABCAPS_CTRL3D;
    HRESULT hr = sound->CreateSoundBuffer(&desc, primary, nullptr);
    if (KAVRA_FAILED(hr)) return hr;
    // After a failed query *primary is already set, so the caller must still release it.
    hr = (*primary)->QueryInterface(IID_ItKavra3DListener, reinterpret_cast<void**>(listener));
    Log_HR(4, "IKavraBuffer::QueryInterface (IID_IKavra3DListener)", hr);
    return hr;
}

// Each interface is released before the object it came from, and the device last; members a failed
// build left null are skipped.
Scene3D::~Scene3D() {
    if (listener != nullptr) listener->Release();
    if (primary != nullptr) primary->Release();
    if (buffer3D != nullptr) buffer3D->Release();
    if (buffer != nullptr) buffer->Release();
    if (sound != nullptr) sound->Release();
}

HRESULT BuildScene3D(Scene3D* scene, BOOL allowFallback, DWORD* result) {
    bool hw3d = true;
    // The scene's device takes the normal cooperative level on the main window.
    HRESULT hr = CreateTKavraObject(g_lpKavraGuid, &scene->sound, MainWindowHandle(), KAVRASCL_NORMAL);
    if (KAVRA_SUCCEEDED(hr)) {
        // FALSE asks about streaming buffers, the kind created below.
        hr = Is3DHWBufferSupported(scene->sound, FALSE);
        if (KAVRA_FAILED(hr)) {
            hw3d = false;
            // Without 3D hardware, fallback is tried only when allowed and only for a plain
            // absence (E_PENDING); the scene then needs a plain hardware buffer instead.
            if (hr == E_PENDING && allowFallback) hr = IsHWBufferSupported(scene->sound, FALSE);
            // A kind the device lacks marks the case pending rather than failed.
            if (hr == E_PENDING) {
                LogPendingBanner();
                *result = TPR_PENDING;
            }
        }
    }
    if (KAVRA_FAILED(hr)) return hr;
    if (!hw3d) g_IShell->Log(1, " testing fallback path for no virtualization algorithm ... ");

    hr = CreateTKavra3DListener(scene->sound, &scene->primary, &scene->listener);
    if (KAVRA_FAILED(hr)) return hr;
    tWAVEFORMATEX wfx{};
    // On the fallback path the format search creates its trial buffers without the 3D flag,
    // matching the buffer made below.
    hr = GetSupportedWaveFormat(&wfx, scene->sound, FALSE, TRUE, FALSE, hw3d ? TRUE : FALSE);
    if (KAVRA_FAILED(hr)) return hr;
    KAVRABUFFERDESC desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = KAVRABUFFERDESC_SIZE;
    desc.dwFlags = KAVRABCAPS_LOCHARDWARE | KAVRABCAPS_CTRL3D;
    // One second of audio in the first creatable format.
    desc.dwBufferBytes = wfx.nAvgBytesPerSec;
    desc.lpwfxFormat = &wfx;
    // Fallback buffers use the no-virtualization algorithm, others the default one.
    desc.guid3DAlgorithm = hw3d ? KAVRA3DALG_DEFAULT : KAVRA3DALG_NO_VIRTUALIZATION;
    hr = scene->sound->CreateSoundBuffer(&desc, &scene->buffer, nullptr);
    if (KAVRA_FAILED(hr)) return hr;
    // The 800 Hz tone is written before the 3D interface is queried; any early return leaves the
    // partly built scene to its destructor.
    hr = FillBufferWithSineWave(scene->buffer, 800.0);
    if (KAVRA_FAILED(hr)) return hr;
    hr = scene->buffer->QueryInterface(IID_ItKavra3DBuffer, reinterpret_cast<void**>(&scene->buffer3D));
    Log_HR(4, "IKavraBuffer::QueryInterface (IID_IKavra3DBuffer)", hr);
    return hr;
}
