/*
 * Hosts the sound test module in the harness. NewTestModule binds the wrapper library and creates
 * the CSorrel that g_pSorrel points to, and OnInitialUpdate then readies logging, the device
 * tables and the selected devices before any case runs. RunTest dispatches one catalogue row after
 * checking that the devices, cable and driver state it needs are there, and retries foreground
 * cases. LoadSettings and SaveSettings keep the device names and debug level in the harness
 * profile, and m_fDevicesListed decides whether loaded names are applied at once. The window
 * thread's focus events feed g_fHaveFocus, which dispatch reads.
 */
#include "module/host/sorrel.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "module/host/analysisbinding.h"
#include "module/host/catalogue.h"
#include "module/host/devicechoice.h"
#include "module/host/devices.h"
#include "module/host/driverchecks.h"
#include "module/host/mixermap.h"
#include "module/host/osversion.h"
#include "module/host/shellwindow.h"
#include "module/host/tkavrabinding.h"
#include "module/host/wizard.h"
#include "module/support/banners.h"
#include "module/support/random.h"
#include "module/support/testsupport.h"
#include "module/support/wrappersetup.h"
#include "sys/clock.h"

CSorrel* g_pSorrel = nullptr;
std::atomic<BOOL> g_fHaveFocus{FALSE};

namespace {

// Null until the program installs a dialog; until then ProcessMenuItem ignores the Parameters
// command.
ParametersDialogHook g_parametersDialog = nullptr;

// The selected device that is a real one, or null: the sound library names the
// devices it models in software "reference/<n>" (their interface), and only those
// may run on a clock faster than real time.
const KAVRADEVICE* RealDeviceSelected() {
    struct Side {
        const KAVRADEVICE* device;
        const char* interface;  // as read at start-up; empty when unknown
    };
    // Output is checked before input, so when both sides are real the playback device is the one
    // named. A side counts only when its GUID pointer is set and its interface name is known; the
    // 10 compared characters are exactly "reference/".
    const Side selected[] = {
        {g_lpKavraGuid != nullptr ? &g_KavraDevices[g_nKavraDevice] : nullptr, g_szKavraInterfaces[g_nKavraDevice]},
        {g_lpKavraCGuid != nullptr ? &g_KavraCDevices[g_nKavraCDevice] : nullptr, g_szKavraCInterfaces[g_nKavraCDevice]}};
    for (const Side& side : selected) {
        if (side.device == nullptr || side.interface[0] == '\0') continue;
        if (std::strncmp(side.interface, "reference/", 10) != 0) return side.device;
    }
    return nullptr;
}

}  // namespace

void SetParametersDialogHook(ParametersDialogHook hook) { g_parametersDialog = hook; }

CTestModule* NewTestModule(CTestShell* shell, HINSTANCE instance) {
    // The shell is stored before the wrapper is bound; if binding fails, no module is created and
    // the harness gets null.
    g_IShell = reinterpret_cast<ITestShell*>(shell);
    if (LoadFunctionsNotLinkToLib() < 0) return nullptr;
    g_pSorrel = new CSorrel(shell, instance);
    return g_pSorrel;
}

CSorrel::CSorrel(CTestShell* shell, HINSTANCE instance) : m_hInstance(instance) {
    m_szModuleName = "Kavra Driver Test - Version 5.1";
    m_dwIcon = 100;
    // The catalogue rows are the cases that RunTest indexes by row.
    m_pTestCases = rgTestCaseInfo;
    m_dwNumCases = kCatalogueRows;
    m_dwIDMinor = 4;
    m_dwIDMajor = 16;
    m_pShell = shell;
}

CSorrel::~CSorrel() {
    CloseAnalyzer();
    // Cleared only when it still points to this object, so deleting another instance leaves the
    // global alone.
    if (g_pSorrel == this) g_pSorrel = nullptr;
}

DWORD CSorrel::OnKillFocus(HWND) {
    // RunTest reads this flag to decide whether to bring the main window forward between attempts.
    g_fHaveFocus = FALSE;
    return 0;
}

DWORD CSorrel::OnSetFocus(HWND) {
    g_fHaveFocus = TRUE;
    return 0;
}

