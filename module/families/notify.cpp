// Position notification tests (cases 80.1 to 80.5 and 210.1 to 210.5). Each pass
// registers a list of positions, plays or captures the one-second buffer once and
// watches the events for 2000 ms: every event must be signalled, and never one for a
// later offset while an earlier one is still clear.
#include "module/families/notify.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "module/host/devices.h"
#include "module/host/shellwindow.h"
#include "module/support/banners.h"
#include "module/support/capturebuffers.h"
#include "module/support/formats.h"
#include "module/support/formatsearch.h"
#include "module/support/random.h"
#include "module/support/testsupport.h"
#include "module/support/wrappersetup.h"
#include "sys/clock.h"
#include "sys/event.h"
#include "tkavra/tkavra.h"

namespace {

constexpr DWORD kWatchSweeps = 40;  // 40 sweeps 50 ms apart: the 2000 ms watch
constexpr DWORD kSweepSpacingMs = 50;
constexpr double kToneHz = 800.0;

// One pass's positions and the events the driver signals for them.
struct PositionList {
    KAVRABPOSITIONNOTIFY entries[kMaxNotifyPositions] = {};
    std::shared_ptr<sys::Event> events[kMaxNotifyPositions];
    DWORD count = 0;
};

// Block `block` moved `shift` bytes back; the head of the buffer stays at 0.
// Pass 0 draws a fresh shift for every position it moves; later passes move all of
// them by pass - 1 bytes, so pass 1 lands on the block boundaries.
DWORD BlockOffset(DWORD block, DWORD blockAlign, DWORD pass) {
    if (block == 0) return 0;
    const DWORD shift = pass == 0 ? GetRandomDWORD(blockAlign) : pass - 1;
    return block * blockAlign - shift;
}

// The positions of one pass over a buffer of `bytes`, with a new clear event each.
HRESULT BuildList(DWORD pass, DWORD bytes, DWORD blockAlign, BOOL fMulti, BOOL fRandom, BOOL fHead,
                  PositionList* list) {
    const DWORD blocks = bytes / blockAlign;
    list->count = 0;
    if (fMulti) {
        for (DWORD k = 0; k < kMaxNotifyPositions; ++k) {
            // 64-bit so that a large buffer cannot wrap the product.
            const DWORD block = fRandom ? GetRandomDWORD(blocks)
                                        : static_cast<DWORD>(std::uint64_t{blocks} * k / kMaxNotifyPositions);
            list->entries[k].dwOffset = BlockOffset(block, blockAlign, pass);
        }
        list->count = kMaxNotifyPositions;
        if (fRandom) {
            std::sort(list->entries, list->entries + list->count,
                      [](const KAVRABPOSITIONNOTIFY& a, const KAVRABPOSITIONNOTIFY& b) { return PosComp(&a, &b) < 0; });
            list->count = DelDuplicate(list->entries, list->count);
        }
    } else {
        if (fRandom) {
            list->entries[0].dwOffset = BlockOffset(GetRandomDWORD(blocks), blockAlign, pass);
        } else if (fHead) {
            list->entries[0].dwOffset = pass;
        } else {
            list->entries[0].dwOffset = pass == 0 ? KAVRABPN_OFFSETSTOP : bytes - pass;
        }
        list->count = 1;
    }
    // Events only for the entries left, so none is made for a removed duplicate.
    for (DWORD i = 0; i < list->count; ++i) {
        try {
            list->events[i] = sys::Event::Create(sys::Event::ResetMode::Manual, false);
        } catch (...) {
            list->events[i].reset();
        }
        if (list->events[i] == nullptr) {
            g_IShell->Log(1, "FAIL: could not create a notification event");
            return E_FAIL;
        }
        list->entries[i].hEventNotify = list->events[i].get();
    }
    return S_OK;
}

// The 2000 ms watch. Entries are tested from the last offset to the first: the
// driver signals them in offset order, so a later one seen set while an earlier one
// is still clear is a wrong order, not a race with the driver. All 40 sweeps run,
// and every finding is logged.
HRESULT Watch(const PositionList& list) {
    HRESULT hr = S_OK;
    bool seen[kMaxNotifyPositions] = {};
    for (DWORD sweep = 0; sweep < kWatchSweeps; ++sweep) {
        int lastSignaled = -1;
        for (int i = static_cast<int>(list.count) - 1; i >= 0; --i) {
            if (seen[i]) continue;
            const sys::WaitResult wait = sys::WaitFor(list.events[i].get(), 0);
            if (wait == sys::WaitResult::Signaled) {
                if (lastSignaled == -1) lastSignaled = i;
                g_IShell->Log(4, "Notification event %d signaled", i);
                seen[i] = true;
            } else if (wait == sys::WaitResult::Timeout) {
                if (lastSignaled != -1) {
                    g_IShell->Log(1, "Notification order is abnormal: iLastSignaled = %d, i = %d", lastSignaled, i);
                    hr = E_FAIL;
                }
            } else {
                g_IShell->Log(1, "ERROR: WaitForSingleObject on the notify event returned 0x%08x",
                              static_cast<unsigned>(wait));
                hr = E_FAIL;
            }
        }
        sys::Clock::Sleep(kSweepSpacingMs);
    }
    for (DWORD i = 0; i < list.count; ++i) {
        if (!seen[i]) {
            g_IShell->Log(1, "!!! Notification Event %d at offset 0x%08x is not signaled after 2000 ms",
                          static_cast<int>(i), list.entries[i].dwOffset);
            hr = E_FAIL;
        }
    }
    return hr;
}

// The whole buffer holds an 800 Hz tone. Only what the lock handed out is written.
HRESULT FillWithTone(ItKavraBuffer* pBuffer, const KAVRABUFFERDESC& desc) {
    void* pAudio = nullptr;
    DWORD dwLocked = 0;
    HRESULT hr = pBuffer->Lock(0, desc.dwBufferBytes, &pAudio, &dwLocked, nullptr, nullptr, 0);
    if (KAVRA_FAILED(hr)) return hr;
    KAVRABUFFERDESC locked = desc;
    locked.dwBufferBytes = dwLocked;
    hr = GenerateSineWave(&locked, pAudio, kToneHz);
    if (KAVRA_FAILED(hr)) g_IShell->Log(4, "FAIL: failed to generate sine wave");
    const HRESULT hrUnlock = pBuffer->Unlock(pAudio, dwLocked, nullptr, 0);
    return KAVRA_FAILED(hr) ? hr : hrUnlock;
}

// Every pass 0 ... blockAlign: its list of positions set, the buffer started by
// `start`, the positions watched and the buffer stopped. Runs only when `hr`
// succeeded; the first failing status.
template <class Buffer, class Start>
HRESULT RunPasses(Buffer* buffer, ItKavraNotify* notify, DWORD bytes, DWORD blockAlign, BOOL fMulti, BOOL fRandom,
                  BOOL fHead, HRESULT hr, Start start) {
    for (DWORD pass = 0; KAVRA_SUCCEEDED(hr) && pass <= blockAlign; ++pass) {
        PositionList list;
        hr = BuildList(pass, bytes, blockAlign, fMulti, fRandom, fHead, &list);
        if (KAVRA_SUCCEEDED(hr)) hr = notify->SetNotificationPositions(list.count, list.entries);
        if (KAVRA_SUCCEEDED(hr)) hr = start();
        if (KAVRA_SUCCEEDED(hr)) {
            hr = Watch(list);
            buffer->Stop();
        }
    }
    return hr;
}

DWORD EndResult(HRESULT hr) {
    if (KAVRA_SUCCEEDED(hr)) return TPR_PASS;
    LogFailBanner();
    return TPR_FAIL;
}

// Runs kavraNotify over the eight playback buffer kinds, stopping at the first
// that does not pass.
DWORD NotifyOverBufferKinds(BOOL fMulti, BOOL fRandom, BOOL fHead) {
    for (BOOL fStatic = FALSE; fStatic <= TRUE; ++fStatic) {
        for (BOOL f3D = FALSE; f3D <= TRUE; ++f3D) {
            for (BOOL fDeferred = FALSE; fDeferred <= TRUE; ++fDeferred) {
                const DWORD dwResult = kavraNotify(fDeferred, fStatic, f3D, fMulti, fRandom, fHead);
                if (dwResult != TPR_PASS) {
                    g_IShell->Log(1, "FAIL: fDeferred = %d, f3D = %d, fStatic = %d", fDeferred, f3D, fStatic);
                    return dwResult;
                }
            }
        }
    }
    return TPR_PASS;
}

}  // namespace

