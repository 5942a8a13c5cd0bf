/*
 * Detects a loopback cable and sets clipping-free levels. A background thread plays an 800 Hz tone
 * while recording it, and judges each 1.5-second recording first for the cable, then for clipping.
 * While clipping lasts, it lowers the recording and playback levels by 5 points per pass until
 * both channels are at or below -3 dB. CableWizard owns that thread and a WizardSession shared
 * with it: Open starts the thread, Activate picks the recording line and releases one pass through
 * the sync event, WaitForResult takes the results the thread posts, and Close terminates and joins
 * the thread, or abandons it if it does not end. The levels, the detection and no-clipping
 * counters and the result text are module globals, read by Succeeded and by the pages.
 * RunWizardHeadless drives the line-in and microphone pages without a window.
 */
#include "module/host/cablewizard.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "lumet/lumet.h"
#include "module/host/analysisbinding.h"
#include "module/host/devices.h"
#include "module/host/mixercontrol.h"
#include "module/host/shellwindow.h"
#include "module/host/tkavrabinding.h"
#include "module/support/analysis.h"
#include "module/support/evidence.h"
#include "module/support/formats.h"
#include "module/support/testsupport.h"
#include "module/support/wrappersetup.h"
#include "sys/clock.h"
#include "sys/event.h"
#include "sys/virtualclock.h"
#include "sys/mmbase/mixerdefs.h"
#include "tkavra/tkavra.h"

// Recording and playback levels in percent: InitializeTest resets them to 100, the clipping step
// lowers them 5 at a time, and the detection thread reads them on each pass.
std::atomic<DWORD> g_dwPlaybackVolume{100};
std::atomic<DWORD> g_dwRecordingVolume{100};
// Counters used as flags. This one is nonzero once the cable is detected and goes back to 0 after
// a fatal clipping or a distortion, so the next pass starts again from the cable test.
std::atomic<LONG> g_lLoopbackDetected{0};
// Nonzero once a pass found no clipping and a nonzero analysis verdict; together with the
// detection counter it makes Succeeded true.
std::atomic<LONG> g_lNoClipping{0};
// When set, each judgement also shows the analysis data.
std::atomic<BOOL> g_fDisplaySpectrum{FALSE};

namespace {

constexpr UINT kToneHz = 800;
// Swapped into g_uintFreqThreshold while the detection thread runs, and restored afterwards.
constexpr UINT kDetectionFreqThreshold = 100;
constexpr DWORD kLevelStep = 5;
// Cable test: either channel at or below -10 dB means no cable.
constexpr double kNoCableDb = -10.0;
// Clipping test: both channels must be at or below -3 dB.
constexpr double kClippingDb = -3.0;
// Length of each pass's playback and recording; the buffers themselves are one second long and
// loop.
constexpr std::uint32_t kPassMs = 1500;
// Pause after posting a fatal result, before the thread returns.
constexpr std::uint32_t kFatalPauseMs = 1000;

std::mutex g_resultLock;
// Shared with the pages through ResultString and written only under g_resultLock.
char g_szResultString[kResultChars] = "";

// Formats into a local buffer before taking the lock, so formatting never runs under it. Text
// beyond kResultChars - 1 characters is cut off.
void SetResultString(const char* format, ...) {
    char text[kResultChars];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::lock_guard<std::mutex> guard(g_resultLock);
    std::snprintf(g_szResultString, sizeof g_szResultString, "%s", text);
}

// Returns LUMET_DB_NO_VALUE when the entry point was not bound.
double DbPower(CHANNEL channel) { return g_fxnGetDBPower != nullptr ? g_fxnGetDBPower(channel) : LUMET_DB_NO_VALUE; }

}  // namespace

// What the wizard and its thread share. The thread holds it, so a thread that
// outlives its wizard still has its events; once `abandoned` is set (under `lock`)
// it touches nothing of the module's any more and only releases its own objects.
struct WizardSession {
    // Auto-reset: each Set, from Activate or Close, releases one waiting pass.
    std::shared_ptr<sys::Event> sync = sys::Event::Create(sys::Event::ResetMode::Auto);
    // Manual reset, so once Close sets it, every later poll sees it.
    std::shared_ptr<sys::Event> terminate = sys::Event::Create(sys::Event::ResetMode::Manual);
    // Set by ClippingThread as it returns; Close waits on it.
    std::shared_ptr<sys::Event> ended = sys::Event::Create(sys::Event::ResetMode::Manual);

