// 3D listener tests (cases 38.1 to 38.5): each sets a listener property while a 3D
// tone plays, reads it back and compares; the orientation case offers invalid
// orientations the driver has to refuse.
#include "module/families/listener.h"

#include "module/support/banners.h"
#include "module/support/formats.h"
#include "module/support/random.h"
#include "module/support/space3d.h"
#include "module/support/testsupport.h"
#include "sys/clock.h"

namespace {

// A random whole factor 0 ... 9 set and read back ten times; exact comparison.
HRESULT FactorRoundTrip(ItKavra3DListener* listener, HRESULT hr,
                        HRESULT (ItKavra3DListener::*set)(float, DWORD),
                        HRESULT (ItKavra3DListener::*get)(float*)) {
    // The loop stops at the first failure. A failed `hr` coming in means no call at all: for
    // rolloff, a failed LayOutScene3D result is returned unchanged.
    for (int i = 0; i < 10 && KAVRA_SUCCEEDED(hr); ++i) {
        // Whole numbers like these are exact in a float, so the exact comparison below can only
        // fail on a value the driver changed.
        const float factor = static_cast<float>(GetRandomDWORD(10));
        hr = (listener->*set)(factor, KAVRA3D_IMMEDIATE);
        if (KAVRA_SUCCEEDED(hr)) {
            float read = 0;
            hr = (listener->*get)(&read);
            // A call that succeeded but read back another value still fails the round trip, as
            // E_FAIL.
            if (KAVRA_SUCCEEDED(hr) && read != factor) hr = E_FAIL;
        }
        // The pause comes after every try, including the one that failed.
        sys::Clock::Sleep(kStep3DMs);
    }
    return hr;
}

}  // namespace

DWORD Test_Listener3DListenerCase(Worker3D worker, BOOL allowFallback) {
    DWORD dwResult = TPR_PASS;
    Scene3D scene;
    HRESULT hr = BuildScene3D(&scene, allowFallback, &dwResult);
    if (KAVRA_FAILED(hr)) {
        // A scene that could not be built tested nothing: that is no PASS.
        if (dwResult == TPR_PASS) {
            LogFailBanner();
            dwResult = TPR_FAIL;
        }
        return dwResult;
    }
    hr = scene.buffer->Play(0, 0, KAVRABPLAY_LOOPING);
    // The worker runs only while the tone plays. Stop is called only when both Play and the worker
    // succeeded.
    if (KAVRA_SUCCEEDED(hr)) hr = worker(scene.buffer3D, scene.listener);
    if (KAVRA_SUCCEEDED(hr)) hr = scene.buffer->Stop();
    if (KAVRA_FAILED(hr)) {
        LogFailBanner();
        // OR keeps any bits BuildScene3D set alongside the failure.
        dwResult |= TPR_FAIL;
    }
    return dwResult;
}

HRESULT ListenerOrientation(ItKavra3DBuffer* buffer, ItKavra3DListener* listener) {
    HRESULT hr = LayOutScene3D(buffer, listener);
    if (KAVRA_FAILED(hr)) return hr;
    struct Pair {
        TARNVECTOR front, top;
    };
    // A front without length, a top without length, a top parallel to the front.
    const Pair invalid[] = {
        {{0, 0, 0}, {1, 0, 0}},
        {{1, 0, 0}, {0, 0, 0}},
        {{1, 0, 0}, {1, 0, 0}},
    };
    // Every invalid pair must be refused. The first one accepted ends the worker with
    // KAVRAERR_INVALIDPARAM, which the case turns into FAIL.
    for (const Pair& p : invalid) {
        hr = listener->SetOrientation(p.front.x, p.front.y, p.front.z, p.top.x, p.top.y, p.top.z, KAVRA3D_IMMEDIATE);
        if (KAVRA_SUCCEEDED(hr)) {
            g_IShell->Log(4, "FAIL: IKavra3DListener::SetOrientation was expected to FAIL");
            return KAVRAERR_INVALIDPARAM;
        }
        g_IShell->Log(4, "IKavra3DListener::SetOrientation FAILED as expected");
    }
    return S_OK;
}

HRESULT ListenerPosition(ItKavra3DBuffer* buffer, ItKavra3DListener* listener) {
    const TARNVECTOR v = VectorGetRandom();
    // The buffer is moved to the same random point the listener is then walked to. Its result goes
    // to WalkVector3D as the starting `hr`.
    const HRESULT hr = buffer->SetPosition(v.x, v.y, v.z, KAVRA3D_IMMEDIATE);
    return WalkVector3D(listener, &ItKavra3DListener::SetPosition, &ItKavra3DListener::GetPosition, v, hr);
}

HRESULT ListenerRolloffFactor(ItKavra3DBuffer* buffer, ItKavra3DListener* listener) {
    const HRESULT hr = LayOutScene3D(buffer, listener);
    return FactorRoundTrip(listener, hr, &ItKavra3DListener::SetRolloffFactor, &ItKavra3DListener::GetRolloffFactor);
}

HRESULT ListenerDopplerFactor(ItKavra3DBuffer*, ItKavra3DListener* listener) {
    // The Doppler factor needs no layout, so the round trips start from S_OK.
    return FactorRoundTrip(listener, S_OK, &ItKavra3DListener::SetDopplerFactor, &ItKavra3DListener::GetDopplerFactor);
}

HRESULT ListenerVelocity(ItKavra3DBuffer* buffer, ItKavra3DListener* listener) {
    const HRESULT hr = LayOutScene3D(buffer, listener);
    // The random vector is drawn even when the layout failed. That failure travels on in `hr`.
    const TARNVECTOR w = VectorGetRandom();
    return WalkVector3D(listener, &ItKavra3DListener::SetVelocity, &ItKavra3DListener::GetVelocity, w, hr);
}

// All five cases allow the fallback when the scene is built.
DWORD Test_ListenerOrientation() { return Test_Listener3DListenerCase(ListenerOrientation, TRUE); }
DWORD Test_ListenerPosition() { return Test_Listener3DListenerCase(ListenerPosition, TRUE); }
DWORD Test_ListenerRolloffFactor() { return Test_Listener3DListenerCase(ListenerRolloffFactor, TRUE); }
DWORD Test_ListenerDopplerFactor() { return Test_Listener3DListenerCase(ListenerDopplerFactor, TRUE); }
DWORD Test_ListenerVelocity() { return Test_Listener3DListenerCase(ListenerVelocity, TRUE); }
