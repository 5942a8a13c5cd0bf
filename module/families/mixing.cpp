// Mixing tests (cases 2 to 8). A case passes when every create, play and stop call
// succeeds; the engineer's ear judges the mix.
#include "module/families/mixing.h"

#include <algorithm>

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

// Each start waits this long, so fifteen starts take 15 × 250 = 3750 ms before anything is
// stopped.
constexpr DWORD kStartSpacingMs = 250;  // copies overlap audibly at this spacing
constexpr DWORD kOneBufferStarts = 15;

DWORD LocationFlag(BOOL fSoftware) { return fSoftware ? KAVRABCAPS_LOCSOFTWARE : KAVRABCAPS_LOCHARDWARE; }

// How many buffers to mix, logged; sets the failed or pending bit as it finds.
// False when the count could not be had (nothing else should then be created).
bool CountBuffers(DWORD dwFlags, DWORD* pdwCount, DWORD* pdwResult) {
    *pdwCount = 0;
    // The count is asked for with the same location flag the buffers will be created with, so
    // software and hardware runs each see their own limit.
    HRESULT hr = GetNumberOfSecondaryBuffersCreateKavra(pdwCount, dwFlags, nullptr);
    if (KAVRA_FAILED(hr)) {
        g_IShell->Log(4, "FAIL: Getting the number of available secondary buffers failed");
        LogFailBanner();
        *pdwResult |= kVerdictFailed;
        return false;
    }
    // The driver's own count is logged before it is clamped to kMaxSecondaryBuffers, so the log
    // may name more buffers than are made.
    g_IShell->Log(4, "Number of secondary buffers is: %d", static_cast<int>(*pdwCount));
    // A count of zero still returns true: callers then make no buffers, StartThenStopAll does
    // nothing, and the result is the pending bit alone.
    if (*pdwCount == 0) {
        // Nothing to play; the case still runs through so the log shows it.
        g_IShell->Log(4, "PENDING: The card does NOT support HW buffers");
        LogPendingBanner();
        *pdwResult |= kVerdictPending;
    }
    *pdwCount = std::min(*pdwCount, kMaxSecondaryBuffers);
    return true;
}

// Starts each buffer once (no flags), kStartSpacingMs apart, then stops them all.
// A failed start still waits out its spacing; after any failure nothing is stopped.
void StartThenStopAll(ItKavraBuffer* const* rgBuffers, DWORD dwCount, DWORD* pdwResult) {
    for (DWORD i = 0; i < dwCount; ++i) {
        HRESULT hr = rgBuffers[i]->Play(0, 0, 0);
        if (KAVRA_FAILED(hr)) {
            LogFailBanner();
            *pdwResult |= kVerdictFailed;
        }
        sys::Clock::Sleep(kStartSpacingMs);
        if (KAVRA_FAILED(hr)) break;
    }
    // Only the failed bit ends the run here; a pending bit already in *pdwResult does not stop the
    // buffers from being stopped.
    if (*pdwResult & kVerdictFailed) return;
    for (DWORD i = 0; i < dwCount; ++i) {
        // Buffers are stopped in start order; after the first refused Stop the rest are left
        // playing and are released that way by the caller.
        if (KAVRA_FAILED(rgBuffers[i]->Stop())) {
            LogFailBanner();
            *pdwResult |= kVerdictFailed;
            break;
        }
    }
}

}  // namespace

DWORD MixSameWaveSingleObject(BOOL fRandomFile, BOOL fDifferentFiles, BOOL fSoftware) {
    DWORD dwResult = 0;
    KAVRABUFFERDESC desc{};
    // Zeroed so the cleanup loop can walk the whole array and release only the slots that were
    // filled.
    ItKavraBuffer* rgBuffers[kMaxSecondaryBuffers] = {};
    ItKavra* pKavra = nullptr;
    int nFile = kFixedWaveFile;
    DWORD dwCount = 0;

    desc.dwFlags = LocationFlag(fSoftware);
    if (CountBuffers(desc.dwFlags, &dwCount, &dwResult)) {
        if (KAVRA_FAILED(CreateTKavraObject(g_lpKavraGuid, &pKavra, MainWindowHandle(), KAVRASCL_NORMAL))) {
            LogFailBanner();
            dwResult |= kVerdictFailed;
        } else {
            // With fRandomFile this draws one file for every buffer; fDifferentFiles has an effect
            // only together with fRandomFile.
            GetFileName(&nFile, fRandomFile != FALSE);
            for (DWORD i = 0; i < dwCount; ++i) {
                // A new draw for each buffer, the first included, so the draw above is replaced.
                if (fRandomFile && fDifferentFiles) GetFileName(&nFile, true);
                // All buffers are read through the one device object, which holds them all while
                // they play.
                if (KAVRA_FAILED(ReadWaveFileIntoSecondaryBuffer(nFile, pKavra, &rgBuffers[i], &desc, nullptr, nullptr))) {
                    LogFailBanner();
                    dwResult |= kVerdictFailed;
                    // Buffers read before the failure stay in the array and are freed below
                    // without being played.
                    break;
                }
            }
            if (!(dwResult & kVerdictFailed)) StartThenStopAll(rgBuffers, dwCount, &dwResult);
        }
    }

    // Runs on every path, including when CountBuffers failed and nothing was made.
    for (ItKavraBuffer*& pBuffer : rgBuffers) {
        if (pBuffer != nullptr) pBuffer->Release();
        pBuffer = nullptr;
    }
    if (pKavra != nullptr) pKavra->Release();
    return dwResult;
}