    // Guards abandoned and the saved threshold. It is also held while a pass judges its recording,
    // so Close cannot abandon the thread midway through an update of the module's globals.
    std::mutex lock;
    bool abandoned = false;
    bool thresholdRaised = false;
    UINT savedThreshold = 0;

    // The thread's results, as the pages' window would receive them.
    std::mutex resultMutex;
    // Set after each change; a wait on the clock, so that the virtual clock knows the
    // waiter waits. Reset under resultMutex by the waiter before it waits.
    sys::Event resultChanged{sys::Event::ResetMode::Manual};
    // Each result pairs its kind with a copy of the result string taken when it was posted.
    std::deque<std::pair<int, std::string>> results;
    std::uint64_t passes = 0;  // detection passes finished, so a waiter sees the thread alive
    // Held while called, so that replacing it waits for a call under way.
    std::mutex listenerMutex;
    std::function<void()> listener;

    // The event is set after the queue lock is released. The listener runs under listenerMutex, so
    // replacing it waits for a call under way.
    void Post(int kind) {
        {
            std::lock_guard<std::mutex> guard(resultMutex);
            results.emplace_back(kind, ResultString());
        }
        resultChanged.Set();
        std::lock_guard<std::mutex> guard(listenerMutex);
        if (listener) listener();
    }

    // Counts a pass without posting a result; its only use is to restart WaitForResult's timeout.
    void PassEnded() {
        {
            std::lock_guard<std::mutex> guard(resultMutex);
            ++passes;
        }
        resultChanged.Set();
    }
};

std::string ResultString() {
    std::lock_guard<std::mutex> guard(g_resultLock);
    return g_szResultString;
}

// 22050 Hz stereo 16-bit is 4 bytes a frame and 22050 × 4 = 88200 bytes a second, which is also
// the size of each detection buffer.
tWAVEFORMATEX DetectionFormat() {
    tWAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = 22050;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = 88200;
    format.cbSize = 0;
    return format;
}

// Resets both levels to full and both counters to 0; Activate calls it before each page's
// detection.
void InitializeTest() {
    g_dwPlaybackVolume = 100;
    g_dwRecordingVolume = 100;
    g_lLoopbackDetected.exchange(0);
    g_lNoClipping.exchange(0);
}

namespace {

struct DetectionObjects {
    ItKavraCapture* capture = nullptr;
    ItKavraCaptureBuffer* captureBuffer = nullptr;
    ItKavra* kavra = nullptr;
    ItKavraBuffer* buffer = nullptr;