int PosComp(const KAVRABPOSITIONNOTIFY* first, const KAVRABPOSITIONNOTIFY* second) {
    if (first->dwOffset < second->dwOffset) return -1;
    return first->dwOffset > second->dwOffset ? 1 : 0;
}

DWORD DelDuplicate(KAVRABPOSITIONNOTIFY* entries, DWORD count) {
    if (count == 0) return 0;
    // Each entry is compared with the last one kept, so a run of any length
    // collapses to its first entry.
    DWORD kept = 1;
    for (DWORD i = 1; i < count; ++i) {
        if (entries[i].dwOffset != entries[kept - 1].dwOffset) entries[kept++] = entries[i];
    }
    return kept;
}

DWORD kavraNotify(BOOL fDeferred, BOOL fStatic, BOOL f3D, BOOL fMulti, BOOL fRandom, BOOL fHead) {
    ItKavra* pKavra = nullptr;
    ItKavraBuffer* pBuffer = nullptr;
    ItKavraNotify* pNotify = nullptr;
    tWAVEFORMATEX wfx{};
    KAVRABUFFERDESC desc{};
    KAVRABCAPS caps{};

    HRESULT hr = CreateTKavraObject(g_lpKavraGuid, &pKavra, MainWindowHandle(), KAVRASCL_NORMAL);
    if (KAVRA_SUCCEEDED(hr)) {
        hr = GetRandomSupportedWaveFormat(&wfx, pKavra, FALSE, FALSE, fStatic, f3D);
        if (KAVRA_FAILED(hr)) g_IShell->Log(4, "FAIL: did not find a proper wave format");
    }
    if (KAVRA_SUCCEEDED(hr)) {
        desc.dwSize = KAVRABUFFERDESC_SIZE;
        desc.dwFlags = KAVRABCAPS_CTRLPOSITIONNOTIFY | (fStatic ? KAVRABCAPS_STATIC : 0) |
                       (f3D ? KAVRABCAPS_CTRL3D : 0) | (fDeferred ? KAVRABCAPS_LOCDEFER : 0);
        desc.dwBufferBytes = wfx.nAvgBytesPerSec;
        desc.lpwfxFormat = &wfx;
        hr = pKavra->CreateSoundBuffer(&desc, &pBuffer, nullptr);
    }
    if (KAVRA_SUCCEEDED(hr)) {
        caps.dwSize = sizeof caps;
        hr = pBuffer->GetCaps(&caps);
    }
    if (KAVRA_SUCCEEDED(hr)) hr = pBuffer->QueryInterface(IID_ItKavraNotify, reinterpret_cast<void**>(&pNotify));
    const DWORD blockAlign = wfx.nBlockAlign;
    if (KAVRA_SUCCEEDED(hr)) hr = FillWithTone(pBuffer, desc);

    hr = RunPasses(pBuffer, pNotify, desc.dwBufferBytes, blockAlign, fMulti, fRandom, fHead, hr, [&] {
        HRESULT hrStart = pBuffer->Play(0, 0, 0);
        if (KAVRA_SUCCEEDED(hrStart) && fDeferred) {
            DWORD dwStatus = 0;
            hrStart = pBuffer->GetStatus(&dwStatus);
        }
        return hrStart;
    });

    if (pNotify != nullptr) pNotify->Release();
    if (pBuffer != nullptr) pBuffer->Release();
    if (pKavra != nullptr) pKavra->Release();
    return EndResult(hr);
}

