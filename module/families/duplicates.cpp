// Duplicate buffer tests (cases 22 to 34): the driver must let up to fifteen buffers
// share one buffer's samples, play them together or one after another, change their
// controls, and keep the survivors playing when the copies or the original go.
#include "module/families/duplicates.h"

#include <algorithm>

#include "module/host/devices.h"
#include "module/host/shellwindow.h"
#include "module/support/banners.h"
#include "module/support/probes.h"
#include "module/support/random.h"
#include "module/support/randomcontrols.h"
#include "module/support/testsupport.h"
#include "module/support/waveloaders.h"
#include "module/support/waveres.h"
#include "module/support/wrappersetup.h"
#include "sys/clock.h"

namespace {

constexpr DWORD kStartSpacingMs = 250;  // the looping copies start a quarter of a second apart
constexpr DWORD kSeriesPlayMs = 1000;   // each buffer of a series is heard for a second
constexpr DWORD kMaxSources = 4;        // the multiple-source worker loads one to four sounds
constexpr DWORD kControlFlags = KAVRABCAPS_CTRLFREQUENCY | KAVRABCAPS_CTRLPAN | KAVRABCAPS_CTRLVOLUME;

DWORD LocationFlag(BOOL fSoftware, BOOL fDeferred) {
    if (fDeferred) return KAVRABCAPS_LOCDEFER;
    return fSoftware ? KAVRABCAPS_LOCSOFTWARE : KAVRABCAPS_LOCHARDWARE;
}

// The device object and the fifteen buffer slots of one worker; whatever they still
// hold is released, slot by slot and then the device object, when the worker returns.
struct DuplicateSet {
    ItKavra* pKavra = nullptr;
    ItKavraBuffer* rgBuffers[kMaxSecondaryBuffers] = {};

    DuplicateSet() = default;
    DuplicateSet(const DuplicateSet&) = delete;
    DuplicateSet& operator=(const DuplicateSet&) = delete;
    ~DuplicateSet() {
        for (DWORD i = 0; i < kMaxSecondaryBuffers; ++i) ReleaseSlot(i);
        if (pKavra != nullptr) pKavra->Release();
    }

    void ReleaseSlot(DWORD i) {
        if (rgBuffers[i] != nullptr) rgBuffers[i]->Release();
        rgBuffers[i] = nullptr;
    }
};

void Fail(DWORD* pdwResult) {
    LogFailBanner();
    *pdwResult |= kVerdictFailed;
}

// A card without a free hardware buffer cannot run the hardware variants.
void NoHardwareBuffers(DWORD* pdwResult) {
    g_IShell->Log(4, "PENDING: The card does NOT support HW buffers");
    LogPendingBanner();
    *pdwResult |= kVerdictPending;
}

// Starts the first `dwCount` slots in order: looping, a quarter of a second apart, so
// that all of them end up playing together; or, in series, each once for a second and
// stopped before the next. The first refusal ends the playing.
void PlayBuffers(ItKavraBuffer* const* rgBuffers, DWORD dwCount, bool fSeries, DWORD* pdwResult) {
    for (DWORD i = 0; i < dwCount; ++i) {
        if (KAVRA_FAILED(rgBuffers[i]->Play(0, 0, fSeries ? 0 : KAVRABPLAY_LOOPING))) {
            g_IShell->Log(4, "FAIL: IKavraBuffer::Play failed on buffer: %d", static_cast<int>(i));
            Fail(pdwResult);
            return;
        }
        sys::Clock::Sleep(fSeries ? kSeriesPlayMs : kStartSpacingMs);
        if (fSeries && KAVRA_FAILED(rgBuffers[i]->Stop())) {
            g_IShell->Log(4, "FAIL: IKavraBuffer::Stop failed on buffer: %d", static_cast<int>(i));
            Fail(pdwResult);
            return;
        }
    }
}

// Stops every slot among the first `dwCount` that still holds a buffer; the first
// refusal ends the stopping.
void StopBuffers(ItKavraBuffer* const* rgBuffers, DWORD dwCount, DWORD* pdwResult) {
    for (DWORD i = 0; i < dwCount; ++i) {
        if (rgBuffers[i] == nullptr) continue;
        if (KAVRA_FAILED(rgBuffers[i]->Stop())) {
            g_IShell->Log(4, "FAIL: IKavraBuffer::Stop failed on buffer: %d", static_cast<int>(i));
            Fail(pdwResult);
            return;
        }
    }
}

}  // namespace