    // The buffers are released before the device objects that made them.
    ~DetectionObjects() {
        if (captureBuffer != nullptr) captureBuffer->Release();
        if (buffer != nullptr) buffer->Release();
        if (capture != nullptr) capture->Release();
        if (kavra != nullptr) kavra->Release();
    }
};

// Fills the playback buffer with the tone at `percent` of full scale: 100 at the start,
// lower where the playback mixer has no volume to lower and the wizard lowers the tone.
HRESULT FillToneAt(ItKavraBuffer* buffer, tWAVEFORMATEX* format, DWORD percent) {
    // The description only gives GenerateSineWave the format and a one-second size. The buffer is
    // regenerated at full scale on every call, so repeated scaling never compounds.
    KAVRABUFFERDESC desc{};
    desc.dwSize = KAVRABUFFERDESC_SIZE;
    desc.dwBufferBytes = format->nAvgBytesPerSec;
    desc.lpwfxFormat = format;
    void* audio1 = nullptr;
    void* audio2 = nullptr;
    DWORD bytes1 = 0;
    DWORD bytes2 = 0;
    // The whole buffer is locked. Scaling happens only when it comes back in one part of the full
    // size; otherwise it is unlocked as it is.
    HRESULT hr = buffer->Lock(0, 0, &audio1, &bytes1, &audio2, &bytes2, KAVRABLOCK_ENTIREBUFFER);
    if (KAVRA_FAILED(hr)) return hr;
    if (audio1 != nullptr && bytes1 == desc.dwBufferBytes && KAVRA_SUCCEEDED(GenerateSineWave(&desc, audio1, kToneHz))) {
        auto* samples = static_cast<std::int16_t*>(audio1);
        // Each 16-bit sample is scaled with integer division: a sample of 20000 at 95 percent
        // becomes 19000.
        for (DWORD i = 0; i < bytes1 / 2; ++i) samples[i] = static_cast<std::int16_t>(samples[i] * static_cast<int>(percent) / 100);
    }
    return buffer->Unlock(audio1, bytes1, audio2, bytes2);
}

// Creates what a detection pass needs and fills the playback buffer with the tone.
HRESULT CreateDetectionObjects(DetectionObjects* o, tWAVEFORMATEX* format, char* error, std::size_t errorSize) {
    // Writes the failing step's text into error and reports whether hr failed.
    auto failed = [&](HRESULT hr, const char* text) {
        if (KAVRA_FAILED(hr)) std::snprintf(error, errorSize, "%s", text);
        return KAVRA_FAILED(hr);
    };
    const DWORD bytes = format->nAvgBytesPerSec;
    // Capture objects are created before the playback ones, as the fatal result text tells the
    // user.
    HRESULT hr = CreateTKavraCaptureObject(g_lpKavraCGuid, &o->capture);
    if (failed(hr, "FAIL : ClippingTread : KavraCaptureCreate")) return hr;
    KAVRACBUFFERDESC captureDesc{};
    captureDesc.dwSize = KAVRACBUFFERDESC_SIZE;
    captureDesc.dwBufferBytes = bytes;
    captureDesc.lpwfxFormat = format;
    hr = o->capture->CreateCaptureBuffer(&captureDesc, &o->captureBuffer, nullptr);
    if (failed(hr, "FAIL : ClippingTread : CreateCaptureBuffer")) return hr;
    // An unbound create function or a null object both count as a generic failure.
    hr = fptKavraCreate != nullptr ? fptKavraCreate(g_lpKavraGuid, &o->kavra, nullptr) : KAVRAERR_GENERIC;
    if (KAVRA_SUCCEEDED(hr) && o->kavra == nullptr) hr = KAVRAERR_GENERIC;
    if (failed(hr, "FAIL : ClippingTread : KavraCreate")) return hr;
    hr = o->kavra->SetCooperativeLevel(MainWindowHandle(), KAVRASCL_NORMAL);
    if (failed(hr, "FAIL : ClippingTread : SetCooperativeLevel")) return hr;
    KAVRABUFFERDESC desc{};
    desc.dwSize = KAVRABUFFERDESC_SIZE;
    desc.dwFlags = KAVRABCAPS_GLOBALFOCUS;
    desc.dwBufferBytes = bytes;
    desc.lpwfxFormat = format;
    hr = o->kavra->CreateSoundBuffer(&desc, &o->buffer, nullptr);
    if (failed(hr, "FAIL : ClippingTread : CreateSoundBuffer")) return hr;
    // The tone starts at full scale.
    hr = FillToneAt(o->buffer, format, 100);
    failed(hr, "FAIL : ClippingTread : SoundBufferLock");
    return hr;
}

// What one pass decided that must reach the mixer.
struct LevelsToApply {
    // Set only by a clipping step that lowered the levels. The thread applies them to the mixer
    // after it leaves the session lock.
    bool apply = false;
    DWORD recording = 0;
    DWORD playback = 0;
};

// Judges one recording (steps of cable detection and clipping) and updates the
// flags, levels and result text. `clipping` is the thread's clipping flag.
LevelsToApply JudgeRecording(const tWAVEFORMATEX& format, const BYTE* data, DWORD bytes, bool* clipping) {
    LevelsToApply levels;
    int left = 0;
    int right = 0;
    double leftPower = 0;
    double rightPower = 0;
    // The verdict and the per-channel values come from one analysis of the recording at the tone
    // frequency. The dB tests below read the channel powers through DbPower.
    const int verdict =
        AnalyzeSoundEx(&format, nullptr, data, bytes, kToneHz, CHANNEL_STEREO, &left, &right, &leftPower, &rightPower);
    if (g_fDisplaySpectrum) ShowData(nullptr);

    // Cable step, run only until the cable is detected. A missing cable returns with nothing to
    // apply and leaves clipping as it was.
    if (g_lLoopbackDetected == 0) {
        const double leftDb = DbPower(CHANNEL_LEFT);
        const double rightDb = DbPower(CHANNEL_RIGHT);
        if (leftDb <= kNoCableDb || rightDb <= kNoCableDb) {
            g_IShell->Log(1, "Loopback cable not detected %ddB %ddB", static_cast<int>(leftDb), static_cast<int>(rightDb));
            SetResultString("Sorrel test cannot detect loopback cable. \nLeft : %d \nRight : %d", left, right);
            return levels;
        }
        g_IShell->Log(1, "Loopback cable detected");
        ++g_lLoopbackDetected;
    }

    // Clipping step: *clipping starts true for each thread, so the first pass after detection
    // always measures it.
    if (g_lLoopbackDetected != 0 && *clipping) {
        const double leftDb = DbPower(CHANNEL_LEFT);
        const double rightDb = DbPower(CHANNEL_RIGHT);
        g_IShell->Log(2, "%3d dB - %3d dB", static_cast<int>(leftDb), static_cast<int>(rightDb));
        if (leftDb <= kClippingDb && rightDb <= kClippingDb) {
            *clipping = false;
        } else {
            g_IShell->Log(5, "TestForClipping : Decreasing Volume Levels");
            levels = {true, g_dwRecordingVolume.load(), g_dwPlaybackVolume.load()};
            g_IShell->Log(2, "Clipping: recording level %d %%, playback level %d %%", static_cast<int>(levels.recording),
                          static_cast<int>(levels.playback));
            // Each level drops by 5, with a floor of 0: 100 becomes 95, and 3 becomes 0.
            const DWORD recording = levels.recording > kLevelStep ? levels.recording - kLevelStep : 0;
            const DWORD playback = levels.playback > kLevelStep ? levels.playback - kLevelStep : 0;
            g_dwRecordingVolume = recording;
            g_dwPlaybackVolume = playback;
            // Either level reaching 0 is fatal. The detection counter goes back to 0, so the next
            // pass begins from the cable test.
            if (recording == 0 || playback == 0) {
                g_IShell->Log(1, "FATAL ERROR Cannot Avoid Clipping %d %d", static_cast<int>(recording),
                              static_cast<int>(playback));
                SetResultString("Sorrel test cannot avoid clipping. \nRecording Volume : %d \nPlayback Volume : %d",
                                static_cast<int>(recording), static_cast<int>(playback));
                --g_lLoopbackDetected;
                // The last recording still clipped: the engineer gets what it sounded like.
                JudgedRecording judged;
                judged.format = &format;
                judged.data = data;
                judged.bytes = bytes;
                // The offset is 88200 / 40 × 4 = 8820 bytes, a tenth of a second in, capped at the
                // recording's size. The analysis covers 22050 / 2 = 11025 frames, half a second.
                judged.analysedOffset = std::min<DWORD>(format.nAvgBytesPerSec / 40 * 4, bytes);
                judged.analysedFrames = format.nSamplesPerSec / 2;
                KeepEvidence("clipping", judged);
            }
        }
    }

    if (g_lLoopbackDetected != 0 && !*clipping) {
        // A nonzero verdict accepts the tone. Zero means distortion, which sets clipping again and
        // drops detection, so the search restarts.
        if (verdict != 0) {
            g_IShell->Log(1, "Clipping Done.");
            // %29s with an empty argument inserts 29 spaces into the text.
            SetResultString("Sorrel successfully detected the loopback cable and set the volume%29slevels to prevent "
                            "clipping. \nLeft : %d \nRight : %d",
                            "", left, right);
            ++g_lNoClipping;
        } else {
            g_IShell->Log(1, "\nFATAL ERROR Full Duplex distorts the sine wave %d %d", left, right);
            SetResultString("Sorrel test found that the sine wave is badly distorted. \nLeft : %d \nRight : %d", left,
                            right);
            *clipping = true;
            --g_lLoopbackDetected;
        }
    }
    return levels;
}

HRESULT RunDetection(WizardSession& session) {
    char error[256] = "";
    // Clipping is assumed at the start, so the first pass after detection measures it.
    bool clipping = true;
    tWAVEFORMATEX format = DetectionFormat();
    DetectionObjects objects;
    HRESULT hr = CreateDetectionObjects(&objects, &format, error, sizeof error);

    bool closing = false;
    // The message is logged once, however many steps lower the tone.
    bool toneLowered = false;  // the tone itself carries the playback level
    while (KAVRA_SUCCEEDED(hr)) {
        // While no cable is detected, each pass waits for a sync from Activate or Close. While the
        // levels are being stepped down, passes follow one another without waiting.
        if (g_lLoopbackDetected == 0 || g_lNoClipping != 0) session.sync->Wait(sys::kInfinite);
        // A 1 ms poll. Terminate is manual-reset, so once set it is seen here, and the loop ends
        // after this iteration.
        if (session.terminate->Wait(1) == sys::WaitResult::Signaled) {
            closing = true;
        } else {
            hr = objects.buffer->Play(0, 0, KAVRABPLAY_LOOPING);
            if (KAVRA_FAILED(hr)) std::snprintf(error, sizeof error, "FAIL : ClippingTread : Play");
            if (KAVRA_SUCCEEDED(hr)) {
                hr = objects.captureBuffer->Start(0);
                if (KAVRA_FAILED(hr)) std::snprintf(error, sizeof error, "FAIL : ClippingTread : Start");
            }
            if (KAVRA_SUCCEEDED(hr)) sys::Clock::Sleep(kPassMs);
            // Both buffers are stopped whether or not play, start or the wait succeeded.
            objects.buffer->Stop();
            objects.captureBuffer->Stop();

            void* audio1 = nullptr;
            void* audio2 = nullptr;
            DWORD bytes1 = 0;
            DWORD bytes2 = 0;
            if (KAVRA_SUCCEEDED(hr)) {
                hr = objects.captureBuffer->Lock(0, 0, &audio1, &bytes1, &audio2, &bytes2, KAVRACBLOCK_ENTIREBUFFER);
                if (KAVRA_FAILED(hr)) std::snprintf(error, sizeof error, "FAIL : ClippingTread : Lock");
            }
            if (KAVRA_SUCCEEDED(hr)) {
                LevelsToApply levels;
                bool abandoned = false;
                {
                    // The judgement runs under the session lock. Close's abandonment either comes
                    // before it, and the pass is skipped, or waits until the judgement is done.
                    std::lock_guard<std::mutex> guard(session.lock);
                    abandoned = session.abandoned;
                    if (!abandoned) {
                        levels = JudgeRecording(format, static_cast<const BYTE*>(audio1), bytes1, &clipping);
                    }
                }
                HRESULT toneHr = KAVRA_OK;
                if (levels.apply) {
                    // The mixer calls happen outside the session lock.
                    SetRecordingVolume(levels.recording);
                    // A digital loopback has no level to lower in its mixer: the tone is lowered instead.
                    if (SetPlaybackVolume(levels.playback) == 0 && !HasPlaybackVolume()) {
                        if (!toneLowered) {
                            g_IShell->Log(1, "The playback mixer has no volume control: the wizard lowers its own tone");
                            toneLowered = true;
                        }
                        toneHr = FillToneAt(objects.buffer, &format, levels.playback);
                    }
                }
                // The capture buffer is unlocked whatever the tone refill did. An unlock failure
                // takes precedence over a tone failure.
                hr = objects.captureBuffer->Unlock(audio1, bytes1, audio2, bytes2);
                if (KAVRA_FAILED(hr)) std::snprintf(error, sizeof error, "FAIL : ClippingTread : Unlock");
                if (KAVRA_SUCCEEDED(hr) && KAVRA_FAILED(toneHr)) {
                    hr = toneHr;
                    std::snprintf(error, sizeof error, "FAIL : ClippingTread : SoundBufferLock");
                }
                // An abandoned thread returns without counting the pass or posting anything.
                if (abandoned) return hr;
                session.PassEnded();
            }
        }
        if (KAVRA_FAILED(hr)) break;
        // A result is posted only when a pass leaves the detection count at 0 (no cable, fatal
        // clipping, distortion) or reaches success. Clipping steps post nothing.
        if ((g_lLoopbackDetected == 0 || g_lNoClipping != 0) && !closing) session.Post(kResultReady);
        // The thread ends after success or when terminated. After no cable, it loops back to wait
        // for the next sync.
        if (!clipping || closing) break;
    }
    if (KAVRA_FAILED(hr)) {
        {
            std::lock_guard<std::mutex> guard(session.lock);
            // An abandoned thread leaves the result string alone.
            if (session.abandoned) return hr;
            SetResultString("CABLE DETECTION FAILED WITH AN UNKNOWN ERROR.\nError Code : %x. \n\nSorrel Test uses 22kHz "
                            "Stereo 16 bit format\nfor loopback cable detection.\nFirst KavraCapture and then Kavra "
                            "buffer\nis created.\n%s",
                            static_cast<unsigned>(hr), error);
        }
        // Fatal results survive Activate's clean-up, since this thread then ends and nothing else
        // will answer.
        session.Post(kResultFatal);
        sys::Clock::Sleep(kFatalPauseMs);
    }
    return hr;
}

}  // namespace