DWORD kavracNotify(BOOL fMulti, BOOL fRandom, BOOL fHead) {
    ItKavraCapture* pCapture = nullptr;
    ItKavraCaptureBuffer* pBuffer = nullptr;
    ItKavraNotify* pNotify = nullptr;
    tWAVEFORMATEX wfx{};
    KAVRACBUFFERDESC desc{};
    DWORD blockAlign = 1;

    HRESULT hr = CreateTKavraCaptureObject(g_lpKavraCGuid, &pCapture);
    if (KAVRA_SUCCEEDED(hr)) hr = CreateArbitraryCaptureBuffer(pCapture, &pBuffer, 1, &desc, &wfx);
    if (KAVRA_SUCCEEDED(hr)) {
        blockAlign = wfx.nBlockAlign;
        hr = pBuffer->QueryInterface(IID_ItKavraNotify, reinterpret_cast<void**>(&pNotify));
    }

    hr = RunPasses(pBuffer, pNotify, desc.dwBufferBytes, blockAlign, fMulti, fRandom, fHead, hr,
                   [&] { return pBuffer->Start(0); });

    if (pNotify != nullptr) pNotify->Release();
    if (pBuffer != nullptr) pBuffer->Release();
    if (pCapture != nullptr) pCapture->Release();
    return EndResult(hr);
}

DWORD Test_BufferMultiNotify() { return NotifyOverBufferKinds(TRUE, FALSE, TRUE); }
DWORD Test_BufferRandomMultiNotify() { return NotifyOverBufferKinds(TRUE, TRUE, TRUE); }
DWORD Test_BufferRandomSingleNotify() { return NotifyOverBufferKinds(FALSE, TRUE, TRUE); }
DWORD Test_BufferNotifyHead() { return NotifyOverBufferKinds(FALSE, FALSE, TRUE); }
DWORD Test_BufferNotifyEnd() { return NotifyOverBufferKinds(FALSE, FALSE, FALSE); }
DWORD Test_CaptureBufferMultiNotify() { return kavracNotify(TRUE, FALSE, TRUE); }
DWORD Test_CaptureBufferRandomMultiNotify() { return kavracNotify(TRUE, TRUE, TRUE); }
DWORD Test_CaptureBufferRandomSingleNotify() { return kavracNotify(FALSE, TRUE, TRUE); }
DWORD Test_CaptureBufferNotifyHead() { return kavracNotify(FALSE, FALSE, TRUE); }
DWORD Test_CaptureBufferNotifyEnd() { return kavracNotify(FALSE, FALSE, FALSE); }
