// Power tests (cases 90.1, 90.2): the same signal played from a hardware-mixed and
// a software-mixed buffer, each recorded through the loopback cable for two
// seconds; the two must measure alike. A failed comparison keeps both recordings.
#include "module/families/power.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "module/host/devices.h"
#include "module/host/osversion.h"
#include "module/host/shellwindow.h"
#include "module/host/wizard.h"
#include "module/support/analysis.h"
#include "module/support/banners.h"
#include "module/support/capturetester.h"
#include "module/support/evidence.h"
#include "module/support/formats.h"
#include "module/support/formatsearch.h"
#include "module/support/random.h"
#include "module/support/space3d.h"
#include "module/support/testsupport.h"
#include "module/support/waveloaders.h"
#include "module/support/waveres.h"
#include "module/support/wrappersetup.h"
#include "sys/clock.h"
#include "tkavra/tkavra.h"

namespace {

// Passed to the tester's Init for every recording, and in the 2D case it also sizes both buffers,
// so each one holds exactly this many seconds of sound.
constexpr DWORD kRecordSeconds = 2;
// Each Stop is followed by this pause before GetStatus is read. A buffer that still reports
// playing after it ends the whole run with FAIL.
constexpr DWORD kStopPauseMs = 100;  // a stopped buffer must be silent by then
// The sine written into both 2D buffers and the frequency GetAmptitude measures at. Both uses read
// this one constant, so they cannot drift apart.
constexpr double kToneHz = 1000.0;
// Handed to GetWave for both 3D buffers. GetWave subtracts kFirstWaveResource from it before
// loading.
constexpr unsigned kPinkNoiseResource = 120;
// Relative to the first argument of EqualRMSPower, the hardware sum. For example, with hardware
// 2.0 and software 2.15, 0.15 / 2.0 = 0.075, which is within 0.1, so the two are equal.
constexpr double kRMSTolerance = 0.1;
constexpr double kAmplitudeTolerance = 0.05;
constexpr const char* kSeparator = "______________________________________________________________________";

// Within each hardware/software pair only the location flag differs, so a difference in the
// recordings comes from where the buffer is mixed.
constexpr DWORD kHardware2DFlags = KAVRABCAPS_LOCHARDWARE | KAVRABCAPS_CTRLPAN | KAVRABCAPS_CTRLVOLUME;
constexpr DWORD kSoftware2DFlags = KAVRABCAPS_LOCSOFTWARE | KAVRABCAPS_CTRLPAN | KAVRABCAPS_CTRLVOLUME;
// The 3D flags drop pan control and add 3D control and global focus. Both 3D buffers are driven
// only by their position.
constexpr DWORD kHardware3DFlags =
    KAVRABCAPS_GLOBALFOCUS | KAVRABCAPS_CTRLVOLUME | KAVRABCAPS_CTRL3D | KAVRABCAPS_LOCHARDWARE;
constexpr DWORD kSoftware3DFlags =
    KAVRABCAPS_GLOBALFOCUS | KAVRABCAPS_CTRLVOLUME | KAVRABCAPS_CTRL3D | KAVRABCAPS_LOCSOFTWARE;

// A place for both 3D buffers. It is logged with each coordinate truncated to int.
struct Position {
    float x, y, z;
};
// The first kRandomPositions entries of the run's array are drawn at random, and the fixed ones
// follow them. That gives 6 + 13 = 19 positions per run.
constexpr int kRandomPositions = 6;
constexpr Position kFixedPositions[] = {
    {0, 1, 0},  {1, 1, 1},   {5, 5, 5},    {10, 10, 10}, {-1, 1, 1}, {-5, 5, 5},    {-10, 10, 10},
    {1, -1, 1}, {5, -5, 5},  {10, -10, 10}, {1, 1, -1},  {5, 5, -5}, {10, 10, -10},
};
constexpr int kPositions = kRandomPositions + static_cast<int>(std::size(kFixedPositions));

// One 2D step. Both buffers receive the same volume and pan before either is measured.
struct VolumePan {
    LONG volume;
    LONG pan;
};

// Releases at most once and leaves null behind. The cleanup code can therefore call it on pointers
// that were never set.
template <class T>
void ReleaseAndClear(T*& object) {
    if (object != nullptr) object->Release();
    object = nullptr;
}

// Returns false both when the buffer is stopped and when GetStatus failed. Callers tell the two
// apart by testing *hr right after the call.
bool IsPlaying(ItKavraBuffer* buffer, HRESULT* hr) {
    DWORD status = 0;
    if (!Succeeded(hr, buffer->GetStatus(&status), "IKavraBuffer::GetStatus")) return false;
    return (status & KAVRABSTATUS_PLAYING) != 0;
}

// A copy of the tester's last recording, kept while the next one is made.
struct KeptRecording {
    // Owned copies of the format and the bytes. They stay valid after the tester makes its next
    // recording and overwrites its last one.
    tWAVEFORMATEX format{};
    std::vector<BYTE> data;
    DWORD analysedOffset = 0;
    DWORD analysedFrames = 0;

