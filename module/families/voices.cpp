// Voice management tests (cases 50.1 to 50.6): every voice the device offers is
// filled with deferred buffers, then one more buffer starts with a terminate-by rule;
// the driver must take the voice of exactly the buffer the rule designates, within
// 100 ms, and leave the others playing.
#include "module/families/voices.h"

#include <memory>
#include <new>

#include "module/host/devices.h"
#include "module/host/shellwindow.h"
#include "module/support/banners.h"
#include "module/support/formats.h"
#include "module/support/probes.h"
#include "module/support/random.h"
#include "module/support/space3d.h"
#include "module/support/testsupport.h"
#include "module/support/wrappersetup.h"
#include "sys/clock.h"
#include "tkavra/tkavra.h"

namespace {

// The terminate-by rule under test. It chooses the intruder's play flag, how the victim is chosen
// and placed, and which status the victim must show afterwards.
enum class Rule { Time, Distance, Priority };

constexpr DWORD kSettleMs = 100;  // after each start, before the status is read
// In software mode the time victim is five seconds long instead of one, so its single, non-looping
// play is still under way when the intruder starts.
constexpr DWORD kTimeVictimSoftwareSeconds = 5;
// Below every fill priority, which is 40 plus GetRandomDWORD(50) and so at least 40, so the victim
// has the lowest priority of all playing buffers; the intruder's 70 outranks it.
constexpr DWORD kVictimPriority = 30;
constexpr DWORD kFillPriorityBase = 40;
constexpr DWORD kFillPriorityRange = 50;
constexpr DWORD kIntruderPriority = 70;
// With the listener at the origin, a fill buffer at (10, 10, 10) is about 17.3 units away, inside
// the 90-unit maximum distance. The victim at (100, 100, 100) is about 173 units away, and past 90
// on each axis alone.
constexpr float kNearPosition = 10.0f;
constexpr float kFarPosition = 100.0f;  // beyond the maximum distance on every axis
constexpr float kMaxDistance = 90.0f;

// Everything one case creates; released on every path, 3D interfaces before their
// buffers and the device object last.
struct VoiceScene {
    ItKavra* pKavra = nullptr;
    ItKavraBuffer* pPrimary = nullptr;
    ItKavra3DListener* pListener = nullptr;
    // Slots 0 to N-1 hold the fill buffers and slot N the intruder. The 3D array exists only for
    // the distance rule.
    std::unique_ptr<ItKavraBuffer*[]> rgBuffers;
    std::unique_ptr<ItKavra3DBuffer*[]> rg3DBuffers;
    // How many slots the destructor walks. It stays 0 until both arrays are allocated, so a
    // half-built scene releases only its device objects.
    DWORD dwEntries = 0;