DWORD CSorrel::OnInitialUpdate() {
    g_IShell->InstallMenuItem("Parameters!", nullptr, IDM_PARAMETERS);
    // The random seed comes from the tick count, so it changes from run to run.
    g_dwSeed = sys::Clock::TickCount();
    g_IShell->Log(4, "  CSorrel::OnInitialUpdate...");
    // Runs here on the GUI thread, before any case worker asks for the window.
    CacheMainWindow();

    DWORD platformId = GetOSVersion();
    DWORD major = GetOSVersionNumber();
    // Both version reads come first; a version that cannot be read ends start-up with 1 before the
    // analyzer or the wrapper is touched.
    if (GetPlatformType(&g_platformType) == 0) {
        g_IShell->Log(1, "FAIL: cannot find out OS version number");
        return 1;
    }
    if (InitAnalyzer() == 0) {
        g_IShell->Log(1, "FAIL: cannot find lumet.dll");
        return 1;
    }

    // Each wrapper step runs only while the ones before it worked; the playback
    // selection is made whatever happened.
    bool failed = false;
    auto fail = [&failed] {
        g_IShell->Log(3, "%s", kFailBanner);
        failed = true;
    };
    // Zero is the level kept when the profile has no DPFDebugLevel key.
    g_nDPFLevel = 0;
    HRESULT hr = fptSetLoggingProc(LogProc);
    if (hr < 0) fail();
    if (!failed) {
        g_nDPFLevel = g_IShell->GetProfileIntA("DPFDebugLevel", g_nDPFLevel);
        hr = SetLoggingLevels();
        if (hr < 0) fail();
    }
    if (!failed) {
        ClearOutputDevices();
        // Corda systems enumerate through the wide-character entry point, others through the
        // narrow one.
        hr = platformId == PLATFORM_ID_CORDA ? fptKavraEnumerateW(CallbackOutputDevicesW, nullptr)
                                             : fptKavraEnumerateA(CallbackOutputDevices, nullptr);
        if (hr < 0) fail();
        g_nKavraDevice = 0;
    }
    if (!failed) {
        ClearInputDevices();
        // On Corda with major version 4 no capture enumeration runs and hr still holds the
        // playback result, so the capture table stays as ClearInputDevices left it.
        if (platformId != PLATFORM_ID_CORDA) {
            hr = fptKavraCaptureEnumerateA(CallbackInputDevices, nullptr);
        } else if (major != 4) {
            hr = fptKavraCaptureEnumerateW(CallbackInputDevicesW, nullptr);
        }
        if (hr < 0) fail();
        // With no capture device, RunTest later fails every row flagged TCF_NEEDSCAPTURE.
        if (g_cKavraCDevices == 0) {
            g_IShell->Log(1, "wave in devices do not exist, will pending all capture tests, g_nKavraCDevices = %d",
                          g_cKavraCDevices);
        }
        g_nKavraCDevice = 0;
    }

    // Devices named for the run are selected before any mixer is mapped, so that
    // the mapping and the clock check below judge the chosen ones.
    if (!failed) {
        ReadInterfaceNames();
        // A failed choice of named devices ends start-up before either side is selected.
        if (!ChooseDevicesAtStartUp()) return 1;
        // From here on LoadSettings resolves device names at once instead of only storing them.
        m_fDevicesListed = true;
    }
    SelectOutputDevice();
    // No wrapper step runs after a failure, and no later step reassigns hr, so a failed step
    // leaves it negative. Start-up then returns here after the playback selection and before the
    // capture side is selected.
    if (hr < 0) return 1;
    SelectInputDevice();
    // A real card is judged against the real clock: a run that would judge one on
    // a faster clock stops here rather than give verdicts that mean nothing.
    if (sys::Clock::Factor() != 1.0 || sys::Clock::IsVirtual()) {
        // For example, a factor of 2 with the reference device on both sides passes on; the same
        // factor with a real playback card ends start-up with 1.
        if (const KAVRADEVICE* real = RealDeviceSelected()) {
            char clock[64];
            if (sys::Clock::IsVirtual()) {
                std::snprintf(clock, sizeof clock, "the clock is %s", sys::Clock::kVirtualSetting);
            } else {
                std::snprintf(clock, sizeof clock, "the factor is %g", sys::Clock::Factor());
            }
            g_IShell->Log(1, "FAIL: \"%s\" is a real device, which runs at %s=1 only (%s); set it to 1 "
                             "or choose the reference device",
                          real->szDescription, sys::Clock::kFactorVariable, clock);
            return 1;
        }
    }
    return failed ? 1 : 0;
}

