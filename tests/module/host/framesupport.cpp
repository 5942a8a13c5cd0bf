/*
 * Test helpers that host the module in a harness session. ModuleStateGuard copies the module's
 * global device tables, selection, mixer, flag, level, seed and platform globals when built and
 * writes them all back when destroyed. UseReferenceDevice passes device settings and faults to the
 * reference device through environment variables. SorrelSession writes the profile, starts the
 * harness, opens every log destination to level 10 and collects raw log lines. Lines drains the
 * recorder into seen_, so Logged finds any line logged since the session was built, even one an
 * earlier Lines call already returned.
 */
#include "framesupport.h"

#include <algorithm>
#include <cstring>

#include "module/host/devicechoice.h"
#include "module/host/devices.h"
#include "module/host/mixermap.h"
#include "module/host/osversion.h"
#include "module/host/sorrel.h"
#include "module/host/wizard.h"
#include "module/support/random.h"
#include "module/support/wrappersetup.h"

// The member initializers read the globals when Saved is created, so make_unique in the guard's
// constructor takes the scalar snapshot. The constructor body then fills the arrays.
struct ModuleStateGuard::Saved {
    std::unique_ptr<KAVRADEVICE[]> playback{new KAVRADEVICE[kMaxKavraDevices]};
    std::unique_ptr<KAVRADEVICE[]> capture{new KAVRADEVICE[kMaxKavraDevices]};
    int playbackCount = g_cKavraDevices;
    int captureCount = g_cKavraCDevices;
    int playbackSelected = g_nKavraDevice;
    int captureSelected = g_nKavraCDevice;
    const GUID* playbackGuid = g_lpKavraGuid;
    const GUID* captureGuid = g_lpKavraCGuid;
    UINT playbackMixer = g_uintPlaybackMixer;
    UINT recordMixer = g_uintRecordMixer;
    BOOL noMixer = g_fNoMixer;
    BOOL showSpectrum = g_fShowSpectrum;
    BOOL loopbackCable = g_fLoopbackCable;
    // g_fHaveFocus is atomic, so load() takes its plain value for the snapshot.
    BOOL haveFocus = g_fHaveFocus.load();
    DWORD debugLevel = g_nDPFLevel;
    DWORD seed = g_dwSeed;
    DWORD platformType = g_platformType;
    std::unique_ptr<char[][256]> interfaces{new char[kMaxKavraDevices][256]};
    std::unique_ptr<char[][256]> captureInterfaces{new char[kMaxKavraDevices][256]};
    char playbackSetting[256] = {};
    char captureSetting[256] = {};
};

ModuleStateGuard::ModuleStateGuard() : saved_(std::make_unique<Saved>()) {
    std::copy(g_KavraDevices, g_KavraDevices + kMaxKavraDevices, saved_->playback.get());
    std::copy(g_KavraCDevices, g_KavraCDevices + kMaxKavraDevices, saved_->capture.get());
    // The copy size comes from the global, so the global must not exceed kMaxKavraDevices rows of
    // 256 characters, the size of the heap buffer.
    std::memcpy(saved_->interfaces.get(), g_szKavraInterfaces, sizeof g_szKavraInterfaces);
    std::memcpy(saved_->captureInterfaces.get(), g_szKavraCInterfaces, sizeof g_szKavraCInterfaces);
    std::memcpy(saved_->playbackSetting, g_szPlaybackDevice, sizeof g_szPlaybackDevice);
    std::memcpy(saved_->captureSetting, g_szCaptureDevice, sizeof g_szCaptureDevice);
}

// Writes back every field Saved holds, so a test that reselects devices or changes flags leaves
// the next test the state it found.
ModuleStateGuard::~ModuleStateGuard() {
    const Saved& s = *saved_;
    std::copy(s.playback.get(), s.playback.get() + kMaxKavraDevices, g_KavraDevices);
    std::copy(s.capture.get(), s.capture.get() + kMaxKavraDevices, g_KavraCDevices);
    g_cKavraDevices = s.playbackCount;
    g_cKavraCDevices = s.captureCount;
    g_nKavraDevice = s.playbackSelected;
    g_nKavraCDevice = s.captureSelected;
    g_lpKavraGuid = s.playbackGuid;
    g_lpKavraCGuid = s.captureGuid;
    g_uintPlaybackMixer = s.playbackMixer;
    g_uintRecordMixer = s.recordMixer;
    g_fNoMixer = s.noMixer;
    g_fShowSpectrum = s.showSpectrum;
    g_fLoopbackCable = s.loopbackCable;
    g_fHaveFocus = s.haveFocus;
    g_nDPFLevel = s.debugLevel;
    g_dwSeed = s.seed;
    g_platformType = s.platformType;
    std::memcpy(g_szKavraInterfaces, s.interfaces.get(), sizeof g_szKavraInterfaces);
    std::memcpy(g_szKavraCInterfaces, s.captureInterfaces.get(), sizeof g_szKavraCInterfaces);
    std::memcpy(g_szPlaybackDevice, s.playbackSetting, sizeof g_szPlaybackDevice);
    std::memcpy(g_szCaptureDevice, s.captureSetting, sizeof g_szCaptureDevice);
    // Also removes any dialog hook a test installed, so the hook cannot fire in a later session.
    SetParametersDialogHook(nullptr);
}

void UseReferenceDevice(const std::string& devices, const std::string& faults) {
    // The virtual clock unless the environment chose a factor.
    ::setenv("SORREL_TIME_FACTOR", "virtual", 0);
    ::setenv("SORREL_REFERENCE_DEVICES", devices.c_str(), 1);
    ::setenv("SORREL_REFERENCE_FAULTS", faults.c_str(), 1);
}

SorrelSession::SorrelSession(const std::string& commandLine, const std::string& profile)
    : session_(commandLine, true, &NewTestModule) {
    // Everything the module logs at start-up reaches the recording window destination.
    WriteFile(home_.DefaultProfile(), "[Kavra Driver Test - Version 5.1]\nLogWindowLevel=10\n" + profile);
}

SorrelSession::~SorrelSession() = default;

// Fails if the harness fails to start. Otherwise it opens every destination to level 10 and
// reports false when the module asked to quit during start-up.
bool SorrelSession::Start() {
    if (!session_.Start()) return false;
    for (auto& d : session_.shell->Destinations()) d.level = 10;
    session_.shell->RecomputeMaxLevel();
    return !session_.frontEnd.IsQuitPending();
}

std::vector<std::string> SorrelSession::Lines() {
    std::vector<std::string> lines;
    // Each text is a copy, so trimming any number of trailing \n and \r characters leaves the
    // recorder alone.
    for (auto text : Recorder::Instance().Texts(LOG_RAW)) {
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        lines.push_back(text);
    }
    // Clears after reading, so the next call returns only later lines.
    Recorder::Instance().Clear();
    seen_.insert(seen_.end(), lines.begin(), lines.end());
    return lines;
}

bool SorrelSession::Logged(const std::string& line) {
    // Drains first, so the search also covers lines logged since the last Lines call.
    Lines();
    return std::find(seen_.begin(), seen_.end(), line) != seen_.end();
}
