/*
 * Probes how many secondary and hardware buffers a device can take. Each probe reads the device
 * caps; the CreateKavra forms open the selected device themselves, run the probe on it and release
 * it on return through DeviceRef. When the caps alone cannot answer, a probe creates real buffers
 * and releases them before returning. E_PENDING is the answer for a kind the device lacks, kept
 * apart from call failures.
 */
#include "module/support/probes.h"

#include <algorithm>
#include <memory>

#include "module/host/devices.h"
#include "module/host/tkavrabinding.h"
#include "module/support/clist.h"
#include "module/support/formats.h"
#include "module/support/testsupport.h"

namespace {

// Deleter that makes a std::unique_ptr call Release instead of delete.
struct DeviceReleaser {
    void operator()(ItKavra* device) const { device->Release(); }
};
using DeviceRef = std::unique_ptr<ItKavra, DeviceReleaser>;

// Deleter that sends AllocPcmWfx records back through FreeWfx.
struct WfxFree {
    void operator()(tWAVEFORMATEX* format) const { FreeWfx(format); }
};

// The selected playback device without a cooperative level, for the probes'
// CreateKavra forms.
HRESULT OpenSelectedDevice(DeviceRef* device) {
    if (fptKavraCreate == nullptr) return KAVRAERR_GENERIC;
    ItKavra* created = nullptr;
    HRESULT hr = fptKavraCreate(g_lpKavraGuid, &created, nullptr);
    // Stored before the status check, so a device handed out with a failing status is still
    // released.
    device->reset(created);
    // Success without an object is turned into an error, so callers can rely on a non-null device.
    if (KAVRA_SUCCEEDED(hr) && created == nullptr) hr = KAVRAERR_GENERIC;
    return hr;
}

HRESULT ReadCaps(ItKavra* device, KAVRACAPS* caps) {
    *caps = KAVRACAPS{};
    caps->dwSize = sizeof *caps;
    return device->GetCaps(caps);
}

}  // namespace

HRESULT GetNumberOfSecondaryBuffers(ItKavra* device, DWORD* count, DWORD flags, DWORD* hardwareCount) {
    // Software buffers take no hardware voices, so both counts are the fixed cap of 15 without
    // asking the device.
    if (!(flags & KAVRABCAPS_LOCHARDWARE)) {
        *count = kMaxSecondaryBuffers;
        if (hardwareCount != nullptr) *hardwareCount = kMaxSecondaryBuffers;
        return S_OK;
    }
    KAVRACAPS caps;
    HRESULT hr = ReadCaps(device, &caps);
    if (KAVRA_FAILED(hr)) return hr;
    // Static and streaming hardware buffers have separate free counts; with 32 free static
    // buffers, count becomes 15 and hardwareCount 32.
    const DWORD free =
        (flags & KAVRABCAPS_STATIC) ? caps.dwFreeHwMixingStaticBuffers : caps.dwFreeHwMixingStreamingBuffers;
    *count = std::min(free, kMaxSecondaryBuffers);
    if (hardwareCount != nullptr) *hardwareCount = free;
    return hr;
}

HRESULT GetNumberOfSecondaryBuffersCreateKavra(DWORD* count, DWORD flags, DWORD* hardwareCount) {
    DeviceRef device;
    HRESULT hr = OpenSelectedDevice(&device);
    if (KAVRA_FAILED(hr)) return hr;
    return GetNumberOfSecondaryBuffers(device.get(), count, flags, hardwareCount);
}