    VoiceScene() = default;
    VoiceScene(const VoiceScene&) = delete;
    VoiceScene& operator=(const VoiceScene&) = delete;
    // Null slots are skipped, so a scene whose creation stopped midway releases only what was
    // made.
    ~VoiceScene() {
        for (DWORD i = 0; i < dwEntries; ++i) {
            if (rg3DBuffers != nullptr && rg3DBuffers[i] != nullptr) rg3DBuffers[i]->Release();
            if (rgBuffers != nullptr && rgBuffers[i] != nullptr) rgBuffers[i]->Release();
        }
        if (pListener != nullptr) pListener->Release();
        if (pPrimary != nullptr) pPrimary->Release();
        if (pKavra != nullptr) pKavra->Release();
    }
};

// The Play flag that forces the requested location; kVoiceLocationNone gives 0, leaving the choice
// to the driver.
DWORD LocationPlayFlag(DWORD dwLocation) {
    if (dwLocation == kVoiceLocationHardware) return KAVRABPLAY_LOCHARDWARE;
    if (dwLocation == kVoiceLocationSoftware) return KAVRABPLAY_LOCSOFTWARE;
    return 0;
}

// Whether a buffer's status shows it where the case asked for it. Left to the
// driver, it must be in hardware while the device has hardware voices.
bool InItsPlace(DWORD dwStatus, DWORD dwLocation, bool fHardware) {
    if (dwLocation == kVoiceLocationHardware) return (dwStatus & KAVRABSTATUS_LOCHARDWARE) != 0;
    if (dwLocation == kVoiceLocationSoftware) return (dwStatus & KAVRABSTATUS_LOCSOFTWARE) != 0;
    // With the location left to the driver, hardware mode rejects only a software bit and software
    // mode only a hardware bit, so a status with neither location bit passes in both.
    return fHardware ? !(dwStatus & KAVRABSTATUS_LOCSOFTWARE) : !(dwStatus & KAVRABSTATUS_LOCHARDWARE);
}

// A numbered buffer message for the distance engine, the plain one for the others.
void LogBufferMessage(Rule rule, DWORD i, const char* plain, const char* numbered) {
    // The distance messages number buffers from 1: buffer index 0 is reported as "The 1th buffer".
    if (rule == Rule::Distance) {
        g_IShell->Log(1, numbered, static_cast<int>(i + 1));
    } else {
        g_IShell->Log(1, "%s", plain);
    }
}

// What the rule demands of the victim once the intruder plays; false (after its
// message) when the driver got it wrong.
bool VictimAsRuleDemands(Rule rule, DWORD dwStatus, bool fHardware) {
    const bool fPlaying = (dwStatus & KAVRABSTATUS_PLAYING) != 0;
    const bool fTerminated = (dwStatus & KAVRABSTATUS_TERMINATED) != 0;
    // Time rule: in hardware, the victim must have stopped and carry the terminated bit. In
    // software it must not be terminated.
    if (rule == Rule::Time) {
        if (fHardware && fPlaying) {
            g_IShell->Log(1, "The terminated buffer is still playing");
            return false;
        }
        if (fHardware && !fTerminated) {
            g_IShell->Log(1, "The terminated buffer does not have the KAVRABSTATUS_TERMINATED flag set");
            return false;
        }
        // Whether the five-second one-shot still plays does not matter in software.
        if (!fHardware && fTerminated) {
            g_IShell->Log(1,
                          "The terminated buffer is terminated, but this is software, we should be able to create as "
                          "many buffers as we want");
            return false;
        }
        return true;
    }
    // Distance and priority: in hardware, the victim must be stopped and terminated. In software,
    // where no voice has to be taken, it must still be playing.
    if (fHardware && fPlaying) {
        g_IShell->Log(1, "The buffer to be terminated is still playing");
        return false;
    }
    if (!fHardware && !fPlaying) {
        g_IShell->Log(1, "%s",
                      rule == Rule::Priority ? "The buffer is not playing" : "The buffer to be terminated is not playing");
        return false;
    }
    if (fHardware && !fTerminated) {
        g_IShell->Log(1, "The terminated buffer does not have the KAVRABSTATUS_TERMINATED flag set");
        return false;
    }
    return true;
}

// The hardware checks. Sets *pfHardware (hardware mode) and *pf3D (3D voices for the
// distance rule); answers the verdict bits that end the case, 0 to go on.
DWORD CheckHardware(Rule rule, DWORD dwLocation, BOOL fStatic, ItKavra* pKavra, bool* pfHardware, bool* pf3D) {
    *pfHardware = dwLocation != kVoiceLocationSoftware;
    *pf3D = rule == Rule::Distance;
    // hr stays S_OK when the software location skips every check, so that case goes on in software
    // mode.
    HRESULT hr = S_OK;
    if (rule == Rule::Distance) {
        // Distance asks the case's own device object for 3D hardware buffers. E_PENDING (none) is
        // not a failure here but a reason to fall back.
        hr = Is3DHWBufferSupported(pKavra, fStatic);
        if (KAVRA_FAILED(hr) && hr != E_PENDING) {
            Log_HR(1, "Is3DHWBufferSupported", hr);
            return kVerdictFailed;
        }
        if (hr == E_PENDING) {
            // Hardware without 3D voices still mixes 3D buffers without virtualization.
            *pf3D = false;
            // The fallback's answer decides the rest: E_PENDING again means no hardware buffers at
            // all.
            hr = IsHWBufferSupported(pKavra, fStatic);
            if (KAVRA_FAILED(hr) && hr != E_PENDING) {
                Log_HR(1, "IsHWBufferSupported", hr);
                return kVerdictFailed;
            }
        }
    } else if (dwLocation != kVoiceLocationSoftware) {
        // The non-distance rules pass no device object; this check opens its own.
        hr = IsHWBufferSupportedCreateKavra(fStatic);
        if (KAVRA_FAILED(hr) && hr != E_PENDING) {
            Log_HR(1, "IsHWBufferSupportedCreateKavra", hr);
            return kVerdictFailed;
        }
    }
    // Any failure other than E_PENDING has already returned kVerdictFailed, so any other result
    // goes on with the modes as set.
    if (hr != E_PENDING) return 0;
    // Hardware is demanded but not available, so the case is pending, not failed.
    if (dwLocation == kVoiceLocationHardware) {
        g_IShell->Log(4, "PENDING: Sound card does not support HARDWARE buffers");
        LogPendingBanner();
        return kVerdictPending;
    }
    *pfHardware = false;
    return 0;
}

// Creates buffer j (and, for distance, its 3D interface placed and bounded, deferred).
bool CreateVoiceBuffer(Rule rule, VoiceScene* scene, DWORD j, const KAVRABUFFERDESC& desc, bool fVictim) {
    // Each buffer is held in its own slot and released by the scene's destructor.
    HRESULT hr = scene->pKavra->CreateSoundBuffer(&desc, &scene->rgBuffers[j], nullptr);
    if (KAVRA_FAILED(hr)) {
        Log_HR(1, "IKavra::CreateSoundBuffer", hr);
        return false;
    }
    if (rule != Rule::Distance) return true;
    // Only the distance rule needs the 3D interface, stored in the matching slot of the 3D array.
    hr = scene->rgBuffers[j]->QueryInterface(IID_ItKavra3DBuffer, reinterpret_cast<void**>(&scene->rg3DBuffers[j]));
    if (KAVRA_FAILED(hr)) {
        Log_HR(1, "IKavraBuffer::QueryInterface (IID_IKavra3DBuffer)", hr);
        return false;
    }
    // The victim is placed far and every other buffer near. Both settings are deferred and take
    // effect when RunScene commits them through the listener, before any buffer plays.
    const float fPosition = fVictim ? kFarPosition : kNearPosition;
    hr = scene->rg3DBuffers[j]->SetPosition(fPosition, fPosition, fPosition, KAVRA3D_DEFERRED);
    if (KAVRA_FAILED(hr)) {
        Log_HR(1, "IKavra3DBuffer::SetPosition", hr);
        return false;
    }
    // With the mute-at-maximum-distance flag the descriptions carry, only the far victim lies
    // beyond these 90 units.
    hr = scene->rg3DBuffers[j]->SetMaxDistance(kMaxDistance, KAVRA3D_DEFERRED);
    if (KAVRA_FAILED(hr)) {
        Log_HR(1, "IKavra3DBuffer::SetMaxDistance", hr);
        return false;
    }
    return true;
}

// The verdict bits of one run; everything it created is gone when it returns.
DWORD RunScene(Rule rule, DWORD dwLocation, BOOL fStatic) {
    // The scene's destructor releases everything the run creates, whichever verdict it returns.
    VoiceScene scene;
    DWORD dwResult = 0;
    bool fHardware = true;
    bool f3D = false;
    HRESULT hr = S_OK;
    const DWORD dwStaticFlag = fStatic ? KAVRABCAPS_STATIC : 0;
    // The distance case runs at the normal cooperative level, the others at priority level.
    const DWORD dwLevel = rule == Rule::Distance ? KAVRASCL_NORMAL : KAVRASCL_PRIORITY;

    // The distance checks ask the case's own device object; the others open their own.
    if (rule != Rule::Distance) dwResult = CheckHardware(rule, dwLocation, fStatic, nullptr, &fHardware, &f3D);
    if (dwResult == 0) {
        hr = CreateTKavraObject(g_lpKavraGuid, &scene.pKavra, MainWindowHandle(), dwLevel);
        if (KAVRA_FAILED(hr)) {
            Log_HR(1, "CreateTKavraObject", hr);
            dwResult |= kVerdictFailed;
        }
    }
    // The distance rule's hardware checks need this device object, so they run only now.
    if (dwResult == 0 && rule == Rule::Distance) {
        dwResult = CheckHardware(rule, dwLocation, fStatic, scene.pKavra, &fHardware, &f3D);
    }
    if (dwResult == 0 && rule == Rule::Distance) {
        // The listener comes with the primary buffer; the scene keeps both for release.
        hr = CreateTKavra3DListener(scene.pKavra, &scene.pPrimary, &scene.pListener);
        if (KAVRA_FAILED(hr)) {
            Log_HR(1, "CreateTKavra3DListener", hr);
            dwResult |= kVerdictFailed;
        } else {
            // The listener sits at the origin, deferred like the buffers' positions and committed
            // with them.
            hr = scene.pListener->SetPosition(0.0f, 0.0f, 0.0f, KAVRA3D_DEFERRED);
            if (KAVRA_FAILED(hr)) {
                Log_HR(1, "IKavra3DListener::SetPosition", hr);
                dwResult |= kVerdictFailed;
            }
        }
    }

    // One second of 44.1 kHz stereo 16-bit, contents left as they are.
    tWAVEFORMATEX wfx{};
    // One second is 44100 frames of 4 bytes, so each buffer is 176400 bytes.
    FillPcmWfx(&wfx, 2, 44100, 16);
    KAVRABUFFERDESC desc{};
    desc.dwSize = KAVRABUFFERDESC_SIZE;
    desc.dwBufferBytes = wfx.nAvgBytesPerSec;
    desc.lpwfxFormat = &wfx;

    // Software mode fills kSoftwareVoices (20) buffers; hardware mode replaces this count with
    // what the hardware takes.
    DWORD dwVoices = kSoftwareVoices;
    if (dwResult == 0 && fHardware) {
        desc.dwFlags = KAVRABCAPS_LOCHARDWARE | dwStaticFlag;
        if (f3D) desc.dwFlags |= KAVRABCAPS_CTRL3D | KAVRABCAPS_MUTE3DATMAXDISTANCE;
        dwVoices = 0;
        // NumHWBuffers counts how many buffers of this hardware description (3D when f3D) the
        // device can hold; that count is the number of voices to fill.
        hr = NumHWBuffers(scene.pKavra, &desc, &dwVoices);
        if (KAVRA_FAILED(hr)) {
            Log_HR(1, "NumHWBuffers", hr);
            dwResult |= kVerdictFailed;
        } else if (dwVoices == 0) {
            LogPendingBanner();
            if (rule == Rule::Distance) {
                g_IShell->Log(1, "cannot create 3D hardware buffer");
            } else {
                g_IShell->Log(rule == Rule::Time ? 4 : 1, "cannot create hardwarebuffer");
            }
            dwResult |= kVerdictPending;
        }
    }

    // N voices to fill means N + 1 buffers: software mode makes 21, the last (index 20) being the
    // intruder.
    const DWORD N = dwVoices;
    if (dwResult == 0) {
        // The trailing () zero-fills the slots, so buffers that were never made read as null in
        // the destructor.
        scene.rgBuffers.reset(new (std::nothrow) ItKavraBuffer*[N + 1]());
        if (rule == Rule::Distance) scene.rg3DBuffers.reset(new (std::nothrow) ItKavra3DBuffer*[N + 1]());
        if (scene.rgBuffers == nullptr || (rule == Rule::Distance && scene.rg3DBuffers == nullptr)) {
            g_IShell->Log(1, "Out of Memory");
            dwResult |= kVerdictFailed;
        } else {
            scene.dwEntries = N + 1;
        }
    }

    // The victim: the last buffer to fill for time (the only one-shot, so the oldest),
    // a random one for the others.
    DWORD dwVictim = 0;
    // For time, the victim is index N-1, the last fill buffer started: 19 of 0 to 19 in software
    // mode.
    if (dwResult == 0) dwVictim = rule == Rule::Time ? N - 1 : GetRandomDWORD(N);

    if (dwResult == 0) {
        // Every buffer, the intruder included, is created deferred with this description; the Play
        // flags settle its location.
        desc.dwFlags = KAVRABCAPS_LOCDEFER | dwStaticFlag;
        if (rule == Rule::Distance) {
            desc.dwFlags |= KAVRABCAPS_CTRL3D | KAVRABCAPS_MUTE3DATMAXDISTANCE;
            // Without 3D hardware voices, the no-virtualization algorithm is used, matching the
            // fallback in CheckHardware.
            if (!f3D) desc.guid3DAlgorithm = KAVRA3DALG_NO_VIRTUALIZATION;
        }
        bool fCreated = true;
        // Creation stops at the first failure; the remaining slots stay null and the case fails.
        for (DWORD j = 0; j <= N && fCreated; ++j) {
            // The time victim's description differs, so it is made after the others.
            if (rule == Rule::Time && j == dwVictim) continue;
            fCreated = CreateVoiceBuffer(rule, &scene, j, desc, j == dwVictim);
        }
        if (fCreated && rule == Rule::Time) {
            KAVRABUFFERDESC victimDesc = desc;
            // Only software mode lengthens the time victim, to 5 × 176400 = 882000 bytes; in
            // hardware it keeps the one-second size.
            if (!fHardware) victimDesc.dwBufferBytes = kTimeVictimSoftwareSeconds * wfx.nAvgBytesPerSec;
            fCreated = CreateVoiceBuffer(rule, &scene, dwVictim, victimDesc, true);
        }
        if (fCreated && rule == Rule::Distance) {
            // One commit applies every deferred position and maximum distance, the listener's
            // included, before any buffer plays.
            hr = scene.pListener->CommitDeferredSettings();
            if (KAVRA_FAILED(hr)) {
                Log_HR(1, "IKavra3DListener::CommitDeferredSettings", hr);
                fCreated = false;
            }
        }
        if (!fCreated) dwResult |= kVerdictFailed;
    }

    const DWORD P = LocationPlayFlag(dwLocation);
    DWORD dwRuleFlag = 0;
    // The rule flag goes to the intruder. Fill buffers carry none, except under distance, where
    // each also carries the distance flag.
    if (rule == Rule::Time) dwRuleFlag = KAVRABPLAY_TERMINATEBY_TIME;
    if (rule == Rule::Distance) dwRuleFlag = KAVRABPLAY_TERMINATEBY_DISTANCE;
    if (rule == Rule::Priority) dwRuleFlag = KAVRABPLAY_TERMINATEBY_PRIORITY;

    // Fill the voices.
    for (DWORD i = 0; i < N && dwResult == 0; ++i) {
        // Of all fill buffers, only the time victim plays once without looping, which makes it the
        // only one-shot among them.
        DWORD dwFlags = P | KAVRABPLAY_LOOPING;
        DWORD dwPriority = 0;
        if (rule == Rule::Time && i == dwVictim) dwFlags = P;
        if (rule == Rule::Distance) dwFlags |= KAVRABPLAY_TERMINATEBY_DISTANCE;
        if (rule == Rule::Priority) {
            // Priority: the victim plays at 30 and the others at 40 or above; the other rules play
            // at priority 0.
            dwPriority = i == dwVictim ? kVictimPriority : kFillPriorityBase + GetRandomDWORD(kFillPriorityRange);
        }
        hr = scene.rgBuffers[i]->Play(0, dwPriority, dwFlags);
        if (KAVRA_FAILED(hr)) {
            Log_HR(1, "IKavraBuffer::Play", hr);
            dwResult |= kVerdictFailed;
            break;
        }
        // Each start gets 100 ms before its status is read, so every fill buffer must be playing
        // in its place before the next one starts.
        sys::Clock::Sleep(kSettleMs);
        DWORD dwStatus = 0;
        hr = scene.rgBuffers[i]->GetStatus(&dwStatus);
        if (KAVRA_FAILED(hr)) {
            Log_HR(1, "IKavraBuffer::GetStatus", hr);
            dwResult |= kVerdictFailed;
        } else if (!(dwStatus & KAVRABSTATUS_PLAYING)) {
            LogBufferMessage(rule, i, "The buffer is not playing", "The %dth buffer is not playing");
            dwResult |= kVerdictFailed;
        } else if (!InItsPlace(dwStatus, dwLocation, fHardware)) {
            LogBufferMessage(rule, i, "The buffer is not in where it is supposed to be",
                             "The %dth buffer is not in where it is supposed to be");
            dwResult |= kVerdictFailed;
        }
    }

    // Priority and distance: the victim has to be playing before it can be taken.
    DWORD dwVictimStatus = 0;
    // The time victim is skipped here; it was already checked when it started, last in the fill.
    if (dwResult == 0 && rule != Rule::Time) {
        hr = scene.rgBuffers[dwVictim]->GetStatus(&dwVictimStatus);
        if (KAVRA_FAILED(hr)) {
            Log_HR(1, "IKavraBuffer::GetStatus", hr);
            dwResult |= kVerdictFailed;
        } else if (!(dwVictimStatus & KAVRABSTATUS_PLAYING)) {
            if (rule == Rule::Priority) {
                // Priority logs this at level 4 and distance at level 1; both fail the case.
                g_IShell->Log(4, "The terminated buffer is not playing");
            } else {
                g_IShell->Log(1, "The buffer to be terminated is not playing");
            }
            dwResult |= kVerdictFailed;
        }
    }

    // The intruder.
    if (dwResult == 0) {
        // Priority 70 outranks the victim's 30; the other rules play the intruder at 0.
        const DWORD dwPriority = rule == Rule::Priority ? kIntruderPriority : 0;
        hr = scene.rgBuffers[N]->Play(0, dwPriority, P | KAVRABPLAY_LOOPING | dwRuleFlag);
        if (KAVRA_FAILED(hr)) {
            Log_HR(1, "IKavraBuffer::Play", hr);
            if (rule == Rule::Distance) {
                // Distance also logs the victim status read before the intruder started.
                g_IShell->Log(1, "the last buffer play failed, terminated buffer status = %d",
                              static_cast<int>(dwVictimStatus));
            } else {
                g_IShell->Log(1, "the last buffer play failed");
            }
            dwResult |= kVerdictFailed;
        }
    }
    if (dwResult == 0) {
        // The same 100 ms settle: the intruder must be playing and in place, which shows a voice
        // was freed for it.
        sys::Clock::Sleep(kSettleMs);
        DWORD dwStatus = 0;
        hr = scene.rgBuffers[N]->GetStatus(&dwStatus);
        if (KAVRA_FAILED(hr)) {
            g_IShell->Log(1, "the last buffer GetStatus failed");
            dwResult |= kVerdictFailed;
        } else if (!(dwStatus & KAVRABSTATUS_PLAYING)) {
            g_IShell->Log(1, "The last buffer is not playing");
            dwResult |= kVerdictFailed;
        } else if (!InItsPlace(dwStatus, dwLocation, fHardware)) {
            g_IShell->Log(1, "The last buffer is not in where it is supposed to be");
            dwResult |= kVerdictFailed;
        }
    }
    if (dwResult == 0) {
        // The victim is read again, now after the intruder has started, and judged by the rule.
        hr = scene.rgBuffers[dwVictim]->GetStatus(&dwVictimStatus);
        if (KAVRA_FAILED(hr)) {
            g_IShell->Log(1, "the terminated buffer GetStatus failed");
            dwResult |= kVerdictFailed;
        } else if (!VictimAsRuleDemands(rule, dwVictimStatus, fHardware)) {
            dwResult |= kVerdictFailed;
        }
    }

    // After a failure the buffers are released as they are.
    for (DWORD i = 0; i <= N && dwResult == 0; ++i) {
        hr = scene.rgBuffers[i]->Stop();
        if (KAVRA_FAILED(hr)) {
            Log_HR(1, "IKavraBuffer::Stop", hr);
            dwResult |= kVerdictFailed;
        }
    }

    return dwResult;
}

DWORD RunVoiceEngine(Rule rule, DWORD dwLocation, BOOL fStatic) {
    // The fail banner is logged only when the failed bit is set; GetReturnStatus turns the bits
    // into the returned verdict.
    const DWORD dwResult = RunScene(rule, dwLocation, fStatic);
    if (dwResult & kVerdictFailed) LogFailBanner();
    return GetReturnStatus(dwResult);
}

}  // namespace

