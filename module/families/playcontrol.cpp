// Playback control tests (cases 9, 10, 13, 14, 16, 17, 20.1, 20.2, 21.1 to 21.3):
// one secondary buffer driven through stop/start, play while playing, release while
// playing and control sweeps. Every call must succeed and the status must agree.
#include "module/families/playcontrol.h"

#include "module/host/devices.h"
#include "module/host/shellwindow.h"
#include "module/support/banners.h"
#include "module/support/probes.h"
#include "module/support/testsupport.h"
#include "module/support/waveloaders.h"
#include "module/support/waveres.h"
#include "module/support/wrappersetup.h"
#include "sys/clock.h"
#include "tkavra/tkavra.h"

namespace {

constexpr DWORD kPassMs = 250;              // one stop/start pass or one control step
constexpr DWORD kLoopBeforeReleaseMs = 1250;
constexpr int kMaxPassesPerPhase = 25;
constexpr int kControlSteps = 20;
constexpr DWORD kControlFlags = KAVRABCAPS_CTRLFREQUENCY | KAVRABCAPS_CTRLPAN | KAVRABCAPS_CTRLVOLUME;

// The device object and buffer one worker owns; released on every path when the
// worker returns.
struct PlaySetup {
    ItKavra* pKavra = nullptr;
    ItKavraBuffer* pBuffer = nullptr;

    PlaySetup() = default;
    PlaySetup(const PlaySetup&) = delete;
    PlaySetup& operator=(const PlaySetup&) = delete;
    ~PlaySetup() { Release(); }

    void Release() {
        if (pBuffer != nullptr) pBuffer->Release();
        if (pKavra != nullptr) pKavra->Release();
        pBuffer = nullptr;
        pKavra = nullptr;
    }
};

// The hardware pre-check, the device object and the buffer holding the chosen file.
// Answers the verdict mask so far (0 when the buffer is ready) and, in *phrLast,
// the status of the call that decided it.
DWORD CommonStart(BOOL fRandomFile, BOOL fSoftware, DWORD dwControlFlags, PlaySetup* setup, HRESULT* phrLast) {
    HRESULT hr = S_OK;
    if (!fSoftware) {
        hr = IsHWBufferSupportedCreateKavra(FALSE);
        *phrLast = hr;
        if (hr == E_PENDING) {
            g_IShell->Log(4, "PENDING: Sound card does not support HARDWARE buffers");
            LogPendingBanner();
            return kVerdictPending;
        }
        if (KAVRA_FAILED(hr)) {
            LogFailBanner();
            return kVerdictFailed;
        }
    }
    hr = CreateTKavraObject(g_lpKavraGuid, &setup->pKavra, MainWindowHandle(), KAVRASCL_NORMAL);
    *phrLast = hr;
    if (KAVRA_FAILED(hr)) {
        LogFailBanner();
        return kVerdictFailed;
    }
    int nFile = kFixedWaveFile;
    GetFileName(&nFile, fRandomFile != FALSE);
    KAVRABUFFERDESC desc{};
    desc.dwFlags = (fSoftware ? KAVRABCAPS_LOCSOFTWARE : KAVRABCAPS_LOCHARDWARE) | dwControlFlags;
    hr = ReadWaveFileIntoSecondaryBuffer(nFile, setup->pKavra, &setup->pBuffer, &desc, nullptr, nullptr);
    *phrLast = hr;
    if (KAVRA_FAILED(hr)) {
        LogFailBanner();
        return kVerdictFailed;
    }
    return 0;
}

// GetStatus and what it must not show. False (after the FAIL lines) when the
// checking has to end; *pdwStatus holds what was read.
bool CheckStatus(ItKavraBuffer* pBuffer, DWORD* pdwStatus, HRESULT* phrLast) {
    *pdwStatus = 0;
    HRESULT hr = pBuffer->GetStatus(pdwStatus);
    *phrLast = hr;
    if (KAVRA_FAILED(hr)) {
        LogFailBanner();
        return false;
    }
    if (*pdwStatus & KAVRABSTATUS_BUFFERLOST) {
        g_IShell->Log(4, "FAIL: IKavraBuffer::GetStatus reported KAVRABSTATUS_BUFFERLOST");
        *phrLast = KAVRAERR_BUFFERLOST;
        LogFailBanner();
        return false;
    }
    return true;
}

struct StopStartPhase {
    bool fRewind;  // SetCurrentPosition(0) before each Play
    DWORD dwPlayFlags;
};

constexpr StopStartPhase kStopStartPhases[] = {
    {false, 0},
    {true, 0},
    {false, KAVRABPLAY_LOOPING},
    {true, KAVRABPLAY_LOOPING},
};

struct ControlSweep {
    HRESULT (*set)(ItKavraBuffer* buffer, LONG value);
    LONG lFirst;
    LONG lStep;
};

DWORD SweepControl(BOOL fRandomFile, BOOL fSoftware, const ControlSweep& sweep) {
    PlaySetup setup;
    HRESULT hr = S_OK;
    DWORD dwResult = CommonStart(fRandomFile, fSoftware, kControlFlags, &setup, &hr);
    if (dwResult == 0) {
        if (KAVRA_FAILED(setup.pBuffer->Play(0, 0, KAVRABPLAY_LOOPING))) {
            LogFailBanner();
            dwResult |= kVerdictFailed;
        }
    }
    if (dwResult == 0) {
        LONG lValue = sweep.lFirst;
        for (int i = 0; i < kControlSteps; ++i) {
            hr = sweep.set(setup.pBuffer, lValue);
            if (KAVRA_FAILED(hr)) {
                LogFailBanner();
                dwResult |= kVerdictFailed;
            }
            sys::Clock::Sleep(kPassMs);  // also after a refusal: the engineer hears where it stopped
            if (KAVRA_FAILED(hr)) break;
            lValue += sweep.lStep;
        }
    }
    if (dwResult == 0) {
        if (KAVRA_FAILED(setup.pBuffer->Stop())) {
            LogFailBanner();
            dwResult |= kVerdictFailed;
        }
    }
    return dwResult;
}

}  // namespace