HRESULT IsHWBufferSupported(ItKavra* device, BOOL isStatic) {
    KAVRACAPS caps;
    HRESULT hr = ReadCaps(device, &caps);
    if (KAVRA_FAILED(hr)) return hr;
    const DWORD free = isStatic ? caps.dwFreeHwMixingStaticBuffers : caps.dwFreeHwMixingStreamingBuffers;
    const DWORD free3D = isStatic ? caps.dwFreeHw3DStaticBuffers : caps.dwFreeHw3DStreamingBuffers;
    // No free hardware mixing buffer of the kind means none can be had.
    if (free == 0) return E_PENDING;
    // Some free buffer is not a 3D one, so a plain hardware buffer is available without a trial.
    if (free != free3D) return S_OK;

    // Every free hardware buffer is a 3D one: only a real creation tells whether a
    // plain hardware buffer can be had.
    std::unique_ptr<tWAVEFORMATEX, WfxFree> format(AllocDefWfx());
    if (format == nullptr) {
        g_IShell->Log(1, "FAIL: cannot allocate memory for wave format");
        return E_FAIL;
    }
    DWORD bytes = format->nAvgBytesPerSec;
    // The trial shrinks to the free hardware memory, rounded down to whole 4-byte frames of the
    // default format: 10001 free bytes give 10000.
    if (caps.dwFreeHwMemBytes != 0 && caps.dwFreeHwMemBytes < bytes) {
        bytes = caps.dwFreeHwMemBytes - caps.dwFreeHwMemBytes % format->nBlockAlign;
    }
    KAVRABUFFERDESC description{};
    description.dwSize = KAVRABUFFERDESC_SIZE;
    description.dwFlags = KAVRABCAPS_LOCHARDWARE | (isStatic ? KAVRABCAPS_STATIC : 0);
    description.dwBufferBytes = bytes;
    description.lpwfxFormat = format.get();
    ItKavraBuffer* buffer = nullptr;
    hr = device->CreateSoundBuffer(&description, &buffer, nullptr);
    if (buffer != nullptr) buffer->Release();
    // Any creation failure reads as E_PENDING rather than as an error of the probe.
    return KAVRA_SUCCEEDED(hr) ? S_OK : E_PENDING;
}

HRESULT IsHWBufferSupportedCreateKavra(BOOL isStatic) {
    DeviceRef device;
    HRESULT hr = OpenSelectedDevice(&device);
    if (KAVRA_FAILED(hr)) return hr;
    return IsHWBufferSupported(device.get(), isStatic);
}

HRESULT NumHWBuffers(ItKavra* device, const KAVRABUFFERDESC* description, DWORD* count) {
    CList list;
    HRESULT hr = S_OK;
    // Until the device refuses another buffer.
    for (;;) {
        // Checked before each creation, so the count stops at the cap even when the device never
        // refuses.
        if (list.m_dwCount >= kMaxCountedHardwareBuffers) {
            g_IShell->Log(1, "FAIL: the device still takes hardware buffers after %u were created and played",
                          list.m_dwCount);
            hr = E_FAIL;
            break;
        }
        ItKavraBuffer* buffer = nullptr;
        // Buffers stay in the list and keep playing, so each new creation competes with every
        // earlier one for hardware voices.
        if (KAVRA_FAILED(device->CreateSoundBuffer(description, &buffer, nullptr))) {
            if (buffer != nullptr) buffer->Release();
            g_IShell->Log(4, "this is all right, we get to the point no more haredware buffer can be created");
            // A refusal ends the count with hr still successful.
            break;
        }
        hr = buffer->Play(0, 0, KAVRABPLAY_LOOPING);
        if (KAVRA_FAILED(hr)) {
            g_IShell->Log(1, "FAIL: cannot play a hardware buffer after successfully created it");
            buffer->Release();
            break;
        }
        if (list.AddTail(buffer) == nullptr) {
            g_IShell->Log(1, "FAIL: cannot allocate memory for list node");
            buffer->Release();
            hr = KAVRAERR_OUTOFMEMORY;
            break;
        }
    }
    // Written only on success; after a play or list failure, or at the cap, *count is left
    // untouched.
    if (KAVRA_SUCCEEDED(hr)) *count = list.m_dwCount;
    list.ReleaseListData();
    list.Empty();
    return hr;
}

HRESULT Is3DHWBufferSupported(ItKavra* device, BOOL isStatic) {
    KAVRACAPS caps;
    HRESULT hr = ReadCaps(device, &caps);
    if (KAVRA_FAILED(hr)) return hr;
    const DWORD free3D = isStatic ? caps.dwFreeHw3DStaticBuffers : caps.dwFreeHw3DStreamingBuffers;
    // Only the free 3D count matters here, unlike IsHWBufferSupported, which also weighs plain
    // hardware buffers.
    if (free3D == 0) {
        g_IShell->Log(4, isStatic ? "This card does NOT have 3D-Hardware static buffers"
                                  : "This card does NOT have 3D-Hardware streaming buffers");
        hr = E_PENDING;
    } else {
        hr = S_OK;
    }
    // The free count is logged whatever the outcome.
    g_IShell->Log(4, isStatic ? "KAVRACAPS::dwFreeHw3DStaticBuffers = %d" : "KAVRACAPS::dwFreeHw3DStreamingBuffers = %d",
                  static_cast<int>(free3D));
    return hr;
}