    // A null format leaves the stored one as it is. A null data pointer yields an empty copy
    // instead of reading through it.
    void Keep(const JudgedRecording& r) {
        if (r.format != nullptr) format = *r.format;
        data.assign(r.data, r.data != nullptr ? r.data + r.bytes : r.data);
        analysedOffset = r.analysedOffset;
        analysedFrames = r.analysedFrames;
    }
    // The returned view points into this object's own storage, so it is only usable while this
    // object lives and is not kept again. An empty copy is shown as a null pointer with 0 bytes.
    JudgedRecording View() const {
        JudgedRecording r;
        r.format = &format;
        r.data = data.empty() ? nullptr : data.data();
        r.bytes = static_cast<DWORD>(data.size());
        r.analysedOffset = analysedOffset;
        r.analysedFrames = analysedFrames;
        return r;
    }
};

// The hardware side comes from the kept copy and the software side from the tester. The software
// measurement always runs second, so it is the one the tester still holds.
void KeepBothRecordings(const KeptRecording& hardware, const CTester& tester) {
    KeepEvidence("hardware buffer", hardware.View());
    KeepEvidence("software buffer", tester.LastRecording());
}

// A secondary buffer of `flags` holding `bytes` of `format`.
HRESULT CreateBuffer(ItKavra* kavra, DWORD flags, DWORD bytes, tWAVEFORMATEX* format, const GUID& algorithm,
                     ItKavraBuffer** buffer) {
    // Zeroed first so that every field not set below is 0.
    KAVRABUFFERDESC desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = KAVRABUFFERDESC_SIZE;
    desc.dwFlags = flags;
    desc.dwBufferBytes = bytes;
    desc.lpwfxFormat = format;
    desc.guid3DAlgorithm = algorithm;
    return kavra->CreateSoundBuffer(&desc, buffer, nullptr);
}

// Zeroes the structure and stamps its size before GetCaps fills it.
HRESULT ReadCaps(ItKavra* kavra, KAVRACAPS* caps) {
    std::memset(caps, 0, sizeof *caps);
    caps->dwSize = sizeof *caps;
    return kavra->GetCaps(caps);
}

// Sets FAIL and logs a banner. It runs once for each failure found, so a single step can log more
// than one banner.
void LogFailed(DWORD* result) {
    *result = TPR_FAIL;
    LogFailBanner();
}

// The amplitude comparison of one step, as a block framed by separators.
void LogAmplitudeBlock(DWORD level, const char* verdictLine, const VolumePan& step, bool stereo, double hwLeft,
                       double hwRight, double swLeft, double swRight) {
    // The expected range printed is the software value ±5%. The right channel line appears only
    // for stereo formats.
    g_IShell->Log(level, "%s", kSeparator);
    g_IShell->Log(level, "%s", verdictLine);
    g_IShell->Log(level, "volume = %d, pan = %d", static_cast<int>(step.volume), static_cast<int>(step.pan));
    tstLof(level, "hardware left channel amptitude = %.9g, expected: %.9g ~ %.9g", hwLeft,
           swLeft * (1.0 - kAmplitudeTolerance), swLeft * (1.0 + kAmplitudeTolerance));
    if (stereo) {
        tstLof(level, "hardware right channel amptitude = %.9g, expected: %.9g ~ %.9g", hwRight,
               swRight * (1.0 - kAmplitudeTolerance), swRight * (1.0 + kAmplitudeTolerance));
    }
    g_IShell->Log(level, "%s", kSeparator);
}

// Coordinates are printed truncated to int, so a random position such as 37.0 shows as 37.
void LogPowerLines(DWORD level, double hwLeft, double hwRight, double swLeft, double swRight, const Position& p) {
    tstLof(level, "hardware left channel RMS power : %.9g,   right channel RMS power: %.9g", hwLeft, hwRight);
    tstLof(level, "software left channel RMS power : %.9g,   right channel RMS power: %.9g", swLeft, swRight);
    g_IShell->Log(level, "Position: x = %d, y = %d, z = %d", static_cast<int>(p.x), static_cast<int>(p.y),
                  static_cast<int>(p.z));
}

// Why no hardware buffer could be had, when the device says it has none to give (PASS)
// or contradicts itself (FAIL).
DWORD Judge2DHardwareRefusal(ItKavra* kavra) {
    // A failed caps read is itself a FAIL. Otherwise the refusal passes only when the free
    // hardware mixing streaming count is 0 or equals the free 3D streaming count. For example, 0
    // passes, 8 and 8 passes, and 8 and 4 fails.
    KAVRACAPS caps;
    HRESULT hr = ReadCaps(kavra, &caps);
    if (KAVRA_FAILED(hr)) {
        g_IShell->Log(1, "FAIL: kavra get caps failed");
        LogFailBanner();
        return TPR_FAIL;
    }
    if (caps.dwFreeHwMixingStreamingBuffers != 0 &&
        caps.dwFreeHwMixingStreamingBuffers != caps.dwFreeHw3DStreamingBuffers) {
        g_IShell->Log(1,
                      "FAIL: driver reported supporting 2D hardware acceleration, but creation of 44k stereo "
                      "16bits hardware buffer failed");
        LogFailBanner();
        return TPR_FAIL;
    }
    g_IShell->Log(4, "PASS: driver do not support 2D hardware acceleration, passing tests");
    return TPR_PASS;
}

DWORD Judge3DHardwareRefusal(ItKavra* kavra) {
    KAVRACAPS caps;
    HRESULT hr = ReadCaps(kavra, &caps);
    if (KAVRA_FAILED(hr)) {
        g_IShell->Log(1, "FAIL: kavra get caps failed with hr = %x", static_cast<unsigned>(hr));
        LogFailBanner();
        return TPR_FAIL;
    }
    // Any free hardware 3D buffer in the caps contradicts the failed creation, so the case fails.
    if (caps.dwFreeHw3DAllBuffers != 0) {
        g_IShell->Log(1,
                      "FAIL: caps reported support 3D hardware buffer, but 44k stereo 16bits 3D buffer creation failed");
        LogFailBanner();
        return TPR_FAIL;
    }
    g_IShell->Log(4, "PASS: 3D hardware acceleration is not supported");
    return TPR_PASS;
}

// Returns true when the case has to stop. Without the loopback cable nothing can be recorded, so
// the result becomes FAIL.
bool NoCable(DWORD* result) {
    if (g_fLoopbackCable) return false;
    g_IShell->Log(1, "FAIL: cannot detect loopback cable");
    LogFailed(result);
    return true;
}

// One 2D step: both buffers set alike, each played and measured in turn. False when
// the measurements must end.
bool Measure2DStep(const VolumePan& step, ItKavraBuffer* hw, ItKavraBuffer* sw, const tWAVEFORMATEX* wfx,
                   CTester* tester, HRESULT* hr, DWORD* result) {
    // Both buffers are set and rewound before either plays, so each recording starts at the top of
    // the same sine. The first refused call stores its status in *hr through Succeeded and ends
    // every remaining step.
    if (!Succeeded(hr, hw->SetVolume(step.volume), "IKavraBuffer::SetVolume") ||
        !Succeeded(hr, hw->SetPan(step.pan), "IKavraBuffer::SetPan") ||
        !Succeeded(hr, hw->SetCurrentPosition(0), "IKavraBuffer::SetCurrentPosition") ||
        !Succeeded(hr, sw->SetVolume(step.volume), "IKavraBuffer::SetVolume") ||
        !Succeeded(hr, sw->SetPan(step.pan), "IKavraBuffer::SetPan") ||
        !Succeeded(hr, sw->SetCurrentPosition(0), "IKavraBuffer::SetCurrentPosition") ||
        !Succeeded(hr, hw->Play(0, 0, KAVRABPLAY_LOOPING), "IKavraBuffer::Play"))
        return false;

    double hwLeft = 0, hwRight = 0, swLeft = 0, swRight = 0;
    // Names the next recording so that any evidence kept from it is labelled by buffer.
    tester->SetEvidenceName("hardware buffer");
    *hr = tester->GetAmptitude(wfx, kToneHz, &hwLeft, &hwRight);
    if (KAVRA_FAILED(*hr)) return false;
    // Copied here because the software measurement below replaces the tester's last recording.
    KeptRecording hardware;
    hardware.Keep(tester->LastRecording());
    if (!Succeeded(hr, hw->Stop(), "IKavraBuffer::Stop")) return false;
    sys::Clock::Sleep(kStopPauseMs);
    const bool hwPlaying = IsPlaying(hw, hr);
    if (KAVRA_FAILED(*hr)) return false;
    if (hwPlaying) {
        g_IShell->Log(1, "FAIL: after Stop() is called 100ms, buffer is still playing");
        LogFailed(result);
        return false;
    }

    // The software buffer starts only after the hardware one is confirmed stopped. Each recording
    // therefore holds one buffer only.
    if (!Succeeded(hr, sw->Play(0, 0, KAVRABPLAY_LOOPING), "IKavraBuffer::Play")) return false;
    tester->SetEvidenceName("software buffer");
    *hr = tester->GetAmptitude(wfx, kToneHz, &swLeft, &swRight);
    if (KAVRA_FAILED(*hr)) return false;
    if (!Succeeded(hr, sw->Stop(), "IKavraBuffer::Stop")) return false;
    sys::Clock::Sleep(kStopPauseMs);
    const bool swPlaying = IsPlaying(sw, hr);
    if (KAVRA_FAILED(*hr)) return false;
    if (swPlaying) {
        g_IShell->Log(1, "FAIL: after Stop() is called 100ms, software buffer is still playing");
        LogFailed(result);
        return false;
    }

    // The right channel is compared only for a two-channel format. For mono, the right values are
    // logged but not judged.
    const bool stereo = wfx->nChannels == 2;
    bool failed = false;
    // Written as !(x > 0) so that a NaN measurement also fails, together with zero and negative
    // values.
    if (!(swLeft > 0) || !(hwLeft > 0) || (stereo && (!(swRight > 0) || !(hwRight > 0)))) {
        failed = true;
        LogFailed(result);
        g_IShell->Log(1, "FAIL: power is less or equal to 0, failing test");
        tstLof(1, "hardware left chalnnel amptitude = %.9g", hwLeft);
        tstLof(1, "hardware right channel amptitude = %.9g", hwRight);
        tstLof(1, "software left channel amptitude = %.9g", swLeft);
        tstLof(1, "software right channel amptitude = %.9g", swRight);
        g_IShell->Log(1, "volume = %d, pan = %d", static_cast<int>(step.volume), static_cast<int>(step.pan));
    }
    // The software value is the reference. For example, with software 0.5 and hardware 0.52, 0.02
    // / 0.5 = 0.04, which is within 0.05, so the step passes.
    const bool equal = EqualAmptitude(swLeft, hwLeft) && (!stereo || EqualAmptitude(swRight, hwRight));
    if (equal) {
        LogAmplitudeBlock(4, "PASS: left and right amptitude is equal", step, stereo, hwLeft, hwRight, swLeft,
                          swRight);
    } else {
        failed = true;
        LogAmplitudeBlock(1, "FAIL: left or right amptitude is not equal", step, stereo, hwLeft, hwRight, swLeft,
                          swRight);
        LogFailed(result);
    }
    // Evidence is kept once per step, even when both the power check and the comparison failed.
    if (failed) KeepBothRecordings(hardware, *tester);
    // A failed comparison still returns true, so the remaining steps are measured. Only a refused
    // call or a buffer that stays playing ends the run.
    return true;
}

// One 3D position: both buffers placed there, each played and measured in turn.
bool Measure3DPosition(const Position& p, ItKavraBuffer* hw, ItKavra3DBuffer* hw3D, ItKavraBuffer* sw,
                       ItKavra3DBuffer* sw3D, const tWAVEFORMATEX* hwFormat, const tWAVEFORMATEX* swFormat,
                       CTester* tester, HRESULT* hr, DWORD* result) {
    // Both buffers are moved with immediate effect before either plays, so both recordings are
    // made at the new place.
    if (!Succeeded(hr, hw3D->SetPosition(p.x, p.y, p.z, KAVRA3D_IMMEDIATE), "IKavra3DBuffer::SetPosition") ||
        !Succeeded(hr, sw3D->SetPosition(p.x, p.y, p.z, KAVRA3D_IMMEDIATE), "IKavra3DBuffer::SetPosition"))
        return false;
    // At earlier positions the software buffer was stopped without a pause, and at the first
    // position it never played. After this pause it must report stopped before the hardware
    // recording is made.
    sys::Clock::Sleep(kStopPauseMs);
    const bool swStillPlaying = IsPlaying(sw, hr);
    if (KAVRA_FAILED(*hr)) return false;
    if (swStillPlaying) {
        g_IShell->Log(1, "FAIL: software buffer is still playing after 100ms");
        LogFailed(result);
        return false;
    }

    double hwLeft = 0, hwRight = 0, swLeft = 0, swRight = 0;
    if (!Succeeded(hr, hw->Play(0, 0, KAVRABPLAY_LOOPING), "IKavraBuffer::Play")) return false;
    *hr = tester->GetRMSPower(hwFormat, &hwLeft, &hwRight);
    if (KAVRA_FAILED(*hr)) {
        g_IShell->Log(4, " get RMS power failed ");
        return false;
    }
    KeptRecording hardware;
    // Copied for the same reason as in the 2D step: the software recording below replaces it in
    // the tester.
    hardware.Keep(tester->LastRecording());
    if (!Succeeded(hr, hw->Stop(), "IKavraBuffer::Stop")) return false;
    sys::Clock::Sleep(kStopPauseMs);
    const bool hwPlaying = IsPlaying(hw, hr);
    if (KAVRA_FAILED(*hr)) return false;
    if (hwPlaying) {
        g_IShell->Log(1, "FAIL: after stop and wait 100ms, the hardware buffer is still playing");
        LogFailed(result);
        return false;
    }

    if (!Succeeded(hr, sw->Play(0, 0, KAVRABPLAY_LOOPING), "IKavraBuffer::Play")) return false;
    *hr = tester->GetRMSPower(swFormat, &swLeft, &swRight);
    if (KAVRA_FAILED(*hr)) {
        g_IShell->Log(4, " get RMS power failed ");
        return false;
    }
    // No pause follows this Stop. The pause and status check at the start of the next position
    // cover it.
    if (!Succeeded(hr, sw->Stop(), "IKavraBuffer::Stop")) return false;

    bool failed = false;
    // All four channels are tested whatever the format's channel count, and NaN fails as well.
    if (!(hwLeft > 0) || !(hwRight > 0) || !(swLeft > 0) || !(swRight > 0)) {
        failed = true;
        LogFailed(result);
        g_IShell->Log(1, "FAIL: power is less or equal to zero, fail the test");
        LogPowerLines(1, hwLeft, hwRight, swLeft, swRight, p);
    }
    // Each buffer's channels are summed, and the hardware sum is the reference. For example, 1.0 +
    // 1.0 = 2.0 against a software sum of 2.15 gives 0.075, which is within 0.1, so the position
    // passes.
    const double hwSum = hwLeft + hwRight;
    const double swSum = swLeft + swRight;
    if (EqualRMSPower(hwSum, swSum)) {
        g_IShell->Log(4, "%s", kSeparator);
        g_IShell->Log(4, "PASS:");
        LogPowerLines(4, hwLeft, hwRight, swLeft, swRight, p);
        g_IShell->Log(4, "%s", kSeparator);
    } else {
        failed = true;
        LogFailed(result);
        g_IShell->Log(1, "%s", kSeparator);
        tstLof(1, "RMS powers are not equal, hardware RMS power=%.9g, expected: %.9g ~ %.9g", hwSum,
               swSum * (1.0 - kRMSTolerance), swSum * (1.0 + kRMSTolerance));
        g_IShell->Log(1, "Position: x = %d, y = %d, z = %d", static_cast<int>(p.x), static_cast<int>(p.y),
                      static_cast<int>(p.z));
        g_IShell->Log(1, "%s", kSeparator);
    }
    if (failed) KeepBothRecordings(hardware, *tester);
    return true;
}

}  // namespace

