/*
 * Probes every PCM format row by creating a trial capture buffer of the requested length and
 * releasing it at once. It then picks one accepted row at random and creates the real buffer in
 * it. The description handed back is pointed at the caller's format, because the one actually used
 * points at a local.
 */
#include "module/support/capturebuffers.h"

#include "module/support/formats.h"
#include "module/support/random.h"

namespace {

// A capture description of `seconds` seconds of `format` (which it points at).
KAVRACBUFFERDESC SecondsOf(tWAVEFORMATEX* format, DWORD seconds) {
    // The size is whole seconds of the format's average byte rate: 2 s at 176400 bytes per second
    // gives 352800 bytes.
    KAVRACBUFFERDESC description{};
    description.dwSize = KAVRACBUFFERDESC_SIZE;
    description.dwFlags = 0;
    description.dwBufferBytes = seconds * format->nAvgBytesPerSec;
    description.dwReserved = 0;
    description.lpwfxFormat = format;
    return description;
}

}  // namespace

HRESULT CreateArbitraryCaptureBuffer(ItKavraCapture* capture, ItKavraCaptureBuffer** buffer, DWORD seconds,
                                     KAVRACBUFFERDESC* description, tWAVEFORMATEX* format) {
    *buffer = nullptr;
    int supported[kPCMWaveFormatCount];
    int cSupportedPCM = 0;
    for (int i = 0; i < kPCMWaveFormatCount; ++i) {
        tWAVEFORMATEX candidate{};
        FillOutPCMWaveFormat(g_PCMWaveFormats[i], &candidate);
        KAVRACBUFFERDESC trial = SecondsOf(&candidate, seconds);
        ItKavraCaptureBuffer* probe = nullptr;
        HRESULT hr = capture->CreateCaptureBuffer(&trial, &probe, nullptr);
        // A probe handed back together with a failing result is released too, so no trial buffer
        // outlives the loop.
        if (probe != nullptr) probe->Release();
        if (KAVRA_SUCCEEDED(hr)) supported[cSupportedPCM++] = i;
    }
    if (cSupportedPCM == 0) {
        g_IShell->Log(1, "did not find a proper wfx");
        return E_FAIL;
    }
    g_IShell->Log(4, "found some proper wfx, cSupportedPCM = %d", cSupportedPCM);

    tWAVEFORMATEX chosen{};
    FillOutPCMWaveFormat(g_PCMWaveFormats[supported[GetRandomDWORD(static_cast<DWORD>(cSupportedPCM))]], &chosen);
    KAVRACBUFFERDESC used = SecondsOf(&chosen, seconds);
    HRESULT hr = capture->CreateCaptureBuffer(&used, buffer, nullptr);
    if (KAVRA_FAILED(hr)) {
        if (*buffer != nullptr) {
            (*buffer)->Release();
            *buffer = nullptr;
        }
        return hr;
    }
    if (description != nullptr) {
        *description = used;
        // `chosen` is a local, and pointing the caller's copy at it would leave a dangling pointer
        // once this returns.
        description->lpwfxFormat = format;
    }
    if (format != nullptr) *format = chosen;
    return hr;
}