DWORD MixSameWaveMultipleObjects(BOOL fRandomFile, BOOL fDifferentFiles, BOOL fSoftware) {
    DWORD dwResult = 0;
    KAVRABUFFERDESC desc{};
    ItKavraBuffer* rgBuffers[kMaxSecondaryBuffers] = {};
    ItKavra* rgKavra[kMaxSecondaryBuffers] = {};
    int nFile = kFixedWaveFile;
    DWORD dwCount = 0;

    desc.dwFlags = LocationFlag(fSoftware);
    if (CountBuffers(desc.dwFlags, &dwCount, &dwResult)) {
        GetFileName(&nFile, fRandomFile != FALSE);
        for (DWORD i = 0; i < dwCount; ++i) {
            // Each buffer gets a device object of its own; a failure leaves the filled slots of
            // both arrays for the cleanup loop.
            if (KAVRA_FAILED(CreateTKavraObject(g_lpKavraGuid, &rgKavra[i], MainWindowHandle(), KAVRASCL_NORMAL))) {
                LogFailBanner();
                dwResult |= kVerdictFailed;
                break;
            }
            if (fRandomFile && fDifferentFiles) GetFileName(&nFile, true);
            if (KAVRA_FAILED(ReadWaveFileIntoSecondaryBuffer(nFile, rgKavra[i], &rgBuffers[i], &desc, nullptr, nullptr))) {
                LogFailBanner();
                dwResult |= kVerdictFailed;
                break;
            }
        }
        if (!(dwResult & kVerdictFailed)) StartThenStopAll(rgBuffers, dwCount, &dwResult);
    }

    // Each buffer is released before the device object it was created on.
    for (DWORD i = 0; i < kMaxSecondaryBuffers; ++i) {
        if (rgBuffers[i] != nullptr) rgBuffers[i]->Release();
        if (rgKavra[i] != nullptr) rgKavra[i]->Release();
        rgBuffers[i] = nullptr;
        rgKavra[i] = nullptr;
    }
    return dwResult;
}

// No buffer count is asked for here, so this worker never reports pending.
DWORD MixSameWaveOneBuffer(BOOL fRandomFile, BOOL fSoftware) {
    DWORD dwResult = 0;
    KAVRABUFFERDESC desc{};
    ItKavraBuffer* pBuffer = nullptr;
    ItKavra* pKavra = nullptr;
    int nFile = kFixedWaveFile;

    if (KAVRA_FAILED(CreateTKavraObject(g_lpKavraGuid, &pKavra, MainWindowHandle(), KAVRASCL_NORMAL))) {
        LogFailBanner();
        dwResult |= kVerdictFailed;
    } else {
        desc.dwFlags = LocationFlag(fSoftware);
        GetFileName(&nFile, fRandomFile != FALSE);
        if (KAVRA_FAILED(ReadWaveFileIntoSecondaryBuffer(nFile, pKavra, &pBuffer, &desc, nullptr, nullptr))) {
            LogFailBanner();
            dwResult |= kVerdictFailed;
        }
    }
    // The failed bit is set whenever the object or buffer could not be made, so pBuffer is
    // non-null past this test.
    if (!(dwResult & kVerdictFailed)) {
        // The same buffer receives Play fifteen times, 250 ms apart, while it is already playing.
        for (DWORD i = 0; i < kOneBufferStarts; ++i) {
            HRESULT hr = pBuffer->Play(0, 0, 0);
            if (KAVRA_FAILED(hr)) {
                LogFailBanner();
                dwResult |= kVerdictFailed;
            }
            sys::Clock::Sleep(kStartSpacingMs);
            if (KAVRA_FAILED(hr)) break;
        }
    }
    if (!(dwResult & kVerdictFailed)) {
        // Stop is called fifteen times as well; every call after the first is made on a buffer
        // already stopped and must still succeed.
        for (DWORD i = 0; i < kOneBufferStarts; ++i) {
            if (KAVRA_FAILED(pBuffer->Stop())) {
                LogFailBanner();
                dwResult |= kVerdictFailed;
                break;
            }
        }
    }

    // The buffer is released before its device object.
    if (pBuffer != nullptr) pBuffer->Release();
    if (pKavra != nullptr) pKavra->Release();
    return dwResult;
}

// Every entry point asks for software buffers; the Random variants pick the file at random, and
// the Different ones pick a new file for each buffer.
DWORD Test_MixMultipleSWBuffersToOneObject() { return MixSameWaveSingleObject(FALSE, FALSE, TRUE); }
DWORD Test_MixMultipleSWBuffersToMultipleObjects() { return MixSameWaveMultipleObjects(FALSE, FALSE, TRUE); }
// The one-buffer case always plays the fixed wave file.
DWORD Test_MixSingleSWBufferManyTimes() { return MixSameWaveOneBuffer(FALSE, TRUE); }
DWORD Test_MixMultipleSWBuffersToOneObjectRandom() { return MixSameWaveSingleObject(TRUE, FALSE, TRUE); }
DWORD Test_MixMultipleSWBuffersToMultipleObjectsRandom() { return MixSameWaveMultipleObjects(TRUE, FALSE, TRUE); }
DWORD Test_MixMultipleSWBuffersToOneObjectRandomDifferent() { return MixSameWaveSingleObject(TRUE, TRUE, TRUE); }
DWORD Test_MixMultipleSWBuffersToMultipleObjectsRandomDifferent() {
    return MixSameWaveMultipleObjects(TRUE, TRUE, TRUE);
}
