// Capability validation and certification (cases 1, 34.0 to 34.4): what the driver
// reports about itself, checked for consistency and then taken at its word.
#include "module/families/capabilities.h"

#include <functional>

#include "module/host/devices.h"
#include "module/host/shellwindow.h"
#include "module/support/banners.h"
#include "module/support/clist.h"
#include "module/support/formats.h"
#include "module/support/formatsearch.h"
#include "module/support/testsupport.h"
#include "module/support/wrappersetup.h"
#include "tkavra/tkavra.h"

namespace {

// The device object of one case, released when the case returns.
struct DeviceObject {
    ItKavra* pKavra = nullptr;

    DeviceObject() = default;
    DeviceObject(const DeviceObject&) = delete;
    DeviceObject& operator=(const DeviceObject&) = delete;
    ~DeviceObject() {
        if (pKavra != nullptr) pKavra->Release();
    }
};

// What a count check holds: the device object and every buffer it made, all still
// playing until the end of the case. The buffers go before their device object.
struct CountSession : DeviceObject {
    CList buffers;

    ~CountSession() {
        buffers.ReleaseListData();
        buffers.Empty();
    }
};

HRESULT ReadCaps(ItKavra* pKavra, KAVRACAPS* caps) {
    *caps = KAVRACAPS{};
    caps->dwSize = sizeof *caps;
    return pKavra->GetCaps(caps);
}

// The selected playback device at the normal level, and its caps.
HRESULT OpenWithCaps(DeviceObject* device, KAVRACAPS* caps) {
    HRESULT hr = CreateTKavraObject(g_lpKavraGuid, &device->pKavra, MainWindowHandle(), KAVRASCL_NORMAL);
    if (KAVRA_FAILED(hr)) return hr;
    return ReadCaps(device->pKavra, caps);
}

// One second of the format, or less when the card's free memory is smaller (whole
// blocks of it); a free memory of 0 sets no limit.
DWORD HardwareBufferBytes(const tWAVEFORMATEX& format, DWORD dwFreeHwMemBytes) {
    DWORD bytes = format.nAvgBytesPerSec;
    if (dwFreeHwMemBytes != 0 && dwFreeHwMemBytes < bytes) {
        bytes = dwFreeHwMemBytes - dwFreeHwMemBytes % format.nBlockAlign;
    }
    return bytes;
}

// How many buffers a count check still has to make, and the caps field it reads
// that from, with the field's value.
struct FreeCount {
    DWORD dwLeft;
    DWORD dwReported;
    const char* szField;
};

FreeCount FreeMixing(const KAVRACAPS& caps, BOOL fStatic) {
    return fStatic ? FreeCount{caps.dwFreeHwMixingStaticBuffers, caps.dwFreeHwMixingStaticBuffers,
                               "dwFreeHwMixingStaticBuffers"}
                   : FreeCount{caps.dwFreeHwMixingStreamingBuffers, caps.dwFreeHwMixingStreamingBuffers,
                               "dwFreeHwMixingStreamingBuffers"};
}

FreeCount Free3D(const KAVRACAPS& caps, BOOL fStatic) {
    return fStatic ? FreeCount{caps.dwFreeHw3DStaticBuffers, caps.dwFreeHw3DStaticBuffers, "dwFreeHw3DStaticBuffers"}
                   : FreeCount{caps.dwFreeHw3DStreamingBuffers, caps.dwFreeHw3DStreamingBuffers,
                               "dwFreeHw3DStreamingBuffers"};
}

void LogCountFailure(const char* szMessage) {
    g_IShell->Log(1, "%s", szMessage);
    LogFailBanner();
}

// Whether a plain (not 3D) hardware buffer of the kind can be had: one is created
// and released at once.
bool PlainHardwareBufferWorks(ItKavra* pKavra, const KAVRACAPS& caps, BOOL fStatic) {
    tWAVEFORMATEX format{};
    FillPcmWfx(&format, 2, 44100, 16);
    KAVRABUFFERDESC desc{};
    desc.dwSize = KAVRABUFFERDESC_SIZE;
    desc.dwFlags = KAVRABCAPS_LOCHARDWARE | (fStatic ? KAVRABCAPS_STATIC : 0);
    desc.dwBufferBytes = HardwareBufferBytes(format, caps.dwFreeHwMemBytes);
    desc.lpwfxFormat = &format;
    ItKavraBuffer* pBuffer = nullptr;
    const HRESULT hr = pKavra->CreateSoundBuffer(&desc, &pBuffer, nullptr);
    if (pBuffer != nullptr) pBuffer->Release();
    return KAVRA_SUCCEEDED(hr);
}

// Creates hardware buffers of the kind, plays each looping and keeps it, while
// `remaining` of the latest caps is not 0. *caps holds the caps read last. PASS or
// FAIL; every buffer made is in the session's list.
DWORD CreateUntilNoneFree(CountSession* session, KAVRACAPS* caps, BOOL fStatic, BOOL f3D,
                          const std::function<FreeCount(const KAVRACAPS&)>& remaining) {
    ItKavra* const pKavra = session->pKavra;
    FreeCount free = remaining(*caps);
    while (free.dwLeft != 0) {
        if (session->buffers.m_dwCount >= kMaxCountedHardwareBuffers) {
            g_IShell->Log(1,
                          "FAIL: KAVRACAPS::%s = %u after %u hardware buffers were created and played; "
                          "the free count does not drop",
                          free.szField, free.dwReported, session->buffers.m_dwCount);
            LogFailBanner();
            return TPR_FAIL;
        }
        tWAVEFORMATEX format{};
        if (KAVRA_FAILED(GetRandomSupportedWaveFormat(&format, pKavra, FALSE, TRUE, fStatic, f3D))) {
            LogCountFailure("FAIL: cannot find a supported wave format when caps said yes");
            return TPR_FAIL;
        }
        KAVRABUFFERDESC desc{};
        desc.dwSize = KAVRABUFFERDESC_SIZE;
        desc.dwFlags = KAVRABCAPS_LOCHARDWARE | (fStatic ? KAVRABCAPS_STATIC : 0) | (f3D ? KAVRABCAPS_CTRL3D : 0);
        desc.dwBufferBytes = HardwareBufferBytes(format, caps->dwFreeHwMemBytes);
        desc.lpwfxFormat = &format;
        ItKavraBuffer* pBuffer = nullptr;
        if (KAVRA_FAILED(pKavra->CreateSoundBuffer(&desc, &pBuffer, nullptr))) {
            if (pBuffer != nullptr) pBuffer->Release();
            LogCountFailure("FAIL: cannot create a hardware buffer when caps says yes");
            return TPR_FAIL;
        }
        if (KAVRA_FAILED(pBuffer->Play(0, 0, KAVRABPLAY_LOOPING))) {
            LogCountFailure("FAIL: cannot play a hardware buffer after create it");
            pBuffer->Release();
            return TPR_FAIL;
        }
        if (session->buffers.AddTail(pBuffer) == nullptr) {
            LogCountFailure("FAIL: cannot allocate memory for list node");
            pBuffer->Release();
            return TPR_FAIL;
        }
        // Caps that cannot be read any more leave the count unchecked: that is no pass.
        if (KAVRA_FAILED(ReadCaps(pKavra, caps))) {
            LogFailBanner();
            return TPR_FAIL;
        }
        free = remaining(*caps);
    }
    return TPR_PASS;
}

// A consistency rule of the caps: `value` must not exceed `limit`.
struct MemberCheck {
    DWORD KAVRACAPS::*value;
    DWORD KAVRACAPS::*limit;
    const char* szMessage;
};

constexpr MemberCheck kMemberChecks[] = {
    {&KAVRACAPS::dwFreeHw3DAllBuffers, &KAVRACAPS::dwMaxHw3DAllBuffers,
     "FAIL: KAVRACAPS::dwFreeHw3DAllBuffers = %d\tKAVRACAPS::dwMaxHw3DAllBuffers = %d"},
    {&KAVRACAPS::dwFreeHw3DStaticBuffers, &KAVRACAPS::dwMaxHw3DStaticBuffers,
     "FAIL: KAVRACAPS::dwFreeHw3DStaticBuffers = %d\tKAVRACAPS::dwMaxHw3DStaticBuffers = %d"},
    {&KAVRACAPS::dwFreeHw3DStreamingBuffers, &KAVRACAPS::dwMaxHw3DStreamingBuffers,
     "FAIL: KAVRACAPS::dwFreeHw3DStreamingBuffers = %d\tKAVRACAPS::dwMaxHw3DStreamingBuffers = %d"},
    {&KAVRACAPS::dwFreeHwMemBytes, &KAVRACAPS::dwTotalHwMemBytes,
     "FAIL: KAVRACAPS::dwFreeHwMemBytes = %d\tKAVRACAPS::dwTotalHwMemBytes = %d"},
    {&KAVRACAPS::dwFreeHwMixingAllBuffers, &KAVRACAPS::dwMaxHwMixingAllBuffers,
     "FAIL: KAVRACAPS::dwFreeHwMixingAllBuffers = %d\tKAVRACAPS::dwMaxHwMixingAllBuffers = %d"},
    {&KAVRACAPS::dwFreeHwMixingStaticBuffers, &KAVRACAPS::dwMaxHwMixingStaticBuffers,
     "FAIL: KAVRACAPS::dwFreeHwMixingStaticBuffers = %d\tKAVRACAPS::dwMaxHwMixingStaticBuffers = %d"},
    {&KAVRACAPS::dwFreeHwMixingStreamingBuffers, &KAVRACAPS::dwMaxHwMixingStreamingBuffers,
     "FAIL: KAVRACAPS::dwFreeHwMixingStreamingBuffers = %d\tKAVRACAPS::dwMaxHwMixingStreamingBuffers = %d"},
    {&KAVRACAPS::dwMinSecondarySampleRate, &KAVRACAPS::dwMaxSecondarySampleRate,
     "FAIL: KAVRACAPS::dwMinSecondarySampleRate = %d\tKAVRACAPS::dwMaxSecondarySampleRate = %d"},
    {&KAVRACAPS::dwMaxContigFreeHwMemBytes, &KAVRACAPS::dwFreeHwMemBytes,
     "FAIL: KAVRACAPS::dwMaxContigFreeHwMemBytes = %d\tKAVRACAPS::dwFreeHwMemBytes = %d"},
};

// Less free hardware memory than this, yet some, is no usable amount.
constexpr DWORD kMinFreeHwMemBytes = 64;

}  // namespace