HRESULT ClippingThread(const std::shared_ptr<WizardSession>& session) {
    {
        std::lock_guard<std::mutex> guard(session->lock);
        if (!session->abandoned) {
            // The threshold is raised only if the session is not already abandoned.
            // thresholdRaised tells both this thread and Close that a restore is owed.
            session->savedThreshold = g_uintFreqThreshold;
            session->thresholdRaised = true;
            g_uintFreqThreshold = kDetectionFreqThreshold;
        }
    }
    HRESULT hr = E_FAIL;
    // Any exception becomes E_FAIL, so ended is always set.
    try {
        hr = RunDetection(*session);
    } catch (...) {
        hr = E_FAIL;
    }
    {
        std::lock_guard<std::mutex> guard(session->lock);
        // Restored here unless Close abandoned the thread, in which case Close has already
        // restored it.
        if (!session->abandoned && session->thresholdRaised) {
            g_uintFreqThreshold = session->savedThreshold;
            session->thresholdRaised = false;
        }
    }
    session->ended->Set();
    return hr;
}

CableWizard::CableWizard() = default;

CableWizard::~CableWizard() {
    // Closing on destruction stops or abandons the thread before the wizard's session goes.
    if (open_) Close();
}

HRESULT CableWizard::Open() {
    try {
        // Creating the session creates its events; a failure there is logged and nothing is
        // started.
        session_ = std::make_shared<WizardSession>();
    } catch (...) {
        g_IShell->Log(1, "FAIL : LauncWizard : CreateEvent");
        return E_FAIL;
    }
    try {
        // The detection takes part in the virtual clock: time waits for its passes.
        std::thread thread = sys::StartTakingPart("cable wizard", [session = session_] { ClippingThread(session); });
        thread_ = std::move(thread);
    } catch (...) {
        g_IShell->Log(1, "FAIL : LauncWizard : CreateThread");
        // Without a thread, the session is dropped and the wizard stays closed.
        session_.reset();
        return E_FAIL;
    }
    open_ = true;
    return S_OK;
}

