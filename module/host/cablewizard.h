#pragma once
// The loopback cable wizard's engine: ClippingThread plays an 800 Hz tone through
// the card, records it over the cable, decides whether a cable is there and lowers
// the mixer levels until nothing clips. The wizard's pages (or the headless run)
// drive it through CableWizard: activate a page (or Retry), wait for the result of
// its detection, read the result text, switch the spectrum display, close.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "harness/contract.h"
#include "kavra/kavradefs.h"

// Next levels to apply, percent of each control's range.
extern std::atomic<DWORD> g_dwPlaybackVolume;
extern std::atomic<DWORD> g_dwRecordingVolume;
// 0 or 1: a cable was heard; levels were found at which nothing clips.
extern std::atomic<LONG> g_lLoopbackDetected;
extern std::atomic<LONG> g_lNoClipping;
// Show the analysis library's display after each pass.
extern std::atomic<BOOL> g_fDisplaySpectrum;

constexpr std::size_t kResultChars = 1024;
// Any thread. The text of the last result (what the pages show).
std::string ResultString();

// The detection format: PCM, stereo, 22050 samples per second, 16 bits; buffers
// hold one second.
tWAVEFORMATEX DetectionFormat();

// What the thread reports at the end of a pass: the result text is ready (0) or a
// sound call failed and detection is over (1).
constexpr int kResultReady = 0;
constexpr int kResultFatal = 1;

struct WizardSession;

class CableWizard {
public:
    CableWizard();
    ~CableWizard();  // closes if still open
    CableWizard(const CableWizard&) = delete;
    CableWizard& operator=(const CableWizard&) = delete;

    // Creates the events and starts the thread; logs and returns E_FAIL when it cannot.
    HRESULT Open();
    // A page becoming active, or its Retry: both flags and the levels back to their
    // start, `record` (0x1002 line, 0x1003 microphone) routed, one detection asked
    // for; results not yet taken go, except a fatal one (the thread has ended). 1, or
    // 0 when the mixer could not be set (the detection still runs).
    int Activate(DWORD record);
    // Waits for the next result; false when none came and no detection pass ended
    // for `milliseconds` of clock time.
    bool WaitForResult(std::uint32_t milliseconds, int* kind, std::string* text);
    // Called on the detection thread each time a result is ready to be taken with
    // WaitForResult; it must not block (a page posts itself a note). Once the call that
    // replaces it (an empty listener to stop) has returned, the old one is never called.
    void SetResultListener(std::function<void()> listener);
    // Both the cable and levels without clipping were found.
    bool Succeeded() const;
    void SetDisplaySpectrum(bool on) { g_fDisplaySpectrum = on ? TRUE : FALSE; }
    // Stops the thread (waits about 10 s, then reports it and leaves it) and puts the
    // frequency tolerance back. 0 when the cable was detected and clipping avoided,
    // else E_FAIL. Once only.
    HRESULT Close();

private:
    std::shared_ptr<WizardSession> session_;
    std::thread thread_;
    bool open_ = false;
};

// Resets both flags and the levels, as a page does before a detection.
void InitializeTest();

// The detection thread's body over its session; returns its final status.
HRESULT ClippingThread(const std::shared_ptr<WizardSession>& session);

// The wizard without pages: the line input, then the microphone input, each
// detected as the page for it would ask; answers as the pages would on success
// and gives up (E_FAIL) after those two. Logs every step.
HRESULT RunWizardHeadless(CableWizard& wizard);

// What the wizard says when a routing step found no control to act on.
inline constexpr const char* kWizardMixerFailure =
    "Wizard cannot adjust mixer. Check selected devices from Control Panel";
// Logs it, and what the mixer had nothing for.
void LogMixerFailure();

// Clock milliseconds the headless run waits for the detection thread to finish a
// pass (one takes about 1.5 s); a page takes at most 20 passes.
constexpr std::uint32_t kHeadlessResultWaitMs = 60000;
// Clock milliseconds Close waits for the thread, in steps of 100.
constexpr std::uint32_t kThreadStopSteps = 101;
constexpr std::uint32_t kThreadStopStepMs = 100;