DWORD PlayStopStart(BOOL fRandomFile, BOOL fSoftware) {
    PlaySetup setup;
    HRESULT hr = S_OK;
    DWORD dwResult = CommonStart(fRandomFile, fSoftware, 0, &setup, &hr);
    if (dwResult != 0) return dwResult;

    for (const StopStartPhase& phase : kStopStartPhases) {
        int nPasses = 0;
        DWORD dwStatus = 0;
        bool fOk = !(dwResult & kVerdictFailed);
        do {
            ++nPasses;
            dwStatus = 0;
            if (fOk && phase.fRewind && KAVRA_FAILED(setup.pBuffer->SetCurrentPosition(0))) fOk = false;
            if (fOk && KAVRA_FAILED(setup.pBuffer->Play(0, 0, phase.dwPlayFlags))) fOk = false;
            if (!fOk && !(dwResult & kVerdictFailed)) {
                LogFailBanner();
                dwResult |= kVerdictFailed;
            }
            sys::Clock::Sleep(kPassMs);
            if (fOk && !CheckStatus(setup.pBuffer, &dwStatus, &hr)) {
                fOk = false;
                dwResult |= kVerdictFailed;
            }
            if (fOk && KAVRA_FAILED(setup.pBuffer->Stop())) {
                fOk = false;
                LogFailBanner();
                dwResult |= kVerdictFailed;
            }
        } while (fOk && (dwStatus & KAVRABSTATUS_PLAYING) && nPasses < kMaxPassesPerPhase);
    }

    return dwResult;
}

DWORD PlayWhilePlaying(BOOL fRandomFile, BOOL fSoftware) {
    PlaySetup setup;
    HRESULT hr = S_OK;
    DWORD dwResult = CommonStart(fRandomFile, fSoftware, 0, &setup, &hr);
    if (dwResult != 0) return dwResult;
    ItKavraBuffer* const pBuffer = setup.pBuffer;
    DWORD dwStatus = 0;

    if (KAVRA_FAILED(pBuffer->Play(0, 0, 0))) {
        LogFailBanner();
        dwResult |= kVerdictFailed;
    }
    sys::Clock::Sleep(kPassMs);
    if (!dwResult && !CheckStatus(pBuffer, &dwStatus, &hr)) dwResult |= kVerdictFailed;
    if (!dwResult && KAVRA_FAILED(pBuffer->Play(0, 0, 0))) {
        g_IShell->Log(4, "FAIL: Calling IKavraBuffer::Play while playing was NOT successful");
        LogFailBanner();
        dwResult |= kVerdictFailed;
    }
    if (!dwResult) {
        const bool fLooping = KAVRA_SUCCEEDED(pBuffer->Play(0, 0, KAVRABPLAY_LOOPING));
        if (!fLooping) {
            LogFailBanner();
            dwResult |= kVerdictFailed;
        }
        sys::Clock::Sleep(kPassMs);
        if (fLooping) {
            if (!CheckStatus(pBuffer, &dwStatus, &hr)) {
                dwResult |= kVerdictFailed;
            } else if (KAVRA_FAILED(pBuffer->Play(0, 0, KAVRABPLAY_LOOPING))) {
                g_IShell->Log(4, "FAIL: Calling IKavraBuffer::Play (KAVRABPLAY_LOOPING) while playing was NOT successful");
                LogFailBanner();
                dwResult |= kVerdictFailed;
            }
        }
    }

    // Released while it still plays: the driver has to cope.
    return dwResult;
}