HRESULT DuplicateSoundBuffers(ItKavra* device, ItKavraBuffer** buffers, DWORD copies) {
    for (DWORD i = 1; i <= copies; ++i) {
        HRESULT hr = device->DuplicateSoundBuffer(buffers[0], &buffers[i]);
        if (KAVRA_FAILED(hr)) {
            g_IShell->Log(4, "FAIL: DuplicateSoundBuffer failed on copy: %d", static_cast<int>(i));
            return hr;
        }
    }
    return S_OK;
}

DWORD DuplicatePlayBuffer(BOOL fRandomFile, BOOL fSoftware, BOOL fSeries, BOOL fDeleteDuplicates,
                          BOOL fDeleteOriginal, BOOL fModify, BOOL fDeferred) {
    DWORD dwResult = 0;
    DuplicateSet set;
    DWORD dwCount = 0;

    if (KAVRA_FAILED(CreateTKavraObject(g_lpKavraGuid, &set.pKavra, MainWindowHandle(), KAVRASCL_NORMAL))) {
        Fail(&dwResult);
    }

    int nFile = kFixedWaveFile;
    tWAVEFORMATEX wfx{};
    DWORD dwDataBytes = 0;
    KAVRABUFFERDESC desc{};
    if (dwResult == 0) {
        GetFileName(&nFile, fRandomFile != FALSE);
        if (KAVRA_FAILED(ReadWaveFileSizeFormat(nFile, &wfx, &dwDataBytes))) Fail(&dwResult);
        desc.dwSize = KAVRABUFFERDESC_SIZE;
        desc.dwFlags = LocationFlag(fSoftware, fDeferred) | kControlFlags;
        desc.dwBufferBytes = dwDataBytes;
        desc.lpwfxFormat = &wfx;
    }

    if (dwResult == 0) {
        dwCount = kMaxSecondaryBuffers;
        if (!fSoftware && !fDeferred) {
            // As many as the device creates and plays at once in hardware.
            if (KAVRA_FAILED(NumHWBuffers(set.pKavra, &desc, &dwCount))) {
                g_IShell->Log(4, "FAIL: Getting the number of available hardware secondary buffers failed");
                Fail(&dwResult);
                dwCount = 0;
            } else {
                dwCount = std::min(dwCount, kMaxSecondaryBuffers);
                // No buffer means no original to copy, not minus one copies.
                if (dwCount == 0) NoHardwareBuffers(&dwResult);
            }
        }
    }

    if (dwResult == 0) {
        if (KAVRA_FAILED(ReadWaveFileIntoSecondaryBuffer(nFile, set.pKavra, &set.rgBuffers[0], &desc, nullptr,
                                                         nullptr))) {
            Fail(&dwResult);
        }
        desc.lpwfxFormat = &wfx;  // the loader pointed it at its own copy, gone by now
    }
    if (dwResult == 0 && KAVRA_FAILED(DuplicateSoundBuffers(set.pKavra, set.rgBuffers, dwCount - 1))) {
        Fail(&dwResult);
    }

    if (dwResult == 0) PlayBuffers(set.rgBuffers, dwCount, fSeries != FALSE, &dwResult);

    if (dwResult == 0 && fModify) {
        if (KAVRA_SUCCEEDED(ModifyControls(set.pKavra, set.rgBuffers, dwCount))) {
            g_IShell->Log(4, "successfully returned from modifycontrols");
        } else {
            g_IShell->Log(4, "returned from modifycontrols, failed");
            Fail(&dwResult);
        }
    }

    // The releases run whatever failed before them: the copies go while the original
    // plays on, or the original goes while its copies play on.
    if (fDeleteDuplicates) {
        for (DWORD i = 1; i < kMaxSecondaryBuffers; ++i) set.ReleaseSlot(i);
    }
    if (fDeleteOriginal) set.ReleaseSlot(0);

    // Whatever survived must still answer.
    if (dwResult == 0 && !fSeries) StopBuffers(set.rgBuffers, dwCount, &dwResult);

    return dwResult;
}