DWORD CheckVarnelCertification() {
    DeviceObject device;
    KAVRACAPS caps;
    if (KAVRA_FAILED(OpenWithCaps(&device, &caps))) {
        LogFailBanner();
        return TPR_FAIL;
    }
    if (caps.dwFlags & KAVRACAPS_CERTIFIED) {
        g_IShell->Log(4, "The driver is Varnel CERTIFIED");
        return TPR_PASS;
    }
    g_IShell->Log(4, "FAIL: The driver is NOT Varnel CERTIFIED");
    LogFailBanner();
    return TPR_FAIL;
}

bool CapsMembersConsistent(const KAVRACAPS& caps) {
    for (const MemberCheck& check : kMemberChecks) {
        if (caps.*check.value > caps.*check.limit) {
            g_IShell->Log(1, check.szMessage, static_cast<int>(caps.*check.value),
                          static_cast<int>(caps.*check.limit));
            return false;
        }
    }
    if (caps.dwFreeHwMemBytes != 0 && caps.dwFreeHwMemBytes < kMinFreeHwMemBytes) {
        g_IShell->Log(1, "FAIL: KAVRACAPS::dwFreeHwMemBytes = %d", static_cast<int>(caps.dwFreeHwMemBytes));
        return false;
    }
    return true;
}

