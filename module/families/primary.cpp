// Primary buffer tests (cases 36.1 to 36.5): every supported table format set on the
// primary buffer and read back, a 3D listener that has to survive those changes, the
// primary buffer's pan and volume swept and read back while a sound loops, and eight
// primary buffer objects on one device object.
#include "module/families/primary.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>

#include "harness/brannock.h"
#include "harness/messagebox.h"
#include "harness/waveserver.h"
#include "module/host/devices.h"
#include "module/host/driverchecks.h"
#include "module/host/shellwindow.h"
#include "module/support/banners.h"
#include "module/support/formats.h"
#include "module/support/owned.h"
#include "module/support/random.h"
#include "module/support/testsupport.h"
#include "module/support/waveloaders.h"
#include "module/support/waveres.h"
#include "module/support/wrappersetup.h"
#include "sys/clock.h"
#include "tkavra/tkavra.h"

namespace {

// Shared by the sweeps and by Test_MultiPrimary, both of which need pan and volume control on the
// primary buffer.
constexpr DWORD kPrimaryControls = KAVRABCAPS_PRIMARYBUFFER | KAVRABCAPS_CTRLPAN | KAVRABCAPS_CTRLVOLUME;
// Waited after every SetFormat, including a refused one, before the read-back or the loop's end.
constexpr DWORD kFormatSettleMs = 10;
constexpr DWORD kStepMs = 30;  // each value of a sweep plays this long before the next
// Test_MultiPrimary plays for this long after each start, then waits kPrimaryEndMs more once all
// eight have been started.
constexpr DWORD kPrimaryPlayMs = 1000;
constexpr DWORD kPrimaryEndMs = 2000;
constexpr int kPrimaryObjects = 8;
// An absolute limit on each listener value, not a ratio. For example, 1.0 against 1.000004 agrees,
// while 1.0 against 1.00002 counts as changed.
constexpr double kListenerTolerance = 0.00001;
// A relative limit, applied by ReadBackAgrees.
constexpr double kReadbackTolerance = 0.1;

// The measurement area of the sweeps: records the wave server fills, 96 bytes each.
constexpr int kMeasurements = 80;
constexpr std::size_t kMeasurementBytes = 96;
constexpr const char* kCaption = "User Verification";

// ---- Formats and the listener ----

TARNVECTOR RandomNonZeroVector(float scale) {
    TARNVECTOR v{};
    do {
        v.x = GetRandomFloat(g_dwSeed, scale, &g_dwSeed);
        v.y = GetRandomFloat(g_dwSeed, scale, &g_dwSeed);
        v.z = GetRandomFloat(g_dwSeed, scale, &g_dwSeed);
    } while (v.x == 0 && v.y == 0 && v.z == 0);
    return v;
}

// The absolute value keeps every factor from being negative.
float RandomFactor() { return std::fabs(GetRandomFloat(g_dwSeed, 5, &g_dwSeed)); }

KAVRA3DLISTENER RandomListener() {
    KAVRA3DLISTENER listener{};
    listener.dwSize = sizeof listener;
    // Position and velocity use scale 4, while the three factors come from RandomFactor at scale
    // 5.
    listener.vPosition = RandomNonZeroVector(4);
    listener.vVelocity = RandomNonZeroVector(4);
    GetRandomOrientFrontTop(&listener.vOrientFront, &listener.vOrientTop);
    listener.flDistanceFactor = RandomFactor() + FLT_MIN;  // a distance factor must not be 0
    listener.flRolloffFactor = RandomFactor();
    listener.flDopplerFactor = RandomFactor();
    return listener;
}

// Off in either direction counts; a value that is not a number never agrees.
bool ListenerChanged(const KAVRA3DLISTENER& set, const KAVRA3DLISTENER& got) {
    const float before[] = {set.vPosition.x,    set.vPosition.y,    set.vPosition.z,    set.vVelocity.x,
                            set.vVelocity.y,    set.vVelocity.z,    set.vOrientFront.x, set.vOrientFront.y,
                            set.vOrientFront.z, set.vOrientTop.x,   set.vOrientTop.y,   set.vOrientTop.z,
                            set.flDistanceFactor, set.flRolloffFactor, set.flDopplerFactor};
    const float after[] = {got.vPosition.x,    got.vPosition.y,    got.vPosition.z,    got.vVelocity.x,
                           got.vVelocity.y,    got.vVelocity.z,    got.vOrientFront.x, got.vOrientFront.y,
                           got.vOrientFront.z, got.vOrientTop.x,   got.vOrientTop.y,   got.vOrientTop.z,
                           got.flDistanceFactor, got.flRolloffFactor, got.flDopplerFactor};
    for (std::size_t i = 0; i < std::size(before); ++i) {
        const double off = std::fabs(static_cast<double>(before[i]) - static_cast<double>(after[i]));
        if (!(off <= kListenerTolerance)) return true;
    }
    return false;
}

// Only these six fields are compared. cbSize and anything after it are not.
bool SameFormat(const tWAVEFORMATEX& wfx, const tWAVEFORMATEX& verify) {
    return wfx.wFormatTag == verify.wFormatTag && wfx.wBitsPerSample == verify.wBitsPerSample &&
           wfx.nSamplesPerSec == verify.nSamplesPerSec && wfx.nChannels == verify.nChannels &&
           wfx.nBlockAlign == verify.nBlockAlign && wfx.nAvgBytesPerSec == verify.nAvgBytesPerSec;
}

// Each field is logged as the value set beside the value read back.
void LogFormats(const tWAVEFORMATEX& wfx, const tWAVEFORMATEX& verify) {
    g_IShell->Log(4, "wfx.wFormatTag = %d, wfxVerify.wFormatTag = %d", static_cast<int>(wfx.wFormatTag),
                  static_cast<int>(verify.wFormatTag));
    g_IShell->Log(4, "wfx.wBitsPerSample = %d, wfxVerify.wBitsPerSample = %d", static_cast<int>(wfx.wBitsPerSample),
                  static_cast<int>(verify.wBitsPerSample));
    g_IShell->Log(4, "wfx.nSamplesPerSec = %d, wfxVerify.nSamplesPerSec = %d", static_cast<int>(wfx.nSamplesPerSec),
                  static_cast<int>(verify.nSamplesPerSec));
    g_IShell->Log(4, "wfx.nChannels = %d, wfxVerify.nChannels = %d", static_cast<int>(wfx.nChannels),
                  static_cast<int>(verify.nChannels));
    g_IShell->Log(4, "wfx.nBlockAlign = %d, wfxVerify.nBlockAlign = %d", static_cast<int>(wfx.nBlockAlign),
                  static_cast<int>(verify.nBlockAlign));
    g_IShell->Log(4, "wfx.nAvgBytesPerSec = %d, wfxVerify.nAvgBytesPerSec = %d",
                  static_cast<int>(wfx.nAvgBytesPerSec), static_cast<int>(verify.nAvgBytesPerSec));
}

// ---- The wave server ----

CWaveServer* WaveServer() { return g_pShell != nullptr ? g_pShell->WaveServer() : nullptr; }

// Listens for `listenMs` while the sound plays, then measures into `record`. The
// server does not wait by itself, so the case lets the sound play for that time.
bool Measure(BYTE* record, DWORD listenMs) {
    // A missing wave server, or a start that reports below 0, ends the measurement with false.
    CWaveServer* server = WaveServer();
    if (server == nullptr || server->StartListening(0, listenMs, nullptr) < 0) {
        g_IShell->Log(0, "Failed to Start sound analyzer!");
        return false;
    }
    // The sound keeps playing while this thread sleeps for the listening time.
    sys::Clock::Sleep(listenMs);
    if (server->StopListening() < 0) {
        g_IShell->Log(0, "Failed to Stop sound analyzer!");
        return false;
    }
    // The record is zeroed, its first DWORD is set to the record's own size of 96, and its last
    // two DWORDs take the trailer values. MeasureSound then reads and fills it.
    std::memset(record, 0, kMeasurementBytes);
    const DWORD header[] = {static_cast<DWORD>(kMeasurementBytes)};
    const DWORD trailer[] = {22050, 44100};
    std::memcpy(record, header, sizeof header);
    std::memcpy(record + kMeasurementBytes - sizeof trailer, trailer, sizeof trailer);
    // The record is handed over as the server's measurement structure.
    if (server->MeasureSound(reinterpret_cast<_measureParamTag*>(record)) < 0) {
        g_IShell->Log(0, "Failed to Measure sound analyzer!");
        return false;
    }
    return true;
}

void TellOperator(const char* text) {
    // Without a wave server nothing is shown and nothing waits for the operator.
    if (CWaveServer* server = WaveServer()) server->MessageBoxA(MainWindowHandle(), text, kCaption, MB_OK);
}

// Nobody to ask counts as No.
bool OperatorAgrees() {
    CWaveServer* server = WaveServer();
    // Any reply other than IDNO counts as agreement.
    if (server != nullptr &&
        server->MessageBoxA(MainWindowHandle(), "Did the test run as expected?", kCaption, MB_YESNO) != IDNO) {
        return true;
    }
    g_IShell->Log(1, "Test Case Failed: the operator did not hear the sweep as expected");
    return false;
}

// ---- The sweeps ----

struct PrimaryControl {
    // Lambdas without captures convert to these function pointers, so one Sweep drives both
    // controls.
    HRESULT (*get)(ItKavraBuffer* buffer, LONG* value);
    HRESULT (*set)(ItKavraBuffer* buffer, LONG value);
    bool pan;  // which failure line
};

const PrimaryControl kPan = {[](ItKavraBuffer* b, LONG* v) { return b->GetPan(v); },
                             [](ItKavraBuffer* b, LONG v) { return b->SetPan(v); }, true};
const PrimaryControl kVolume = {[](ItKavraBuffer* b, LONG* v) { return b->GetVolume(v); },
                                [](ItKavraBuffer* b, LONG v) { return b->SetVolume(v); }, false};

struct SweepPlan {
    const char* announce;  // logged before the sweep
    const char* prompt;    // shown before it in the manual mode
    LONG first;
    LONG step;             // signed
    LONG end;
    // The volume sweeps stop at their end value, which is set but not read back; the
    // pan sweeps read back their end value and stop once the next one would pass it.
    bool endSetOnly;
};

// Values -10000, -9800, …, 10000 make 101 values, all set and read back. At 10000 the next would
// be 10200, which is past the end, so the loop breaks after the read-back.
constexpr SweepPlan kPanRight = {"Now, we are going to pan right while playing",
                                 "We are going to pan right while playing", -10000, 200, 10000, false};
constexpr SweepPlan kPanLeft = {"Now, we are going to pan left while playing",
                                "We are going to pan left while playing", 10000, -200, -10000, false};
// Values -10000, -9000, …, 0 make 11 values. At -1000 the next is 0, which is not past the end, so
// 0 is set and the loop stops without reading it back: 11 set, 10 read back.
constexpr SweepPlan kVolumeUp = {"Now, we are going to play the buffer with increasing volume",
                                 "We are going to play the buffer with increasing volume", -10000, 1000, 0, true};
constexpr SweepPlan kVolumeDown = {"Now, we are going to play the buffer with decreasing volume",
                                   "We are going to play the buffer with decreasing volume", 0, -1000, -10000, true};

// Within a tenth of the value set, as a real ratio; a value of 0 has to come back exactly.
bool ReadBackAgrees(LONG set, LONG got) {
    // For example, set -9800 and got -9000 gives 800 / 9800 ≈ 0.082, which agrees. Set 200 and got
    // 230 gives 0.15, which does not.
    if (set == 0) return got == 0;
    const double off = std::fabs(static_cast<double>(set) - static_cast<double>(got));
    return off / std::fabs(static_cast<double>(set)) <= kReadbackTolerance;
}

// RunSweeps maps Done to going on, Failed to TPR_FAIL and Aborted to TPR_ABORTED.
enum class SweepEnd { Done, Failed, Aborted };

struct SweepRun {
    ItKavraBuffer* primary;
    ItKavraBuffer* secondary;
    const PrimaryControl& control;
    bool manual;
    BYTE* measurements;  // kMeasurements records, used in the manual mode
    LONG* values;        // the value measured into each record
};

// The manual mode measures every step; a sweep longer than the area measures its
// remaining steps into the last record.
bool MeasureStep(const SweepRun& run, int step, LONG value) {
    // The pan sweeps have 101 values but only 80 records. Steps 79 to 100 all write record 79, so
    // its last value is kept. Steps 0 and 1 overwrite the reference records.
    const int k = std::min(step, kMeasurements - 1);
    run.values[k] = value;
    return Measure(run.measurements + static_cast<std::size_t>(k) * kMeasurementBytes, kStepMs);
}

// Each pass reads back the value last set, measures it in the manual mode, plays it for kStepMs,
// checks for abort, then sets the next value.
SweepEnd Sweep(const SweepRun& run, const SweepPlan& plan) {
    g_IShell->Log(1, "%s", plan.announce);
    if (run.manual) TellOperator(plan.prompt);
    LONG value = plan.first;
    // A refused first set also stops the looping secondary buffer.
    if (KAVRA_FAILED(run.control.set(run.primary, value))) {
        run.secondary->Stop();
        return SweepEnd::Failed;
    }
    for (int step = 0;; ++step) {
        LONG got = 0;
        if (KAVRA_FAILED(run.control.get(run.primary, &got))) return SweepEnd::Failed;
        if (!ReadBackAgrees(value, got)) {
            if (run.control.pan) {
                g_IShell->Log(1, "Test Case Failed: Set pan to %ld, get back %ld", static_cast<long>(value),
                              static_cast<long>(got));
            } else {
                g_IShell->Log(1, "Test Case Failed: Set volume to %ld, get back %ld", static_cast<long>(value),
                              static_cast<long>(got));
            }
            return SweepEnd::Failed;
        }
        if (run.manual && !MeasureStep(run, step, value)) return SweepEnd::Failed;
        LONG next = value + plan.step;
        // The sign of the step decides which side of the end value counts as past it.
        const bool past = plan.step > 0 ? next > plan.end : next < plan.end;
        if (past && !plan.endSetOnly) break;
        // Volume sweeps clamp an overshooting value to the end, so the end is always the last
        // value they set.
        if (past) next = plan.end;
        sys::Clock::Sleep(kStepMs);
        // Abort is checked once per step, after the pause and before the next set.
        if (g_IShell->RequestAbort()) return SweepEnd::Aborted;
        if (KAVRA_FAILED(run.control.set(run.primary, next))) {
            run.secondary->Stop();
            return SweepEnd::Failed;
        }
        value = next;
        if (plan.endSetOnly && value == plan.end) break;
    }
    // In the manual mode the operator is asked once, after the whole sweep.
    if (run.manual && !OperatorAgrees()) return SweepEnd::Failed;
    return SweepEnd::Done;
}

// Names the control and the two plans, which RunSweeps runs in order.
struct PrimarySweeps {
    const PrimaryControl& control;
    const SweepPlan& first;
    const SweepPlan& second;
};

// What a sweep case holds. The primary buffer's levels are put back and everything
// released on every way out.
struct SweepSetup {
    Owned<ItKavra> kavra;
    Owned<ItKavraBuffer> primary;
    Owned<ItKavraBuffer> secondary;
    bool fRestoreVolume = false;
    LONG lRestoreVolume = 0;
    bool fRestorePan = false;
    LONG lRestorePan = 0;