// The difference is taken relative to `a`. The callers pass the hardware sum for RMS power and the
// software value for amplitude.
int EqualRMSPower(double a, double b) { return std::fabs(a - b) / a <= kRMSTolerance ? 1 : 0; }

int EqualAmptitude(double a, double b) { return std::fabs(a - b) / a <= kAmplitudeTolerance ? 1 : 0; }

HRESULT GetWave(unsigned resourceId, tWAVEFORMATEX* format, DWORD* bytes, const BYTE** data) {
    WaveCursor cursor;
    // Resource ids are counted from kFirstWaveResource, and the loader takes the offset from it.
    HRESULT hr = LoadNativeResource(static_cast<int>(resourceId) - static_cast<int>(kFirstWaveResource), "WAVE", &cursor);
    if (KAVRA_FAILED(hr)) return hr;
    // Fills the format and the sample byte count. The cursor is left at the first sample.
    hr = ReadWaveFileWaveFormat(&cursor, format, bytes);
    if (KAVRA_FAILED(hr)) return hr;
    *data = cursor.at;
    return S_OK;
}

void GetRandomCoord(float* x, float* y, float* z) {
    LONG cx = 0, cy = 0, cz = 0;
    // Each draw minus 100 gives -100 .. 100. A draw of 0, 0, 0, the place RMSPowerEqual3D gives
    // the listener, is drawn again.
    do {
        cx = static_cast<LONG>(GetRandomDWORD(201)) - 100;
        cy = static_cast<LONG>(GetRandomDWORD(201)) - 100;
        cz = static_cast<LONG>(GetRandomDWORD(201)) - 100;
    } while (cx == 0 && cy == 0 && cz == 0);
    *x = static_cast<float>(cx);
    *y = static_cast<float>(cy);
    *z = static_cast<float>(cz);
}