int CableWizard::Activate(DWORD record) {
    // Returns 0 when not open, otherwise SetMixer's result, which may also be 0 when the mixer
    // fails.
    if (!open_) return 0;
    {
        // Results of earlier passes go; a fatal one stays, since the thread that sent it
        // has ended and nothing else will ever answer this page.
        std::lock_guard<std::mutex> guard(session_->resultMutex);
        auto& results = session_->results;
        results.erase(std::remove_if(results.begin(), results.end(),
                                     [](const auto& result) { return result.first != kResultFatal; }),
                      results.end());
    }
    InitializeTest();
    {
        std::lock_guard<std::mutex> guard(g_resultLock);
        g_szResultString[0] = '\0';
    }
    // The recording line is set before SetMixer configures the mixer; then one pass is released.
    g_dwRecord = record;
    const int mixer = SetMixer(TRUE);
    session_->sync->Set();
    return mixer;
}

bool CableWizard::WaitForResult(std::uint32_t milliseconds, int* kind, std::string* text) {
    if (!open_) return false;
    std::unique_lock<std::mutex> guard(session_->resultMutex);
    // Each finished pass starts the wait again: a slow machine (or a fast clock) makes
    // the passes take longer, which must not read as a thread that stopped answering.
    while (session_->results.empty()) {
        // The pass count is read and the event reset under the lock. A Post or PassEnded after
        // this point sets the event afterwards, so its signal cannot be lost.
        const std::uint64_t passes = session_->passes;
        session_->resultChanged.Reset();
        guard.unlock();
        // Waits up to milliseconds with the lock released, so the thread can post.
        session_->resultChanged.Wait(milliseconds);
        guard.lock();
        // Timed out with no result and no finished pass, so it returns false. If a pass did
        // finish, the wait starts over.
        if (session_->results.empty() && session_->passes == passes) return false;
    }
    *kind = session_->results.front().first;
    *text = std::move(session_->results.front().second);
    session_->results.pop_front();
    return true;
}