DWORD ReleaseWhilePlaying(BOOL fRandomFile, BOOL fSoftware, BOOL fReleaseDeviceOnly) {
    PlaySetup setup;
    HRESULT hr = S_OK;
    const DWORD dwStart = CommonStart(fRandomFile, fSoftware, 0, &setup, &hr);
    if (dwStart == 0) {
        hr = setup.pBuffer->Play(0, 0, KAVRABPLAY_LOOPING);
        if (KAVRA_FAILED(hr)) {
            LogFailBanner();
        } else {
            sys::Clock::Sleep(kLoopBeforeReleaseMs);
        }
    }

    if (fReleaseDeviceOnly && setup.pKavra != nullptr) {
        // The device object goes away under a buffer that is still referenced and
        // playing; that is what this variant puts to the driver. The buffer is not
        // used again; its reference is dropped only afterwards so nothing leaks here.
        setup.pKavra->Release();
        setup.pKavra = nullptr;
    }
    setup.Release();

    // A hardware buffer that cannot be had is no failure of the driver.
    if (dwStart == kVerdictPending) return TPR_PENDING;
    // A success code is a pass, whatever its value.
    return KAVRA_SUCCEEDED(hr) ? TPR_PASS : static_cast<DWORD>(hr);
}

DWORD ModifyPan(BOOL fRandomFile, BOOL fSoftware) {
    static constexpr ControlSweep kPan = {
        [](ItKavraBuffer* buffer, LONG value) { return buffer->SetPan(value); }, -10000, 1000};
    return SweepControl(fRandomFile, fSoftware, kPan);
}

DWORD ModifyVolume(BOOL fRandomFile, BOOL fSoftware) {
    static constexpr ControlSweep kVolume = {
        [](ItKavraBuffer* buffer, LONG value) { return buffer->SetVolume(value); }, -10000, 500};
    return SweepControl(fRandomFile, fSoftware, kVolume);
}

DWORD ModifyFrequency(BOOL fRandomFile, BOOL fSoftware) {
    static constexpr ControlSweep kFrequency = {
        [](ItKavraBuffer* buffer, LONG value) { return buffer->SetFrequency(static_cast<DWORD>(value)); }, 100, 4995};
    return SweepControl(fRandomFile, fSoftware, kFrequency);
}

DWORD Test_PlayStopStart() { return PlayStopStart(FALSE, TRUE); }
DWORD Test_PlayWhilePlaying() { return PlayWhilePlaying(FALSE, TRUE); }
DWORD Test_PlayReleaseBuffer() { return ReleaseWhilePlaying(FALSE, TRUE, FALSE); }
DWORD Test_PlayReleaseObject() { return ReleaseWhilePlaying(FALSE, TRUE, TRUE); }
DWORD Test_PlayStopStartRandom() { return PlayStopStart(TRUE, TRUE); }
DWORD Test_PlayWhilePlayingRandom() { return PlayWhilePlaying(TRUE, TRUE); }
DWORD Test_PlayReleaseBufferRandom() { return ReleaseWhilePlaying(TRUE, TRUE, FALSE); }
DWORD Test_PlayReleaseObjectRandom() { return ReleaseWhilePlaying(TRUE, TRUE, TRUE); }
DWORD Test_PlayModifyVolumeRandom() { return ModifyVolume(TRUE, TRUE); }
DWORD Test_PlayModifyPanRandom() { return ModifyPan(TRUE, TRUE); }
DWORD Test_PlayModifyFrequencyRandom() { return ModifyFrequency(TRUE, TRUE); }