    // The destructor body runs before the members are destroyed, so the primary buffer is still
    // held while its levels are put back. Volume is restored before pan, and nothing is restored
    // if no primary was created.
    ~SweepSetup() {
        if (primary.p == nullptr) return;
        if (fRestoreVolume) primary->SetVolume(lRestoreVolume);
        if (fRestorePan) primary->SetPan(lRestorePan);
    }
};

DWORD RunSweeps(const PrimarySweeps& sweeps, BOOL fManual) {
    const bool fPan = sweeps.control.pan;
    // The result stays PENDING until the secondary buffer plays. Any earlier failure, including a
    // failed allocation, means the case could not be set up.
    DWORD dwResult = TPR_PENDING;
    // Both arrays are value-initialised to zero, and the nothrow allocation yields null instead of
    // throwing.
    std::unique_ptr<BYTE[]> measurements(new (std::nothrow) BYTE[kMeasurements * kMeasurementBytes]());
    std::unique_ptr<LONG[]> values(new (std::nothrow) LONG[kMeasurements]());
    if (!measurements || !values) return dwResult;

    // Until the sound plays, a failure means the case cannot be run here.
    SweepSetup s;
    if (KAVRA_FAILED(CreateTKavraObject(g_lpKavraGuid, &s.kavra.p, MainWindowHandle(), KAVRASCL_NORMAL))) {
        return dwResult;
    }
    KAVRABUFFERDESC desc{};
    desc.dwSize = KAVRABUFFERDESC_SIZE;
    desc.dwFlags = kPrimaryControls;
    if (KAVRA_FAILED(s.kavra->CreateSoundBuffer(&desc, &s.primary.p, nullptr))) return dwResult;
    // In the pan case the primary volume is saved and set to 0 before the sound loads. The restore
    // flag is raised only after a successful read, so the destructor writes back only a value it
    // actually got.
    if (fPan) {
        if (KAVRA_FAILED(s.primary->GetVolume(&s.lRestoreVolume))) return dwResult;
        s.fRestoreVolume = true;
        if (KAVRA_FAILED(s.primary->SetVolume(0))) return dwResult;
    }
    int nFile = kFixedWaveFile;
    GetFileName(&nFile, true);
    KAVRABUFFERDESC secondaryDesc{};
    tWAVEFORMATEX wfx{};
    DWORD dwDataBytes = 0;
    if (KAVRA_FAILED(ReadWaveFileIntoSecondaryBuffer(nFile, s.kavra.p, &s.secondary.p, &secondaryDesc, &wfx,
                                                     &dwDataBytes))) {
        g_IShell->Log(1, "Cannot load wave file");
        return dwResult;
    }
    if (KAVRA_FAILED(s.secondary->Play(0, 0, KAVRABPLAY_LOOPING))) return dwResult;

    // From here on, any early return counts as FAIL.
    dwResult = TPR_FAIL;
    ItKavraBuffer* const primary = s.primary.p;
    LONG lPan = 0;
    LONG lVolume = 0;
    // The original pan and volume are read, then the primary is centred at volume 0 for the first
    // reference.
    if (KAVRA_FAILED(primary->GetPan(&lPan)) || KAVRA_FAILED(primary->GetVolume(&lVolume)) ||
        KAVRA_FAILED(primary->SetVolume(0)) || KAVRA_FAILED(primary->SetPan(0))) {
        return dwResult;
    }
    // Reference measurements over the file's whole seconds, at full volume and silent.
    const DWORD dwListenMs = wfx.nAvgBytesPerSec != 0 ? dwDataBytes / wfx.nAvgBytesPerSec * 1000 : 0;
    // Record 0 is measured at volume 0 and record 1 at KAVRABVOLUME_MIN.
    if (!Measure(measurements.get(), dwListenMs)) return dwResult;
    if (KAVRA_FAILED(primary->SetVolume(KAVRABVOLUME_MIN))) return dwResult;
    if (!Measure(measurements.get() + kMeasurementBytes, dwListenMs)) return dwResult;
    // The levels read above are put back, then the swept control's value is saved for the
    // destructor. In the pan case the volume flag was already raised earlier.
    if (KAVRA_FAILED(primary->SetVolume(lVolume)) || KAVRA_FAILED(primary->SetPan(lPan))) return dwResult;
    if (fPan) {
        if (KAVRA_FAILED(primary->GetPan(&s.lRestorePan))) return dwResult;
        s.fRestorePan = true;
    } else {
        if (KAVRA_FAILED(primary->GetVolume(&s.lRestoreVolume))) return dwResult;
        s.fRestoreVolume = true;
    }

    // One run is shared by both sweeps, and the BOOL is turned into a bool once here.
    const SweepRun run{primary, s.secondary.p, sweeps.control, fManual != FALSE, measurements.get(), values.get()};
    // The first plan runs, then the second. An abort or failure returns at once, leaving the
    // restore to SweepSetup.
    for (const SweepPlan* plan : {&sweeps.first, &sweeps.second}) {
        switch (Sweep(run, *plan)) {
            case SweepEnd::Aborted:
                return TPR_ABORTED;
            case SweepEnd::Failed:
                return TPR_FAIL;
            case SweepEnd::Done:
                break;
        }
    }
    return TPR_PASS;
}

}  // namespace