void CableWizard::SetResultListener(std::function<void()> listener) {
    // Ignored when there is no session, either never opened or already closed.
    if (!session_) return;
    std::lock_guard<std::mutex> guard(session_->listenerMutex);
    session_->listener = std::move(listener);
}

// True only when the cable was detected and a no-clipping pass followed.
bool CableWizard::Succeeded() const { return g_lLoopbackDetected != 0 && g_lNoClipping != 0; }

HRESULT CableWizard::Close() {
    if (!open_) return E_FAIL;
    open_ = false;
    // The verdict is read before the thread is stopped.
    const HRESULT result = Succeeded() ? S_OK : E_FAIL;
    // Whoever listened is going away with the wizard.
    SetResultListener(nullptr);
    // Terminate first, so that a thread woken by the sync event sees it.
    session_->terminate->Set();
    session_->sync->Set();
    bool ended = false;
    // Waits at most kThreadStopSteps × kThreadStopStepMs for the thread to end.
    for (std::uint32_t step = 0; step < kThreadStopSteps && !ended; ++step) {
        ended = session_->ended->Wait(kThreadStopStepMs) == sys::WaitResult::Signaled;
    }
    if (ended) {
        // The thread has set ended, so join returns once the thread finishes returning.
        thread_.join();
    } else {
        g_IShell->Log(1, "\n    Cannot Terminate the Clipping Thread");
        // The thread keeps its session; from now on it leaves the module's state alone.
        std::lock_guard<std::mutex> guard(session_->lock);
        // Under the session lock, so the thread is not midway through a judgement. The threshold
        // it raised is restored here, since the thread will no longer do it.
        session_->abandoned = true;
        if (session_->thresholdRaised) g_uintFreqThreshold = session_->savedThreshold;
        session_->thresholdRaised = false;
        // Detached, so destroying thread_ later does not terminate the program.
        thread_.detach();
    }
    // Drops the wizard's reference; a detached thread keeps its own.
    session_.reset();
    return result;
}

