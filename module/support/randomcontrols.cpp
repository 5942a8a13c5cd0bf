/*
 * Applies random volume, pan and frequency changes to buffers, drawing every value from the module
 * seed, so a run with the same seed repeats its sequence of changes. Frequency ranges depend on
 * where the buffer plays: software buffers use a fixed 100..100000 Hz range, and hardware ones the
 * device's secondary sample-rate range.
 */
#include "module/support/randomcontrols.h"

#include "module/support/random.h"
#include "sys/clock.h"

namespace {

constexpr DWORD kSoftwareMinFrequency = 100;
constexpr DWORD kSoftwareMaxFrequency = 100000;
// Each change is left to be heard before the next.
constexpr std::uint32_t kControlPauseMs = 1000;

HRESULT HardwareRange(ItKavra* device, DWORD* minimum, DWORD* maximum) {
    KAVRACAPS caps{};
    caps.dwSize = sizeof caps;
    HRESULT hr = device->GetCaps(&caps);
    if (KAVRA_FAILED(hr)) return hr;
    *minimum = caps.dwMinSecondarySampleRate;
    *maximum = caps.dwMaxSecondarySampleRate;
    return hr;
}

}  // namespace

HRESULT RandomVolume(ItKavraBuffer* buffer) {
    // GetRandomDWORD(10000) is 0..9999, so the volume falls in -10000..-1 and never reaches 0.
    return buffer->SetVolume(static_cast<LONG>(GetRandomDWORD(10000)) - 10000);
}

// A draw of 0..19999 shifted down by 10000 gives pans in -10000..9999.
HRESULT RandomPan(ItKavraBuffer* buffer) { return buffer->SetPan(static_cast<LONG>(GetRandomDWORD(20000)) - 10000); }

HRESULT RandomFrequency(ItKavra* device, ItKavraBuffer* buffer) {
    KAVRABCAPS caps{};
    caps.dwSize = sizeof caps;
    HRESULT hr = buffer->GetCaps(&caps);
    if (KAVRA_FAILED(hr)) return hr;

    DWORD minimum = kSoftwareMinFrequency;
    DWORD maximum = kSoftwareMaxFrequency;
    bool inHardware = (caps.dwFlags & KAVRABCAPS_LOCHARDWARE) != 0;
    if (!inHardware && (caps.dwFlags & KAVRABCAPS_LOCDEFER)) {
        // A deferred buffer is where its last Play put it; not in hardware counts as software.
        DWORD status = 0;
        hr = buffer->GetStatus(&status);
        if (KAVRA_FAILED(hr)) return hr;
        inHardware = (status & KAVRABSTATUS_LOCHARDWARE) != 0;
    }
    if (inHardware) {
        hr = HardwareRange(device, &minimum, &maximum);
        if (KAVRA_FAILED(hr)) return hr;
    }
    // A device with one rate (or a maximum below its minimum) leaves no range to draw from.
    const DWORD span = maximum > minimum ? maximum - minimum : 0;
    // GetRandomDWORD returns 0 for a zero range, so such a device gets its minimum; with
    // 100..100000 the result is 100..99999.
    return buffer->SetFrequency(minimum + GetRandomDWORD(span));
}

HRESULT ModifyControls(ItKavra* device, ItKavraBuffer** buffers, DWORD count) {
    g_IShell->Log(4, "modify controls: dwSecondaryBuffer = %d", static_cast<int>(count));
    HRESULT hr = KAVRA_OK;
    for (DWORD i = 0; i < count; ++i) {
        // Each buffer takes one draw for the choice of control and more draws inside the chosen
        // control, so reordering the buffers changes the values each receives.
        switch (GetRandomDWORD(3)) {
        case 0:
            hr = RandomVolume(buffers[i]);
            break;
        case 1:
            hr = RandomPan(buffers[i]);
            break;
        default:
            hr = RandomFrequency(device, buffers[i]);
            break;
        }
        // The pause follows every change, a failing one included, before the loop stops on
        // failure.
        sys::Clock::Sleep(kControlPauseMs);
        if (KAVRA_FAILED(hr)) break;
    }
    g_IShell->Log(4, "modify controls exiting: dwSecondaryBuffer = %d", static_cast<int>(count));
    return hr;
}