DWORD GetSetPrimaryFormat(BOOL f3D) {
    DWORD dwResult = TPR_PASS;
    Owned<ItKavra> kavra;
    Owned<ItKavraBuffer> primary;
    Owned<ItKavra3DListener> listener;

    KAVRACAPS caps{};
    caps.dwSize = sizeof caps;
    // The caps are read so that formats the device does not report can be skipped.
    if (KAVRA_FAILED(CreateTKavraObject(g_lpKavraGuid, &kavra.p, MainWindowHandle(), KAVRASCL_WRITEPRIMARY)) ||
        KAVRA_FAILED(kavra->GetCaps(&caps))) {
        return TPR_FAIL;
    }
    KAVRABUFFERDESC desc{};
    desc.dwSize = KAVRABUFFERDESC_SIZE;
    // The 3D control flag is requested only for the 3D variant, which needs the listener
    // interface.
    desc.dwFlags = KAVRABCAPS_PRIMARYBUFFER | (f3D ? KAVRABCAPS_CTRL3D : 0);
    if (KAVRA_FAILED(kavra->CreateSoundBuffer(&desc, &primary.p, nullptr))) return TPR_FAIL;

    KAVRA3DLISTENER set{};
    if (f3D) {
        if (KAVRA_FAILED(primary->QueryInterface(IID_ItKavra3DListener, reinterpret_cast<void**>(&listener.p)))) {
            return TPR_FAIL;
        }
        // The listener is set once before any format change and compared after all of them.
        set = RandomListener();
        if (KAVRA_FAILED(listener->SetAllParameters(&set, KAVRA3D_IMMEDIATE))) return TPR_FAIL;
    }

    bool fCallFailed = false;
    for (const WAVEPCMFORMATS& row : g_PCMWaveFormats) {
        tWAVEFORMATEX wfx{};
        FillOutPCMWaveFormat(row, &wfx);
        // A format the caps do not cover is skipped, not failed.
        if (!IsWaveFormatSupported(&wfx, caps.dwFlags, true)) continue;
        g_IShell->Log(4, "Setting output format: %d, %d, %d", static_cast<int>(wfx.nSamplesPerSec),
                      static_cast<int>(wfx.wBitsPerSample), static_cast<int>(wfx.nChannels));
        if (KAVRA_FAILED(primary->SetFormat(&wfx))) {
            fCallFailed = true;
            // A legacy driver may refuse the two high rates; the rest are then not tried.
            const bool fHighRate = wfx.nSamplesPerSec == 44100 || wfx.nSamplesPerSec == 48000;
            // A refusal is tolerated only for 44100 or 48000 when IsVXDDriver succeeds. Even then,
            // fCallFailed ends the loop.
            if (!fHighRate || KAVRA_FAILED(IsVXDDriver())) dwResult = TPR_FAIL;
        }
        sys::Clock::Sleep(kFormatSettleMs);
        if (fCallFailed) break;

        tWAVEFORMATEX verify{};
        // A failed read-back both fails the case and skips the listener comparison.
        if (KAVRA_FAILED(primary->GetFormat(&verify, sizeof verify, nullptr))) {
            fCallFailed = true;
            dwResult = TPR_FAIL;
            LogFailBanner();
            break;
        }
        // A mismatch ends the loop without setting fCallFailed, so the listener is still compared
        // afterwards.
        if (!SameFormat(wfx, verify)) {
            LogFailBanner();
            dwResult = TPR_FAIL;
            g_IShell->Log(4, "primary buffer GetFormat returns a different format than SetFormat");
            LogFormats(wfx, verify);
            break;
        }
    }

    // The listener is compared only when every SetFormat and GetFormat call succeeded.
    if (f3D && !fCallFailed) {
        KAVRA3DLISTENER got{};
        // dwSize is set before GetAllParameters fills the structure.
        got.dwSize = sizeof got;
        if (KAVRA_FAILED(listener->GetAllParameters(&got))) {
            dwResult = TPR_FAIL;
        } else if (ListenerChanged(set, got)) {
            g_IShell->Log(4, "FAIL: KAVRA3DLISTENER changed");
            g_IShell->Log(4, "Original:");
            Log_KAVRA3DLAllParameters(4, set);
            g_IShell->Log(4, "\nAltered:");
            Log_KAVRA3DLAllParameters(4, got);
            dwResult = TPR_FAIL;
        } else {
            g_IShell->Log(4, "KAVRA3DLISTENER did NOT change");
        }
    }
    return dwResult;
}