DWORD DuplicateMultiplePlayBuffer(BOOL fSoftware, BOOL fModify, BOOL fDeferred) {
    DWORD dwResult = 0;
    DuplicateSet set;
    KAVRABUFFERDESC desc{};
    desc.dwSize = KAVRABUFFERDESC_SIZE;
    desc.dwFlags = LocationFlag(fSoftware, fDeferred) | kControlFlags;

    DWORD dwCount = 0;
    if (KAVRA_FAILED(GetNumberOfSecondaryBuffersCreateKavra(&dwCount, desc.dwFlags, nullptr))) {
        g_IShell->Log(4, "FAIL: Getting the number of available secondary buffers failed");
        Fail(&dwResult);
        return dwResult;
    }
    dwCount = std::min(dwCount, kMaxSecondaryBuffers);
    if (dwCount == 0) {
        NoHardwareBuffers(&dwResult);
        return dwResult;
    }

    if (KAVRA_FAILED(CreateTKavraObject(g_lpKavraGuid, &set.pKavra, MainWindowHandle(), KAVRASCL_NORMAL))) {
        Fail(&dwResult);
        return dwResult;
    }

    DWORD dwSources = GetRandomDWORD(kMaxSources + 1);
    if (dwSources == 0) dwSources = 1;
    // Fewer free hardware buffers than sounds: only as many sounds as can play.
    dwSources = std::min(dwSources, dwCount);

    for (DWORD i = 0; i < dwSources; ++i) {
        int nFile = kFixedWaveFile;
        GetFileName(&nFile, true);
        if (KAVRA_FAILED(ReadWaveFileIntoSecondaryBuffer(nFile, set.pKavra, &set.rgBuffers[i], &desc, nullptr,
                                                         nullptr))) {
            g_IShell->Log(4, "FAIL: Can not read file into buffer: %d", static_cast<int>(i));
            Fail(&dwResult);
            break;
        }
    }

    if (dwResult == 0) {
        for (DWORD i = dwSources; i < dwCount; ++i) {
            // With several sounds the last one loaded is never the one copied.
            const DWORD dwSource = dwSources != 1 ? GetRandomDWORD(dwSources - 1) : 0;
            if (KAVRA_FAILED(set.pKavra->DuplicateSoundBuffer(set.rgBuffers[dwSource], &set.rgBuffers[i]))) {
                g_IShell->Log(4, "FAIL: DuplicateSoundBuffer called on source buffer: %d to desitnation buffer: %d",
                              static_cast<int>(dwSource), static_cast<int>(i));
                Fail(&dwResult);
                break;
            }
        }
    }

    if (dwResult == 0) PlayBuffers(set.rgBuffers, dwCount, false, &dwResult);
    if (dwResult == 0 && fModify && KAVRA_FAILED(ModifyControls(set.pKavra, set.rgBuffers, dwCount))) {
        Fail(&dwResult);
    }
    if (dwResult == 0) StopBuffers(set.rgBuffers, dwCount, &dwResult);

    return dwResult;
}

DWORD Test_DuplicatePlayBufferSW() { return DuplicatePlayBuffer(FALSE, TRUE, FALSE, FALSE, FALSE, FALSE, FALSE); }
DWORD Test_DuplicatePlayBufferSWSeries() { return DuplicatePlayBuffer(FALSE, TRUE, TRUE, FALSE, FALSE, FALSE, FALSE); }
DWORD Test_DuplicatePlayBufferSWDeleteDuplicates() {
    return DuplicatePlayBuffer(FALSE, TRUE, FALSE, TRUE, FALSE, FALSE, FALSE);
}
DWORD Test_DuplicatePlayBufferSWDeleteOriginal() {
    return DuplicatePlayBuffer(FALSE, TRUE, FALSE, FALSE, TRUE, FALSE, FALSE);
}
DWORD Test_DuplicateModifyPlayBufferSW() { return DuplicatePlayBuffer(FALSE, TRUE, FALSE, FALSE, FALSE, TRUE, FALSE); }
// Named for hardware, but the catalogue has always run it on software buffers with a
// random file: the same call as case 34.
DWORD Test_DuplicateModifyPlayBufferHW() { return Test_DuplicateModifyPlayBufferSWRandom(); }
DWORD Test_DuplicateMultiplePlayBufferSW() { return DuplicateMultiplePlayBuffer(TRUE, FALSE, FALSE); }
DWORD Test_DuplicateMultipleModifyPlayBufferSW() { return DuplicateMultiplePlayBuffer(TRUE, TRUE, FALSE); }
DWORD Test_DuplicatePlayBufferSWRandom() { return DuplicatePlayBuffer(TRUE, TRUE, FALSE, FALSE, FALSE, FALSE, FALSE); }
DWORD Test_DuplicatePlayBufferSWSeriesRandom() {
    return DuplicatePlayBuffer(TRUE, TRUE, TRUE, FALSE, FALSE, FALSE, FALSE);
}
DWORD Test_DuplicatePlayBufferSWDeleteDuplicatesRandom() {
    return DuplicatePlayBuffer(TRUE, TRUE, FALSE, TRUE, FALSE, FALSE, FALSE);
}
DWORD Test_DuplicatePlayBufferSWDeleteOriginalRandom() {
    return DuplicatePlayBuffer(TRUE, TRUE, FALSE, FALSE, TRUE, FALSE, FALSE);
}
DWORD Test_DuplicateModifyPlayBufferSWRandom() {
    return DuplicatePlayBuffer(TRUE, TRUE, FALSE, FALSE, FALSE, TRUE, FALSE);
}