void LogMixerFailure() {
    g_IShell->Log(1, "%s", kWizardMixerFailure);
    g_IShell->Log(1, "The mixer has nothing for: %s", MixerGaps().c_str());
}

// Tries the line-in page, then the microphone page, and returns S_OK at the first success.
HRESULT RunWizardHeadless(CableWizard& wizard) {
    struct Page {
        DWORD record;
        const char* searching;
    };
    static constexpr Page kPages[] = {
        {MIXERLINE_COMPONENTTYPE_SRC_LINE, "Searching for Loopback cable from Line-In to Line-Out...."},
        {MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, "Searching for Loopback cable from Microphone to Line-Out...."},
    };
    for (const Page& page : kPages) {
        g_IShell->Log(1, "%s", page.searching);
        // A mixer failure is logged, but the page still waits for the thread's result.
        if (wizard.Activate(page.record) == 0) {
            LogMixerFailure();
        }
        int kind = kResultReady;
        std::string text;
        // No result within kHeadlessResultWaitMs fails at once, even though finished passes
        // restart the wait.
        if (!wizard.WaitForResult(kHeadlessResultWaitMs, &kind, &text)) {
            g_IShell->Log(1, "Loopback Cable Wizard: no detection result within %u ms", kHeadlessResultWaitMs);
            return E_FAIL;
        }
        g_IShell->Log(1, "%s", text.c_str());
        // A fatal result ends the run; otherwise, without success, the next page is tried.
        if (kind == kResultFatal) return E_FAIL;
        if (wizard.Succeeded()) return S_OK;
    }
    // Both pages ended without success.
    g_IShell->Log(1, "Sorrel test is unable to detect the loopback cable.");
    return E_FAIL;
}