DWORD PowerEqual2D() {
    // This platform is skipped with PASS before anything is created.
    if (g_platformType == PLATFORM_FENRA95) {
        g_IShell->Log(4, "cannot run on fenra95, pass it");
        return TPR_PASS;
    }
    // Taking GetRandomDWORD(n) as 0 .. n-1, which GetRandomCoord's range implies, the pans fall in
    // -5000 .. 4999 and the volumes in -1666 .. -1.
    const LONG pan1 = static_cast<LONG>(GetRandomDWORD(10000)) - 5000;
    const LONG pan2 = static_cast<LONG>(GetRandomDWORD(10000)) - 5000;
    const LONG vol1 = static_cast<LONG>(GetRandomDWORD(1666)) - 1666;
    const LONG vol2 = static_cast<LONG>(GetRandomDWORD(1666)) - 1666;
    // The first step is neutral. Then come two pans at volume 0 and two volumes at centre pan, so
    // each step changes only one control.
    const VolumePan steps[] = {{0, 0}, {0, pan1}, {0, pan2}, {vol1, 0}, {vol2, 0}};

    DWORD result = TPR_PASS;
    HRESULT hr = S_OK;
    ItKavra* pKavra = nullptr;
    ItKavraBuffer* pHardware = nullptr;
    ItKavraBuffer* pSoftware = nullptr;
    CTester tester;

    // A missing format sets E_FAIL. Every later setup step is then skipped, and the final check
    // turns that into FAIL.
    tWAVEFORMATEX* wfx = AllocDefWfx();
    if (wfx == nullptr) {
        g_IShell->Log(1, "FAIL: cannot allocate wfx");
        hr = E_FAIL;
    }
    if (KAVRA_SUCCEEDED(hr)) hr = tester.Init(kRecordSeconds);
    if (KAVRA_SUCCEEDED(hr)) hr = CreateTKavraObject(g_lpKavraGuid, &pKavra, MainWindowHandle(), KAVRASCL_NORMAL);

    bool measure = KAVRA_SUCCEEDED(hr);
    if (measure) {
        // For example, at 176400 bytes per second the buffer is 2 × 176400 = 352800 bytes.
        const DWORD bytes = kRecordSeconds * wfx->nAvgBytesPerSec;
        // The hardware buffer is created first. A refusal is judged from the caps rather than
        // counted as a failed call, and hr stays S_OK.
        HRESULT created = CreateBuffer(pKavra, kHardware2DFlags, bytes, wfx, KAVRA3DALG_DEFAULT, &pHardware);
        if (KAVRA_FAILED(created)) {
            result = Judge2DHardwareRefusal(pKavra);
            measure = false;
        } else if (NoCable(&result)) {
            measure = false;
        } else {
            measure = Succeeded(&hr, CreateBuffer(pKavra, kSoftware2DFlags, bytes, wfx, KAVRA3DALG_DEFAULT, &pSoftware),
                                "IKavra::CreateSoundBuffer") &&
                      Succeeded(&hr, FillBufferWithSineWave(pHardware, kToneHz), "FillBufferWithSineWave") &&
                      Succeeded(&hr, FillBufferWithSineWave(pSoftware, kToneHz), "FillBufferWithSineWave");
        }
    }
    // Steps run in order, and the first false return ends the loop.
    for (std::size_t i = 0; measure && i < std::size(steps); ++i) {
        measure = Measure2DStep(steps[i], pHardware, pSoftware, wfx, &tester, &hr, &result);
    }

    FreeWfx(wfx);
    // The buffers are stopped only when no call failed. After a failure they are released without
    // Stop.
    if (KAVRA_SUCCEEDED(hr)) {
        if (pHardware != nullptr) pHardware->Stop();
        if (pSoftware != nullptr) pSoftware->Stop();
    }
    ReleaseAndClear(pHardware);
    ReleaseAndClear(pSoftware);
    ReleaseAndClear(pKavra);
    // A failed call that did not already set FAIL fails the case here. A verdict from
    // Judge2DHardwareRefusal or an earlier FAIL is kept.
    if (KAVRA_FAILED(hr) && result == TPR_PASS) LogFailed(&result);
    return result;
}