DWORD GetSetPanPrimary(BOOL fManual) {
    g_IShell->Log(4, "Entered GetSetPanPrimary");
    g_IShell->LogStatusBar("Entered GetSetPanPrimary");
    // Pans right from -10000 to 10000, then left from 10000 to -10000.
    const DWORD dwResult = RunSweeps({kPan, kPanRight, kPanLeft}, fManual);
    g_IShell->Log(4, "Leaving GetSetPanPrimaryy");
    g_IShell->LogStatusBar("Leaving GetSetPanPrimary");
    return dwResult;
}

DWORD GetSetVolumePrimary(BOOL fManual) {
    g_IShell->Log(4, "Entered GetSetVolumePrimary");
    g_IShell->LogStatusBar("Entered GetSetVolumePrimary");
    // Raises the volume from -10000 to 0, then lowers it from 0 to -10000.
    const DWORD dwResult = RunSweeps({kVolume, kVolumeUp, kVolumeDown}, fManual);
    g_IShell->Log(4, "Leaving GetSetVolumePrimary");
    g_IShell->LogStatusBar("Leaving GetSetVolumePrimary");
    return dwResult;
}

DWORD Test_GetSetPrimaryFormat() { return GetSetPrimaryFormat(FALSE); }
DWORD Test_GetSetPrimaryFormat3D() { return GetSetPrimaryFormat(TRUE); }