DWORD CSorrel::RunTest(DWORD row) {
    // A row past the catalogue, or one without a function, fails without running anything.
    if (row >= m_dwNumCases || m_pTestCases[row].pfnTest == nullptr) return TPR_FAIL;
    DWORD flags = m_pTestCases[row].dwFlags;
    if (g_cKavraDevices == 0 && (flags & TCF_NEEDSRENDER)) {
        g_IShell->Log(1, "no render device available, failing tests");
        return TPR_FAIL;
    }
    if (g_cKavraCDevices == 0 && (flags & TCF_NEEDSCAPTURE)) {
        g_IShell->Log(1, "FAIL: no capture device available, failing tests");
        return TPR_FAIL;
    }
    // The wizard is tried only while no cable is recorded and a mixer is available. A failed
    // detection only warns and the case still runs, so the next loopback row tries again.
    if ((flags & TCF_NEEDSLOOPBACK) && !g_fNoMixer && !g_fLoopbackCable) {
        if (LaunchWizard(0) < 0) {
            g_IShell->Log(1, "WARNING: cannot detect loopback cable");
        } else {
            g_fLoopbackCable = TRUE;
        }
    }
    // E_PENDING fails the case with only the banner and logs no separate error.
    HRESULT hr = IsDriverKavraEmulated();
    if (hr < 0) {
        if (hr != E_PENDING) g_IShell->Log(1, "FAIL: fail to determine whether driver is emulated");
        g_IShell->Log(4, "%s", kFailBanner);
        return TPR_FAIL;
    }

    // Foreground cases get up to 8 attempts, with a 2000 ms pause after each non-pass, so a case
    // that never passes spends 16 s pausing. Other cases run once but still pause 2 s after a
    // non-pass.
    DWORD attempts = (flags & TCF_NEEDSFOREGROUND) ? kDispatchAttempts : 1;
    DWORD result = TPR_FAIL;
    for (DWORD attempt = 0; attempt < attempts; ++attempt) {
        result = m_pTestCases[row].pfnTest();
        if (result == TPR_PASS) break;
        sys::Clock::Sleep(kAttemptPauseMs);
        // The window is brought forward only for foreground cases, and only when the module has
        // lost focus.
        if ((flags & TCF_NEEDSFOREGROUND) && !g_fHaveFocus) BringMainWindowToForeground();
    }
    return ReportedResult(result, flags);
}

void CSorrel::SetTestDevice(tag_devicedescriptor* device) {
    // A null descriptor leaves the selection unchanged.
    if (device == nullptr) return;
    SelectDevicesByGuid(device->guidPlayback, device->guidCapture);
}

DWORD CSorrel::LoadSettings(const char*, const char*) {
    // The file and section arguments are not used: all values come through the shell's profile,
    // and a missing DPF key keeps the current level.
    g_nDPFLevel = g_IShell->GetProfileIntA("DPFDebugLevel", g_nDPFLevel);
    // A missing key keeps the device named before; at start-up the names are
    // resolved once the devices are listed, later at once.
    bool named[2] = {false, false};
    char* settings[2] = {g_szPlaybackDevice, g_szCaptureDevice};
    const char* keys[2] = {"PlaybackDevice", "CaptureDevice"};
    for (int which = 0; which < 2; ++which) {
        char value[256] = {};
        g_IShell->GetProfileStringA(keys[which], "", value, sizeof value);
        // An empty value counts as missing, so an empty name cannot clear a device named earlier.
        if (value[0] == '\0') continue;
        std::memcpy(settings[which], value, sizeof value);
        named[which] = true;
    }
    // Before OnInitialUpdate has listed the devices, only the names are stored. The flags tell
    // which sides were named in this load.
    if (m_fDevicesListed) ChooseDevicesFromSettings(named[0], named[1]);
    return 0;
}

DWORD CSorrel::SaveSettings(const char*, const char*) {
    char command[256] = {};
    // Entry 2 of the shell's strings is saved as bytes with its terminating zero: "abc" is written
    // as 4 bytes, and at most 255 characters plus the zero are written.
    g_IShell->GetString(command, sizeof command, 2);
    g_IShell->WriteProfileBinary("Cmd", reinterpret_cast<const BYTE*>(command),
                                 static_cast<UINT>(::strnlen(command, sizeof command - 1) + 1));
    g_IShell->WriteProfileInt("DPFDebugLevel", g_nDPFLevel);
    // A side with no device named writes no entry.
    if (g_szPlaybackDevice[0] != '\0') g_IShell->WriteProfileStringA("PlaybackDevice", g_szPlaybackDevice);
    if (g_szCaptureDevice[0] != '\0') g_IShell->WriteProfileStringA("CaptureDevice", g_szCaptureDevice);
    return 0;
}

void CSorrel::ProcessMenuItem(DWORD command, HWND control, DWORD) {
    if (command != IDM_PARAMETERS || g_parametersDialog == nullptr) return;
    // The dialog's OK or Cancel result is not used here.
    g_parametersDialog(control);
}

void CSorrel::EndApp() {}

void LogProc(DWORD level, const char* format, ...) {
    // Messages above the shell's maximum log level are dropped. The rest are formatted into 1024
    // bytes, cut off beyond that, and logged at level 4 whatever level the wrapper gave.
    if (static_cast<long>(level) > g_IShell->GetMetric(GM_MAXLOGLEVEL)) return;
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    g_IShell->Log(4, "%s", text);
}