DWORD vmBufferTime(DWORD dwLocation, BOOL fStatic) { return RunVoiceEngine(Rule::Time, dwLocation, fStatic); }
DWORD vmBufferDistance(DWORD dwLocation, BOOL fStatic) { return RunVoiceEngine(Rule::Distance, dwLocation, fStatic); }
DWORD vmBufferPriority(DWORD dwLocation, BOOL fStatic) { return RunVoiceEngine(Rule::Priority, dwLocation, fStatic); }

// The HW cases demand hardware and are pending without it. The NW cases leave the location to the
// driver and fall back to software. None of these cases uses static buffers.
DWORD Test_vmHWBufferTime() { return vmBufferTime(kVoiceLocationHardware, FALSE); }
DWORD Test_vmHWBufferDistance() { return vmBufferDistance(kVoiceLocationHardware, FALSE); }
DWORD Test_vmHWBufferPriority() { return vmBufferPriority(kVoiceLocationHardware, FALSE); }
DWORD Test_vmNWBufferTime() { return vmBufferTime(kVoiceLocationNone, FALSE); }
DWORD Test_vmNWBufferDistance() { return vmBufferDistance(kVoiceLocationNone, FALSE); }
DWORD Test_vmNWBufferPriority() { return vmBufferPriority(kVoiceLocationNone, FALSE); }
