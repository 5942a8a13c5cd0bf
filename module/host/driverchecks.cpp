/*
 * Runs two checks on the selected playback driver. IsDriverKavraEmulated creates a device object
 * for g_lpKavraGuid and tests the emulated-driver bit in its caps. IsVXDDriver accepts early 9x
 * systems outright; otherwise it reads the driver type of g_KavraDevices[g_nKavraDevice] from the
 * private description query.
 */
#include "module/host/driverchecks.h"

#include <memory>

#include "module/host/devices.h"
#include "module/host/kavraprivate.h"
#include "module/host/osversion.h"
#include "module/host/shellwindow.h"
#include "module/support/formats.h"
#include "module/support/testsupport.h"
#include "module/support/wrappersetup.h"

namespace {

// Driver type of a legacy virtual-device driver in the private description.
constexpr DWORD kLegacyVxdDriverType = 1;

}  // namespace

HRESULT IsDriverKavraEmulated() {
    ItKavra* device = nullptr;
    HRESULT hr = CreateTKavraObject(g_lpKavraGuid, &device, MainWindowHandle(), KAVRASCL_NORMAL);
    if (KAVRA_FAILED(hr)) return hr;
    KAVRACAPS caps{};
    caps.dwSize = sizeof caps;
    hr = device->GetCaps(&caps);
    if (KAVRA_SUCCEEDED(hr) && (caps.dwFlags & KAVRACAPS_EMULDRIVER)) {
        g_IShell->Log(4, "");
        g_IShell->Log(1, "------- FAIL: The driver selected is an EMULATED Kavra driver -------");
        g_IShell->Log(4, "");
        // Replaces even a failed GetCaps status, so an emulated driver always comes back as
        // E_PENDING rather than as the logging-level status.
        hr = E_PENDING;
    }
    // Released on every path after creation, before the status is tested.
    device->Release();
    if (KAVRA_FAILED(hr)) return hr;
    // Creating device objects can change the wrapper's levels.
    return SetLoggingLevels();
}

HRESULT IsVXDDriver() {
    OSVersion version{};
    // ReadOSVersion as shown always reports platform CORDA with major 5, so the 9x test below only
    // matters for other readers of OSVersion.
    if (!ReadOSVersion(&version)) return E_ABORT;
    // The 9x line up to 4.0 only had legacy virtual-device drivers.
    if (version.platformId == PLATFORM_ID_9X &&
        (version.major < 4 || (version.major == 4 && version.minor == 0))) {
        return S_OK;
    }
    // The index is checked only against the array bound, not against g_cKavraDevices.
    if (g_nKavraDevice < 0 || g_nKavraDevice >= kMaxKavraDevices) return KAVRAERR_INVALIDPARAM;
    std::unique_ptr<CTKavraPrivate> query;
    HRESULT hr = KavraPrivateCreate(&query);
    if (KAVRA_FAILED(hr)) return hr;
    KavraDescription description;
    hr = query->PrvGetDeviceDescription(&g_KavraDevices[g_nKavraDevice].guid, &description);
    if (KAVRA_FAILED(hr)) return hr;
    // Any driver type other than 1 gives E_FAIL.
    return description->Type == kLegacyVxdDriverType ? S_OK : E_FAIL;
}