DWORD ValidateMembers() {
    DeviceObject device;
    KAVRACAPS caps;
    const bool fConsistent = KAVRA_SUCCEEDED(OpenWithCaps(&device, &caps)) && CapsMembersConsistent(caps);
    if (device.pKavra != nullptr) {
        device.pKavra->Release();
        device.pKavra = nullptr;
    }
    if (!fConsistent) {
        LogFailBanner();
        return TPR_FAIL;
    }
    return TPR_PASS;
}

DWORD ValidateHWMixingBuffersCount(BOOL fStatic) {
    CountSession session;
    KAVRACAPS caps;
    if (KAVRA_FAILED(OpenWithCaps(&session, &caps))) {
        LogFailBanner();
        return TPR_FAIL;
    }
    // Nothing of the kind free: nothing to check.
    if (FreeMixing(caps, fStatic).dwLeft == 0) return TPR_PASS;

    // The free buffers that are not also 3D buffers; when all of them are, a plain
    // hardware buffer that can really be had makes every free one count.
    bool fPlainWorks = false;
    auto remaining = [&](const KAVRACAPS& now) {
        FreeCount free = FreeMixing(now, fStatic);
        if (!fPlainWorks) free.dwLeft -= Free3D(now, fStatic).dwReported;
        return free;
    };
    if (remaining(caps).dwLeft == 0) {
        if (!PlainHardwareBufferWorks(session.pKavra, caps, fStatic)) return TPR_PASS;
        fPlainWorks = true;
    }
    return CreateUntilNoneFree(&session, &caps, fStatic, FALSE, remaining);
}

DWORD ValidateHW3DMixingBuffersCount(BOOL fStatic) {
    CountSession session;
    KAVRACAPS caps;
    if (KAVRA_FAILED(OpenWithCaps(&session, &caps))) {
        LogFailBanner();
        return TPR_FAIL;
    }
    return CreateUntilNoneFree(&session, &caps, fStatic, TRUE,
                               [fStatic](const KAVRACAPS& now) { return Free3D(now, fStatic); });
}

DWORD Test_CertifyVarnelCertification() { return CheckVarnelCertification(); }
DWORD Test_CapsValidateMembers() { return ValidateMembers(); }
DWORD Test_CapsValidateHWMixingStreamingBuffersCount() { return ValidateHWMixingBuffersCount(FALSE); }
DWORD Test_CapsValidateHWMixingStaticBuffersCount() { return ValidateHWMixingBuffersCount(TRUE); }
DWORD Test_CapsValidateHW3DMixingStreamingBuffersCount() { return ValidateHW3DMixingBuffersCount(FALSE); }
DWORD Test_CapsValidateHW3DMixingStaticBuffersCount() { return ValidateHW3DMixingBuffersCount(TRUE); }
