// 3D buffer tests (cases 42 to 46 and the manual cases 101 to 104). The automatic
// cases set a property of a playing 3D buffer, read it back and compare; the manual
// ones move the source or the listener along a path while the tone plays, tell the
// operator what should be heard and ask at the end whether it was.
#include "module/families/buffer3d.h"

#include <cstdio>
#include <memory>
#include <new>

#include "harness/brannock.h"
#include "harness/messagebox.h"
#include "harness/waveserver.h"
#include "module/host/shellwindow.h"
#include "module/support/banners.h"
#include "module/support/formats.h"
#include "module/support/random.h"
#include "module/support/testsupport.h"
#include "sys/clock.h"

namespace {

// Set-and-read-back rounds for each automatic cone worker; the loop ends early at the first
// failing call.
constexpr int kAutomaticRounds = 10;
constexpr const char* kBoxCaption = "User Verification Message Box";
constexpr const char* kQuestion = "Did everything happen as planned?";

// What the measuring service is handed: its own size first, the two rates last.
struct MeasureRecord {
    DWORD dwSize;
    DWORD rgdwUnused[21];
    DWORD dwRate;
    DWORD dwCaptureRate;
};
// dwSize sits at offset 0, then 21 unused words, then the rates at offsets 88 and 92, making 24
// DWORDs in all.
static_assert(sizeof(MeasureRecord) == 96);

// The step is 0.04 of the maximum distance, so step 25 lands exactly on the maximum.
constexpr int kMaxDistanceSteps = 25;  // steps from the listener out to the maximum distance
// One record per step over both legs: steps 0 to 24 go out to the maximum and steps 25 to 49 go
// beyond it.
constexpr int kMaxDistanceRecords = 2 * kMaxDistanceSteps;

// ---- The operator and the measuring service ----

CWaveServer* WaveServer() { return g_pShell != nullptr ? g_pShell->WaveServer() : nullptr; }

// Shows the text with only an OK button; with no shell or wave server nothing is shown and the
// test carries on.
void Inform(const char* text) {
    if (CWaveServer* server = WaveServer()) server->MessageBoxA(MainWindowHandle(), text, kBoxCaption, MB_OK);
}

// ORs the FAIL bit in, so flags already set are kept, and logs the banner.
void Fail(DWORD* pdwResult) {
    *pdwResult |= TPR_FAIL;
    LogFailBanner();
}

// The final question; nobody to ask counts as No.
void AskOperator(DWORD* pdwResult) {
    CWaveServer* server = WaveServer();
    // Any reply other than IDNO passes; the FAIL line is logged only for No or when there is no
    // server.
    if (server != nullptr && server->MessageBoxA(MainWindowHandle(), kQuestion, kBoxCaption, MB_YESNO) != IDNO) {
        return;
    }
    g_IShell->Log(4, "FAIL: Everything did NOT happen as planned");
    Fail(pdwResult);
}

// Start listening (showing `prompt`, if any), stop, measure into `record`. Stops at the
// first failing call. `namesMeasureFailure` false: a failed measurement logs only the
// FAIL line.
bool Measure(const char* prompt, MeasureRecord* record, bool namesMeasureFailure, DWORD* pdwResult) {
    CWaveServer* server = WaveServer();
    // A missing server and a failing start both log the start failure.
    if (server == nullptr || server->StartListening(0, 1000, prompt) < 0) {
        g_IShell->Log(0, "Failed to Start sound analyzer!");
        Fail(pdwResult);
        return false;
    }
    if (server->StopListening() < 0) {
        g_IShell->Log(0, "Failed to Stop sound analyzer!");
        Fail(pdwResult);
        return false;
    }
    *record = MeasureRecord{};
    record->dwSize = sizeof(MeasureRecord);
    record->dwRate = 22050;
    record->dwCaptureRate = 44100;
    // The record is handed over as the service's parameter type; the static_assert above fixes its
    // layout.
    if (server->MeasureSound(reinterpret_cast<_measureParamTag*>(record)) < 0) {
        if (namesMeasureFailure) g_IShell->Log(0, "Failed to Measure sound analyzer!");
        Fail(pdwResult);
        return false;
    }
    return true;
}

// For callers that don't keep the measurement: the record lives only for this call.
bool Measure(const char* prompt, bool namesMeasureFailure, DWORD* pdwResult) {
    MeasureRecord record;
    return Measure(prompt, &record, namesMeasureFailure, pdwResult);
}

// A set call of the manual routines: its failure is logged and marks FAIL.
bool Succeeded(HRESULT hr, DWORD* pdwResult) {
    if (KAVRA_SUCCEEDED(hr)) return true;
    Fail(pdwResult);
    return false;
}

bool PlaceBuffer(ItKavra3DBuffer* buffer, const TARNVECTOR& at, DWORD* pdwResult) {
    return Succeeded(buffer->SetPosition(at.x, at.y, at.z, KAVRA3D_IMMEDIATE), pdwResult);
}

bool PlaceListener(ItKavra3DListener* listener, const TARNVECTOR& at, DWORD* pdwResult) {
    return Succeeded(listener->SetPosition(at.x, at.y, at.z, KAVRA3D_IMMEDIATE), pdwResult);
}

// Axis 0 is x, 1 is y and any other value is z; the reference lets a caller change that component
// in place.
float& Axis(TARNVECTOR& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

constexpr char kAxisNames[] = {'X', 'Y', 'Z'};

// P + D*k from the listener at P along the unit direction D.
TARNVECTOR Along(const TARNVECTOR& p, const TARNVECTOR& d, float k) { return VectorAdd(p, VectorMultiply(d, k)); }

// Sweeps one axis of a move from -r to +0.9 r in tenths of r, 200 ms each; stops at a
// failed call.
template <class Move>
bool SweepAxis(float flRange, Move move) {
    bool ok = true;
    // Twenty moves, with i running from -10 to 9: with a range of 5 the offsets run -5, -4.5, ...,
    // 4.5. The pause follows every move, including a failed one.
    for (int i = -10; i < 10 && ok; ++i) {
        ok = move(static_cast<float>(i) * flRange * 0.1f);
        sys::Clock::Sleep(kStep3DMs);
    }
    return ok;
}

}  // namespace

// The scene lives in the inner block, so it is torn down before the result is judged.
DWORD Test_Buffer3DBufferCase(TESTSTRUCT3D test, BOOL allowFallback) {
    DWORD dwResult = TPR_PASS;
    HRESULT hr = S_OK;
    {
        Scene3D scene;
        hr = BuildScene3D(&scene, allowFallback, &dwResult);
        // Each step runs only if the one before succeeded: build, looping play, worker, stop.
        if (KAVRA_SUCCEEDED(hr)) hr = scene.buffer->Play(0, 0, KAVRABPLAY_LOOPING);
        if (KAVRA_SUCCEEDED(hr)) hr = test.pfnWorker(scene.buffer3D, scene.listener);
        if (KAVRA_SUCCEEDED(hr)) hr = scene.buffer->Stop();
    }
    // A failed HRESULT becomes FAIL only while the result is still PASS; a result that
    // BuildScene3D has already changed is returned as it is.
    if (dwResult == TPR_PASS && KAVRA_FAILED(hr)) {
        LogFailBanner();
        dwResult = TPR_FAIL;
    }
    return dwResult;
}

// ---- Automatic workers ----

void OrderConeAngles(DWORD a, DWORD b, DWORD* inside, DWORD* outside) {
    *inside = a;
    *outside = a + 1;
    // Equal draws give an outside angle one above the inside angle: a = b = 30 gives 30 and 31,
    // while a = 200, b = 50 gives 50 and 200.
    if (b > a) {
        *outside = b;
    } else if (b < a) {
        *inside = b;
        *outside = a;
    }
}

HRESULT BufferPosition(ItKavra3DBuffer* buffer, ItKavra3DListener* listener) {
    // A fresh random vector on each run; the listener is placed at the origin first, and that
    // call's result goes into WalkVector3D with the vector.
    const TARNVECTOR v = VectorGetRandom();
    const HRESULT hr = listener->SetPosition(0, 0, 0, KAVRA3D_IMMEDIATE);
    return WalkVector3D(buffer, &ItKavra3DBuffer::SetPosition, &ItKavra3DBuffer::GetPosition, v, hr);
}

HRESULT BufferVelocity(ItKavra3DBuffer* buffer, ItKavra3DListener* listener) {
    const HRESULT hr = LayOutScene3D(buffer, listener);
    const TARNVECTOR w = VectorGetRandom();
    return WalkVector3D(buffer, &ItKavra3DBuffer::SetVelocity, &ItKavra3DBuffer::GetVelocity, w, hr);
}

HRESULT BufferConeAngles(ItKavra3DBuffer* buffer, ItKavra3DListener* listener) {
    HRESULT hr = LayOutScene3D(buffer, listener);
    // Rounds stop at the first failing set, failing get or mismatch; each round, failed or not,
    // ends with the 3D step pause.
    for (int i = 0; i < kAutomaticRounds && KAVRA_SUCCEEDED(hr); ++i) {
        const DWORD a = GetRandomDWORD(360);
        const DWORD b = GetRandomDWORD(360);
        DWORD inside = 0;
        DWORD outside = 0;
        OrderConeAngles(a, b, &inside, &outside);
        hr = buffer->SetConeAngles(inside, outside, KAVRA3D_IMMEDIATE);
        if (KAVRA_SUCCEEDED(hr)) {
            DWORD readInside = 0;
            DWORD readOutside = 0;
            hr = buffer->GetConeAngles(&readInside, &readOutside);
            // A successful read that disagrees with what was set turns into E_FAIL.
            if (KAVRA_SUCCEEDED(hr) && (readInside != inside || readOutside != outside)) hr = E_FAIL;
        }
        sys::Clock::Sleep(kStep3DMs);
    }
    return hr;
}

HRESULT BufferConeOrientation(ItKavra3DBuffer* buffer, ItKavra3DListener* listener) {
    HRESULT hr = LayOutScene3D(buffer, listener);
    for (int i = 0; i < kAutomaticRounds && KAVRA_SUCCEEDED(hr); ++i) {
        TARNVECTOR set;
        // Integer draws converted to float; values up to 0xffff convert exactly.
        set.x = static_cast<float>(GetRandomDWORD(0xffff));
        set.y = static_cast<float>(GetRandomDWORD(0xffff));
        set.z = static_cast<float>(GetRandomDWORD(0xffff));
        hr = buffer->SetConeOrientation(set.x, set.y, set.z, KAVRA3D_IMMEDIATE);
        if (KAVRA_SUCCEEDED(hr)) {
            TARNVECTOR read{};
            hr = buffer->GetConeOrientation(&read);
            if (KAVRA_SUCCEEDED(hr) && !VectorIsEqual(set, read)) hr = E_FAIL;
        }
        sys::Clock::Sleep(kStep3DMs);
    }
    return hr;
}

HRESULT BufferConeOutsideVolume(ItKavra3DBuffer* buffer, ItKavra3DListener* listener) {
    HRESULT hr = LayOutScene3D(buffer, listener);
    for (int i = 0; i < kAutomaticRounds && KAVRA_SUCCEEDED(hr); ++i) {
        // A draw from GetRandomDWORD(10000) shifted down by 10000, so a draw of 2500 sets -7500.
        const LONG set = static_cast<LONG>(GetRandomDWORD(10000)) - 10000;
        hr = buffer->SetConeOutsideVolume(set, KAVRA3D_IMMEDIATE);
        if (KAVRA_SUCCEEDED(hr)) {
            LONG read = 0;
            hr = buffer->GetConeOutsideVolume(&read);
            if (KAVRA_SUCCEEDED(hr) && read != set) hr = E_FAIL;
        }
        sys::Clock::Sleep(kStep3DMs);
    }
    return hr;
}

// ---- Manual routines ----

DWORD MinimumDistanceManual(ItKavra3DBuffer* buffer, ItKavra3DListener* listener, float flMinDistance) {
    // The listener goes to a random point p and the buffer goes along a random unit direction d at
    // 0.5, 1, 2 and 4 times the minimum distance. A measurement follows each move, then one
    // question to the operator.
    DWORD dwResult = TPR_PASS;
    g_IShell->Log(4, "TEST CASE: Moving Buffer a distance of (MinDistance * 2^X) should cause volume to be divided by "
                     "(2^X)");
    g_IShell->Log(4, "fMinDistance passed is %19.9g", static_cast<double>(flMinDistance));
    const TARNVECTOR p = VectorGetRandom();
    const TARNVECTOR d = VectorNormalize(VectorGetRandom());
    // Returns at the first failing call, in which case the operator is not asked.
    if (!Succeeded(buffer->SetMinDistance(flMinDistance, KAVRA3D_IMMEDIATE), &dwResult)) return dwResult;
    if (!PlaceListener(listener, p, &dwResult)) return dwResult;

    struct Stage {
        float k;
        const char* prompt;
        const char* before;  // an information box before the move
    };
    // The first stage has no prompt; it only sets the starting point at half the minimum distance.
    const Stage stages[] = {
        {flMinDistance * 0.5f, nullptr, nullptr},
        {flMinDistance, "We'll now move the buffer from flMinDistance/2 to flMinDistance. No change should be heard.",
         nullptr},
        {flMinDistance + flMinDistance,
         "We'll now move the buffer from flMinDistance to flMinDistance * 2. Sound volume should be cut in half.",
         nullptr},
        {flMinDistance * 4.0f,
         "We'll now move the buffer from flMinDistance to flMinDistance * 4.Sound volume should be cut in half.",
         "We'll now move the buffer from flMinDistance to flMinDistance * 4. Sound volume should be cut in half."},
    };
    // Only the first measurement names a measuring failure in the log; later ones log just the
    // FAIL line.
    bool first = true;
    for (const Stage& stage : stages) {
        // The last stage shows its text in a box before the move as well as in the listening
        // prompt.
        if (stage.before != nullptr) Inform(stage.before);
        if (!PlaceBuffer(buffer, Along(p, d, stage.k), &dwResult)) return dwResult;
        if (!Measure(stage.prompt, first, &dwResult)) return dwResult;
        first = false;
    }
    AskOperator(&dwResult);
    return dwResult;
}

DWORD MaximumDistanceManual(ItKavra3DBuffer* buffer, ItKavra3DListener* listener, float flMaxDistance) {
    DWORD dwResult = TPR_PASS;
    // With a maximum of 10 the step is 0.4, so the first leg covers 0 to 9.6 and the second 10 to
    // 19.6.
    const float step = flMaxDistance * 0.04f;
    // A measurement taken before the maximum distance is set; if it fails, the method returns
    // before any move or question.
    bool ok = Measure(nullptr, true, &dwResult);
    g_IShell->Log(4, "TEST CASE: Moving Buffer beyond flMaxDistance should cause no change in volume");
    g_IShell->Log(4, "flMaxDistance passed is %19.9g", static_cast<double>(flMaxDistance));
    const TARNVECTOR p = VectorGetRandom();
    const TARNVECTOR d = VectorNormalize(VectorGetRandom());
    ok = ok && Succeeded(buffer->SetMaxDistance(flMaxDistance, KAVRA3D_IMMEDIATE), &dwResult);
    ok = ok && PlaceListener(listener, p, &dwResult);
    ok = ok && PlaceBuffer(buffer, p, &dwResult);
    ok = ok && Measure(nullptr, true, &dwResult);
    if (!ok) return dwResult;
    // Value-initialised with nothrow new, so a failed allocation gives null and a logged FAIL
    // instead of an exception.
    std::unique_ptr<MeasureRecord[]> records(new (std::nothrow) MeasureRecord[kMaxDistanceRecords]());
    if (!records) {
        g_IShell->Log(0, "Failed to allocate memory");
        Fail(&dwResult);
        return dwResult;
    }

    struct Leg {
        const char* text;
        int first;  // record and step of the leg's first move
    };
    const Leg legs[] = {
        {"We'll now move the buffer from 0 to flMaxDistance. Sound volume should decrease.", 0},
        {"We'll now move the buffer from flMaxDistance to flMaxDistance * 2. Sound volume should not change",
         kMaxDistanceSteps},
    };
    for (const Leg& leg : legs) {
        Inform(leg.text);
        g_IShell->Log(3, "\n%s", leg.text);
        // i indexes both the step and its record, so the second leg fills records 25 to 49. Once
        // ok is false, later moves are skipped, including the whole second leg, but that leg's
        // message is still shown.
        for (int i = leg.first; i < leg.first + kMaxDistanceSteps && ok; ++i) {
            ok = PlaceBuffer(buffer, Along(p, d, static_cast<float>(i) * step), &dwResult);
            // The pause comes between the move and the measurement, even after a failed move.
            sys::Clock::Sleep(kStep3DMs);
            if (ok) ok = Measure(nullptr, &records[i], true, &dwResult);
        }
    }
    // The question is asked even when a move or measurement has failed.
    AskOperator(&dwResult);
    return dwResult;
}

DWORD PositionManual(ItKavra3DBuffer* buffer, ItKavra3DListener* listener, float flRange) {
    DWORD dwResult = TPR_PASS;
    // The listener stays at random point p while the buffer is moved around p one axis at a time,
    // with the other two axes left at p's values.
    const TARNVECTOR p = VectorGetRandom();
    bool ok = PlaceListener(listener, p, &dwResult);
    for (int axis = 0; axis < 3; ++axis) {
        char text[256];
        std::snprintf(text, sizeof text, "We will move the 3DBuffer from -%19.9g to +%19.9g along the %c axis. Press a key",
                      static_cast<double>(flRange), static_cast<double>(flRange), kAxisNames[axis]);
        Inform(text);
        // After a failure each later axis still shows its message but is not swept, and the final
        // question is skipped.
        if (!ok) continue;
        // The lambda captures axis by reference, so it uses the current axis while SweepAxis runs.
        ok = SweepAxis(flRange, [&](float offset) {
            TARNVECTOR at = p;
            Axis(at, axis) += offset;
            return PlaceBuffer(buffer, at, &dwResult);
        });
    }
    if (ok) AskOperator(&dwResult);
    return dwResult;
}

DWORD VelocityManual(ItKavra3DBuffer* buffer, ItKavra3DListener* listener, float flRange) {
    DWORD dwResult = TPR_PASS;
    const TARNVECTOR p = VectorGetRandom();
    bool ok = PlaceListener(listener, p, &dwResult);
    // The buffer sits one unit along x from the listener; the listener's velocity is what gets
    // swept.
    ok = ok && PlaceBuffer(buffer, VectorAdd(p, TARNVECTOR{1, 0, 0}), &dwResult);
    for (int axis = 0; axis < 3; ++axis) {
        char text[256];
        std::snprintf(text, sizeof text, "We will change the velocity's %c value from -%19.9g to +%19.9g. Press a key",
                      kAxisNames[axis], static_cast<double>(flRange), static_cast<double>(flRange));
        Inform(text);
        if (!ok) continue;
        ok = SweepAxis(flRange, [&](float value) {
            // Each step zeroes the other two components, so only one velocity axis is non-zero at
            // a time.
            TARNVECTOR velocity = {0, 0, 0};
            Axis(velocity, axis) = value;
            return Succeeded(listener->SetVelocity(velocity.x, velocity.y, velocity.z, KAVRA3D_IMMEDIATE), &dwResult);
        });
    }
    if (ok) AskOperator(&dwResult);
    return dwResult;
}

// ---- Manual workers ----

namespace {

// Only the TPR_FAIL bit decides; other flags in the result don't make the worker fail.
HRESULT Verdict(DWORD dwResult) { return (dwResult & TPR_FAIL) ? E_FAIL : S_OK; }

}  // namespace

HRESULT BufferMinimumDistanceManual(ItKavra3DBuffer* buffer, ItKavra3DListener* listener) {
    DWORD dwResult = TPR_PASS;
    // Every distance is tried, whatever the one before found.
    for (float m : {0.01f, 1.0f, 1000.0f, 1000000.0f}) dwResult |= MinimumDistanceManual(buffer, listener, m);
    return Verdict(dwResult);
}

HRESULT BufferMaximumDistanceManual(ItKavra3DBuffer* buffer, ItKavra3DListener* listener) {
    DWORD dwResult = MaximumDistanceManual(buffer, listener, 10.0f);
    // The second maximum distance is tried only when the first did not fail.
    if (!(dwResult & TPR_FAIL)) dwResult |= MaximumDistanceManual(buffer, listener, 20.0f);
    return Verdict(dwResult);
}

HRESULT BufferPositionManual(ItKavra3DBuffer* buffer, ItKavra3DListener* listener) {
    return Verdict(PositionManual(buffer, listener, 5.0f));
}

HRESULT BufferVelocityManual(ItKavra3DBuffer* buffer, ItKavra3DListener* listener) {
    return Verdict(VelocityManual(buffer, listener, 100.0f));
}

// ---- Catalogue entry points ----

DWORD Test_BufferPosition() { return Test_Buffer3DBufferCase({BufferPosition, 1}, TRUE); }
DWORD Test_BufferVelocity() { return Test_Buffer3DBufferCase({BufferVelocity, 1}, TRUE); }
DWORD Test_BufferConeAngles() { return Test_Buffer3DBufferCase({BufferConeAngles, 1}, TRUE); }
DWORD Test_BufferConeOrientation() { return Test_Buffer3DBufferCase({BufferConeOrientation, 1}, TRUE); }
DWORD Test_BufferConeOutsideVolume() { return Test_Buffer3DBufferCase({BufferConeOutsideVolume, 1}, TRUE); }
// Manual workers pass 0 as the second field where the automatic ones pass 1; all of them pass TRUE
// for the fallback.
DWORD Test_BufferMinimumDistanceManual() { return Test_Buffer3DBufferCase({BufferMinimumDistanceManual, 0}, TRUE); }
DWORD Test_BufferMaximumDistanceManual() { return Test_Buffer3DBufferCase({BufferMaximumDistanceManual, 0}, TRUE); }
DWORD Test_BufferPositionManual() { return Test_Buffer3DBufferCase({BufferPositionManual, 0}, TRUE); }
DWORD Test_BufferVelocityManual() { return Test_Buffer3DBufferCase({BufferVelocityManual, 0}, TRUE); }