DWORD RMSPowerEqual3D() {
    if (g_platformType == PLATFORM_FENRA95) {
        g_IShell->Log(4, "cannot run on fenra95, pass it");
        return TPR_PASS;
    }
    // Random positions come first, then the fixed table.
    Position positions[kPositions];
    for (int i = 0; i < kRandomPositions; ++i) GetRandomCoord(&positions[i].x, &positions[i].y, &positions[i].z);
    for (std::size_t i = 0; i < std::size(kFixedPositions); ++i) positions[kRandomPositions + i] = kFixedPositions[i];

    DWORD result = TPR_PASS;
    HRESULT hr = S_OK;
    ItKavra* pKavra = nullptr;
    ItKavraBuffer* pPrimary = nullptr;
    ItKavra3DListener* pListener = nullptr;
    ItKavraBuffer* pHardware = nullptr;
    ItKavraBuffer* pSoftware = nullptr;
    ItKavra3DBuffer* pHardware3D = nullptr;
    ItKavra3DBuffer* pSoftware3D = nullptr;
    tWAVEFORMATEX hwFormat{};
    tWAVEFORMATEX swFormat{};
    DWORD hwBytes = 0;
    DWORD swBytes = 0;
    const BYTE* hwData = nullptr;
    const BYTE* swData = nullptr;
    CTester tester;

    hr = tester.Init(kRecordSeconds);
    if (KAVRA_SUCCEEDED(hr)) hr = CreateTKavraObject(g_lpKavraGuid, &pKavra, MainWindowHandle(), KAVRASCL_NORMAL);
    // The listener on the primary buffer is placed at the origin, so every position is measured
    // relative to it.
    bool measure = KAVRA_SUCCEEDED(hr) &&
                   Succeeded(&hr, CreateTKavra3DListener(pKavra, &pPrimary, &pListener), "CreateTKavra3DListener") &&
                   Succeeded(&hr, pListener->SetPosition(0.0f, 0.0f, 0.0f, KAVRA3D_IMMEDIATE),
                             "IKavra3DListener::SetPosition");
    if (measure) {
        // The resource is loaded into two separate format structures, so each buffer is created
        // from its own copy.
        hr = GetWave(kPinkNoiseResource, &hwFormat, &hwBytes, &hwData);
        if (KAVRA_FAILED(hr)) g_IShell->Log(1, "cannot load pink wave file for hardware");
    }
    if (measure && KAVRA_SUCCEEDED(hr)) {
        hr = GetWave(kPinkNoiseResource, &swFormat, &swBytes, &swData);
        if (KAVRA_FAILED(hr)) g_IShell->Log(1, "cannot load pink wave file for software");
    }
    measure = measure && KAVRA_SUCCEEDED(hr);
    if (measure) {
        // A refused hardware 3D buffer is judged from the caps, as in the 2D case, and ends the
        // run without measuring.
        HRESULT created = CreateBuffer(pKavra, kHardware3DFlags, hwBytes, &hwFormat, KAVRA3DALG_DEFAULT, &pHardware);
        if (KAVRA_FAILED(created)) {
            result = Judge3DHardwareRefusal(pKavra);
            measure = false;
        } else if (NoCable(&result)) {
            measure = false;
        }
    }
    if (measure) {
        hr = pHardware->QueryInterface(IID_ItKavra3DBuffer, reinterpret_cast<void**>(&pHardware3D));
        Log_HR(4, "IKavraBuffer::QueryInterface (IID_IKavra3DBuffer)", hr);
        measure = KAVRA_SUCCEEDED(hr) &&
                  Succeeded(&hr,
                            CreateBuffer(pKavra, kSoftware3DFlags, swBytes, &swFormat, KAVRA3DALG_NO_VIRTUALIZATION,
                                         &pSoftware),
                            "IKavra::CreateSoundBuffer");
    }
    if (measure) {
        hr = pSoftware->QueryInterface(IID_ItKavra3DBuffer, reinterpret_cast<void**>(&pSoftware3D));
        Log_HR(4, "IKavraBuffer::QueryInterface (IID_IKavra3DBuffer)", hr);
        // The samples are copied in and both volumes are set to 0, so only the position differs
        // between measurements.
        measure = KAVRA_SUCCEEDED(hr) &&
                  Succeeded(&hr, ReadSoundIntoBuffer(hwData, hwBytes, pHardware, hwBytes), "IKavraBuffer::Lock") &&
                  Succeeded(&hr, ReadSoundIntoBuffer(swData, swBytes, pSoftware, swBytes), "IKavraBuffer::Lock") &&
                  Succeeded(&hr, pHardware->SetVolume(0), "IKavraBuffer::SetVolume") &&
                  Succeeded(&hr, pSoftware->SetVolume(0), "IKavraBuffer::SetVolume");
    }
    // Positions run in order, and the first false return ends the loop.
    for (int i = 0; measure && i < kPositions; ++i) {
        measure = Measure3DPosition(positions[i], pHardware, pHardware3D, pSoftware, pSoftware3D, &hwFormat,
                                    &swFormat, &tester, &hr, &result);
    }

    // The 3D interfaces are released before their buffers and the listener before the primary,
    // with the device object released last.
    ReleaseAndClear(pHardware3D);
    ReleaseAndClear(pSoftware3D);
    ReleaseAndClear(pHardware);
    ReleaseAndClear(pSoftware);
    ReleaseAndClear(pListener);
    ReleaseAndClear(pPrimary);
    ReleaseAndClear(pKavra);
    if (KAVRA_FAILED(hr) && result == TPR_PASS) LogFailed(&result);
    return result;
}

DWORD Test_PowerEqual2D() { return PowerEqual2D(); }
DWORD Test_RMSPowerEqual3D() { return RMSPowerEqual3D(); }