DWORD Test_GetSetPanPrimaryAuto() {
    g_IShell->Log(4, "Entered Test_GetSetPanPrimaryAuto");
    g_IShell->LogStatusBar("Entered Test_GetSetPanPrimaryAuto");
    // Runs the pan case without the operator, so no prompts or measurements are made.
    const DWORD dwResult = GetSetPanPrimary(FALSE);
    g_IShell->Log(4, "Leaving Test_GetSetPanPrimaryAuto");
    g_IShell->LogStatusBar("Leaving Test_GetSetPanPrimaryAuto");
    return dwResult;
}

DWORD Test_GetSetVolumePrimaryAuto() { return GetSetVolumePrimary(FALSE); }

DWORD Test_MultiPrimary() {
    HRESULT hr = S_OK;
    {
        Owned<ItKavra> kavra;
        Owned<ItKavraBuffer> primaries[kPrimaryObjects];
        KAVRABUFFERDESC desc{};
        desc.dwSize = KAVRABUFFERDESC_SIZE;
        desc.dwFlags = kPrimaryControls;
        hr = CreateTKavraObject(g_lpKavraGuid, &kavra.p, MainWindowHandle(), KAVRASCL_WRITEPRIMARY);
        if (KAVRA_SUCCEEDED(hr)) hr = kavra->CreateSoundBuffer(&desc, &primaries[0].p, nullptr);
        // Only the first primary object is filled. The other seven are further CreateSoundBuffer
        // calls on the same device object, which stop at the first failure.
        if (KAVRA_SUCCEEDED(hr)) hr = FillBufferWithRandomFile(primaries[0].p);
        for (int i = 1; i < kPrimaryObjects && KAVRA_SUCCEEDED(hr); ++i) {
            hr = kavra->CreateSoundBuffer(&desc, &primaries[i].p, nullptr);
        }
        LONG lVolume = 0;
        // The first primary's volume is read and then set to 0 before any buffer plays.
        if (KAVRA_SUCCEEDED(hr)) hr = primaries[0]->GetVolume(&lVolume);
        if (KAVRA_SUCCEEDED(hr)) hr = primaries[0]->SetVolume(0);
        if (KAVRA_SUCCEEDED(hr)) {
            for (int k = 0; k < kPrimaryObjects; ++k) {
                g_IShell->Log(1, "now, we are going to play %dth buffer...", k);
                // Each start is followed by its full pause before hr is tested, so a refused start
                // still waits kPrimaryPlayMs.
                hr = primaries[k]->Play(0, 0, KAVRABPLAY_LOOPING);
                sys::Clock::Sleep(kPrimaryPlayMs);
                // Any refused start fails the case, not only the last one.
                if (KAVRA_FAILED(hr)) break;
            }
        }
        // Waited even when a call failed, before the objects are released.
        sys::Clock::Sleep(kPrimaryEndMs);
    }
    // The verdict rests only on hr, so any failure from creation through the last Play fails the
    // case.
    if (KAVRA_FAILED(hr)) {
        LogFailBanner();
        return TPR_FAIL;
    }
    return TPR_PASS;
}
