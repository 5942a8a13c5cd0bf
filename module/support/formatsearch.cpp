/*
 * Searches the module's PCM table for formats a device accepts, and fills a buffer with the test
 * tone. Both searches read the device caps once and filter each row through IsWaveFormatSupported.
 * With create, they also require that a trial buffer of the row is really created, and each trial
 * buffer is released at once. The first-match search stops at the earliest row in table order,
 * while the random one collects every acceptable row index and draws one with the module seed,
 * advancing it.
 */
#include "module/support/formatsearch.h"

#include <algorithm>

#include "module/support/formats.h"
#include "module/support/random.h"

namespace {

// The caps record is zeroed and its size set before the call, since the record is passed with its
// own size.
HRESULT ReadCaps(ItKavra* device, KAVRACAPS* caps) {
    *caps = KAVRACAPS{};
    caps->dwSize = sizeof *caps;
    return device->GetCaps(caps);
}

// The description of a trial buffer of `format`. The primary buffer is described
// without size and format: the interface takes none for it.
KAVRABUFFERDESC TrialDescription(tWAVEFORMATEX* format, DWORD bytes, BOOL primary, BOOL isStatic, BOOL is3D) {
    KAVRABUFFERDESC description{};
    description.dwSize = KAVRABUFFERDESC_SIZE;
    description.dwFlags = KAVRABCAPS_LOCHARDWARE | (primary ? KAVRABCAPS_PRIMARYBUFFER : 0) |
                          (isStatic ? KAVRABCAPS_STATIC : 0) | (is3D ? KAVRABCAPS_CTRL3D : 0);
    description.dwBufferBytes = primary ? 0 : bytes;
    description.lpwfxFormat = primary ? nullptr : format;
    return description;
}

// Creates and at once releases a trial buffer; its creation status.
HRESULT TryCreate(ItKavra* device, const KAVRABUFFERDESC& description) {
    ItKavraBuffer* buffer = nullptr;
    HRESULT hr = device->CreateSoundBuffer(&description, &buffer, nullptr);
    // A failing creation may still have handed out an object, so any non-null result is released
    // whatever the status.
    if (buffer != nullptr) buffer->Release();
    return hr;
}

}  // namespace

HRESULT GetSupportedWaveFormat(tWAVEFORMATEX* format, ItKavra* device, BOOL primary, BOOL create, BOOL isStatic,
                               BOOL is3D) {
    KAVRACAPS caps;
    HRESULT hr = ReadCaps(device, &caps);
    if (KAVRA_FAILED(hr)) return hr;

    // Returned when nothing fits: E_FAIL when no row passed the caps filter or create was off,
    // otherwise the failure of the last trial creation.
    HRESULT lastCreation = E_FAIL;
    for (const WAVEPCMFORMATS& row : g_PCMWaveFormats) {
        tWAVEFORMATEX candidate{};
        FillOutPCMWaveFormat(row, &candidate);
        if (!IsWaveFormatSupported(&candidate, caps.dwFlags, primary != FALSE)) continue;
        if (create) {
            // The trial holds one second of audio, nAvgBytesPerSec bytes: 8000 bytes for the first
            // row, 8 kHz mono 8-bit.
            lastCreation = TryCreate(device, TrialDescription(&candidate, candidate.nAvgBytesPerSec, primary,
                                                              isStatic, is3D));
            if (KAVRA_FAILED(lastCreation)) continue;
        }
        *format = candidate;
        g_IShell->Log(4, "found a suitable wave format");
        return KAVRA_OK;
    }
    g_IShell->Log(1, "did not find a proper wfx");
    return lastCreation;
}

HRESULT GetRandomSupportedWaveFormat(tWAVEFORMATEX* format, ItKavra* device, BOOL primary, BOOL create,
                                     BOOL isStatic, BOOL is3D) {
    KAVRACAPS caps;
    HRESULT hr = ReadCaps(device, &caps);
    if (KAVRA_FAILED(hr)) return hr;

    int supported[kPCMWaveFormatCount];
    DWORD cSupportedPCM = 0;
    for (int i = 0; i < kPCMWaveFormatCount; ++i) {
        tWAVEFORMATEX candidate{};
        FillOutPCMWaveFormat(g_PCMWaveFormats[i], &candidate);
        if (!IsWaveFormatSupported(&candidate, caps.dwFlags, primary != FALSE)) continue;
        if (create) {
            DWORD bytes = candidate.nAvgBytesPerSec;
            // Unlike in the first-match search, the trial size is capped by free hardware memory
            // when the device reports any.
            if (caps.dwFreeHwMemBytes != 0) bytes = std::min(bytes, caps.dwFreeHwMemBytes);
            if (KAVRA_FAILED(TryCreate(device, TrialDescription(&candidate, bytes, primary, isStatic, is3D)))) continue;
        }
        // Indices rather than records are kept, and at most 28 are stored since each row is
        // visited once.
        supported[cSupportedPCM++] = i;
    }
    if (cSupportedPCM == 0) {
        g_IShell->Log(1, "did not find a proper wfx");
        return E_FAIL;
    }
    g_IShell->Log(4, "found some proper wfx, cSupportedPCM = %d", static_cast<int>(cSupportedPCM));
    // GetRandomDWORD(n) yields 0..n-1, so the drawn index is always one of those collected.
    return FillOutPCMWaveFormat(g_PCMWaveFormats[supported[GetRandomDWORD(cSupportedPCM)]], format);
}

HRESULT FillBufferWithSineWave(ItKavraBuffer* buffer, double frequency) {
    KAVRABCAPS caps{};
    caps.dwSize = sizeof caps;
    HRESULT hr = buffer->GetCaps(&caps);
    if (KAVRA_FAILED(hr)) return hr;
    tWAVEFORMATEX format{};
    hr = buffer->GetFormat(&format, sizeof format, nullptr);
    if (KAVRA_FAILED(hr)) return hr;

    void* audio = nullptr;
    DWORD locked = 0;
    // The whole buffer is locked at once and only the first region pointer is used, which is why
    // the locked byte count must equal the buffer's capacity.
    hr = buffer->Lock(0, 0, &audio, &locked, nullptr, nullptr, KAVRABLOCK_ENTIREBUFFER);
    if (KAVRA_FAILED(hr)) return hr;
    // On this and every later failure the lock is undone before returning.
    if (locked != caps.dwBufferBytes) {
        g_IShell->Log(1, "FAIL: lock whole buffer byte number is not equal to buffer capacity");
        buffer->Unlock(audio, locked, nullptr, 0);
        return E_FAIL;
    }
    // The tone generator takes a description, so one is built from the buffer's own size and its
    // reported format.
    KAVRABUFFERDESC description{};
    description.dwSize = KAVRABUFFERDESC_SIZE;
    description.dwBufferBytes = caps.dwBufferBytes;
    description.lpwfxFormat = &format;
    hr = GenerateSineWave(&description, audio, frequency);
    if (KAVRA_FAILED(hr)) {
        buffer->Unlock(audio, locked, nullptr, 0);
        return hr;
    }
    return buffer->Unlock(audio, locked, nullptr, 0);
}
