// Cursor and drift tests (cases 35.1 to 35.4): the driver is judged by the cursor
// positions it reports, against what was set, against each other, against the
// format's rate and after the primary buffer stops.
#include "module/families/cursors.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "module/host/devices.h"
#include "module/host/shellwindow.h"
#include "module/support/banners.h"
#include "module/support/formats.h"
#include "module/support/formatsearch.h"
#include "module/support/probes.h"
#include "module/support/random.h"
#include "module/support/testsupport.h"
#include "module/support/waveloaders.h"
#include "module/support/waveres.h"
#include "module/support/wrappersetup.h"
#include "sys/clock.h"
#include "tkavra/tkavra.h"

namespace {

constexpr DWORD kCursorBufferFlags = KAVRABCAPS_STATIC | KAVRABCAPS_GETCURRENTPOSITION2;
constexpr int kPositionChecks = 25;

// Case 35.2: the cursors are read every 5 ms once the buffer has played 100 ms; 50
// unchanged polls in a row (250 ms) mean they stand still. A machine too loaded to
// poll that often must not let a short sound end first, so standing still for twice
// those 250 ms on the clock means the same.
constexpr DWORD kStartPlayMs = 100;
constexpr DWORD kCursorPollMs = 5;
constexpr DWORD kMaxUnchangedPolls = 50;
constexpr DWORD kMaxUnchangedMs = 2 * kMaxUnchangedPolls * kCursorPollMs;
// A one-shot sound has to end; a driver that keeps it playing far beyond its length
// (even at a tenth of its rate) must not hold the run.
constexpr std::uint64_t kPlayLimitFactor = 20;
constexpr std::uint64_t kPlayLimitSlackMs = 5000;

// Case 35.3: 100 ms intervals, each within 100 %, the whole run within 20 % on average.
constexpr DWORD kIntervalMs = 100;
constexpr DWORD kEmulatedFirstSleepMs = 1000;
constexpr DWORD kIntervalTolerance = 100;
constexpr DWORD kAverageTolerance = 20;
// A cursor read timed by the ticks around it: a bracket wider than this (the call, or
// the wrapper's logging inside it, stalled) is read again, at most kTimedReadTries times.
constexpr DWORD kReadBracketMs = 4;
constexpr int kTimedReadTries = 3;

// Case 35.4: the primary buffer must start within 30 polls of 50 ms (40 are waited
// for) and read 0 two seconds after it stopped.
constexpr DWORD kStartPollMs = 50;
constexpr DWORD kMaxStartPolls = 40;
constexpr DWORD kLateStartPolls = 30;
constexpr DWORD kAfterStopMs = 2000;
constexpr double kToneHz = 800.0;

// The device object and buffer one worker owns; released on every path, unwinding
// included.
struct CursorSetup {
    ItKavra* pKavra = nullptr;
    ItKavraBuffer* pBuffer = nullptr;

    CursorSetup() = default;
    CursorSetup(const CursorSetup&) = delete;
    CursorSetup& operator=(const CursorSetup&) = delete;
    ~CursorSetup() {
        if (pBuffer != nullptr) pBuffer->Release();
        if (pKavra != nullptr) pKavra->Release();
    }
};

DWORD Fail(DWORD* pdwResult) {
    LogFailBanner();
    *pdwResult |= kVerdictFailed;
    return *pdwResult;
}

// A random block-aligned position inside the sound.
DWORD RandomPosition(DWORD dwDataSize, WORD wBlockAlign) {
    if (dwDataSize == 0) return 0;
    const DWORD dwAlign = wBlockAlign != 0 ? wBlockAlign : 1;
    return GetRandomDWORD(dwDataSize) / dwAlign * dwAlign;
}

DWORD Clamp32(std::uint64_t value) {
    return static_cast<DWORD>(std::min<std::uint64_t>(value, std::numeric_limits<DWORD>::max()));
}

void LogInterval(DWORD level, const CursorInterval& interval, DWORD dwPlay) {
    g_IShell->Log(level, "Expected:            %u", interval.dwExpected);
    g_IShell->Log(level, "Actual  :            %u", dwPlay);
    g_IShell->Log(level, "Byte Drift       :   %u", interval.dwByteDrift);
    g_IShell->Log(level, "Sample Drift     :   %u", interval.dwSampleDrift);
    g_IShell->Log(level, "Timing Difference:   %u ms", interval.dwTimingMs);
    g_IShell->Log(level, "Percentage       :   %u%%", interval.dwPercentage);
}

// What the rate measurement of case 35.3 found.
struct AccuracyRun {
    DWORD dwResult = TPR_FAIL;  // PASS only once the measuring loop ends normally
    tWAVEFORMATEX wfx{};
    DWORD dwPolls = 0;
    DWORD dwPercentSum = 0;
    // The first cursor reading and the latest that is a position inside the sound,
    // with their tick counts: the span the whole-run rate is measured over.
    DWORD dwFirstPlay = 0;
    DWORD dwFirstTick = 0;
    DWORD dwLastPlay = 0;
    DWORD dwLastTick = 0;
};

void MeasureCursorRate(CursorSetup& setup, AccuracyRun& run) {
    if (KAVRA_FAILED(CreateTKavraObject(g_lpKavraGuid, &setup.pKavra, MainWindowHandle(), KAVRASCL_NORMAL))) return;
    KAVRACAPS caps{};
    caps.dwSize = sizeof caps;
    if (KAVRA_FAILED(setup.pKavra->GetCaps(&caps))) return;
    int nFile = kFixedWaveFile;
    GetFileName(&nFile, true);
    KAVRABUFFERDESC desc{};
    desc.dwFlags = KAVRABCAPS_GETCURRENTPOSITION2;
    if (KAVRA_FAILED(ReadWaveFileIntoSecondaryBuffer(nFile, setup.pKavra, &setup.pBuffer, &desc, &run.wfx, nullptr))) {
        return;
    }
    const tWAVEFORMATEX& wfx = run.wfx;
    // Every figure below divides by these.
    if (wfx.nAvgBytesPerSec == 0 || wfx.nSamplesPerSec == 0 || wfx.wBitsPerSample == 0) return;
    const DWORD dwBufferBytes = desc.dwBufferBytes;
    // Whole seconds only, as the measurement has always counted them.
    const DWORD dwBufferMs = dwBufferBytes / wfx.nAvgBytesPerSec * 1000;
    g_IShell->Log(4, "Buffer Milliseconds:\t%u", dwBufferMs);
    g_IShell->Log(4, "Buffer Size   :\t%u", dwBufferBytes);
    g_IShell->Log(4, "Sleep time    :\t%ld", static_cast<long>(kIntervalMs));
    g_IShell->Log(4, "Tolerance     :\t%u%%", kIntervalTolerance);

    if (KAVRA_FAILED(setup.pBuffer->Play(0, 0, 0))) return;
    const DWORD dwStartTick = sys::Clock::TickCount();
    const DWORD dwFirstSleep = (caps.dwFlags & KAVRACAPS_EMULDRIVER) ? kEmulatedFirstSleepMs : kIntervalMs;
    sys::Clock::Sleep(dwFirstSleep);
    DWORD dwPlay = 0;
    DWORD dwLastTick = 0;
    if (KAVRA_FAILED(TimedCursorRead(setup.pBuffer, &dwPlay, &dwLastTick))) return;
    DWORD dwElapsed = dwLastTick - dwStartTick;
    DWORD dwLastPlay = dwPlay;
    if (dwPlay == 0) {
        g_IShell->Log(1, "The Play cursor is not moving after %u ms", dwFirstSleep);
        return;
    }
    run.dwFirstPlay = run.dwLastPlay = dwPlay;
    run.dwFirstTick = run.dwLastTick = dwLastTick;

    // A sound under a second long measures one interval rather than wrapping the limit.
    const DWORD dwStopAt = dwBufferMs > kIntervalMs ? dwBufferMs - kIntervalMs : 0;
    for (;;) {
        sys::Clock::Sleep(kIntervalMs);
        DWORD dwNow = 0;
        if (KAVRA_FAILED(TimedCursorRead(setup.pBuffer, &dwPlay, &dwNow))) return;
        ++run.dwPolls;
        const DWORD dwDelta = dwNow - dwLastTick;
        dwElapsed += dwDelta;
        // A stopped one-shot may report 0 or its size.
        if (dwPlay == 0) dwPlay = dwBufferBytes;
        if (dwPlay == dwBufferBytes) {
            g_IShell->Log(4, "Finished.");
            run.dwResult = TPR_PASS;
            return;
        }
        const CursorInterval interval = MeasureCursorInterval(wfx, dwLastPlay, dwPlay, dwDelta);
        run.dwLastPlay = dwPlay;
        run.dwLastTick = dwNow;
        if (interval.dwPercentage > kIntervalTolerance) {
            g_IShell->Log(1, "Inaccurate play cursor position");
            LogInterval(1, interval, dwPlay);
            return;
        }
        g_IShell->Log(4, "Accurate play cursor position (%u%% tolerance)", kIntervalTolerance);
        LogInterval(4, interval, dwPlay);
        dwLastTick = dwNow;
        dwLastPlay = dwPlay;
        run.dwPercentSum += interval.dwPercentage;
        if (dwElapsed >= dwStopAt) {
            run.dwResult = TPR_PASS;
            return;
        }
    }
}

// The play cursor's rate over the whole measured span, and how far it is from the
// format's, for comparing runs.
void LogMeasuredRate(const AccuracyRun& run) {
    const DWORD dwSpanMs = run.dwLastTick - run.dwFirstTick;
    if (dwSpanMs == 0 || run.wfx.nBlockAlign == 0 || run.wfx.nSamplesPerSec == 0) return;
    const double frames =
        (static_cast<double>(run.dwLastPlay) - static_cast<double>(run.dwFirstPlay)) / run.wfx.nBlockAlign;
    const double rate = frames * 1000.0 / dwSpanMs;
    const double ppm = (rate - run.wfx.nSamplesPerSec) * 1e6 / run.wfx.nSamplesPerSec;
    g_IShell->Log(4, "Play cursor rate over %u ms: %.1f frames per second, %+ld ppm from the format's %u", dwSpanMs,
                  rate, static_cast<long>(ppm < 0 ? ppm - 0.5 : ppm + 0.5), run.wfx.nSamplesPerSec);
}

}  // namespace

HRESULT TimedCursorRead(ItKavraBuffer* buffer, DWORD* play, DWORD* tick) {
    HRESULT hr = KAVRA_OK;
    for (int attempt = 1;; ++attempt) {
        const DWORD before = sys::Clock::TickCount();
        hr = buffer->GetCurrentPosition(play, nullptr);
        const DWORD after = sys::Clock::TickCount();
        *tick = before + (after - before) / 2;
        if (KAVRA_FAILED(hr) || after - before <= kReadBracketMs || attempt == kTimedReadTries) return hr;
        if (g_IShell != nullptr) g_IShell->Log(4, "The cursor read took %u ms; read again", after - before);
    }
}

CursorStep JudgeCursorStep(DWORD dwPlayOld, DWORD dwPlay, DWORD dwWrite, DWORD dwBufferBytes) {
    const DWORD dwHalf = dwBufferBytes / 2;
    if (dwPlay >= dwPlayOld) {
        if (dwWrite >= dwPlay || dwPlay - dwWrite >= dwHalf) return CursorStep::Moved;
        return CursorStep::WriteBehind;
    }
    return dwPlayOld - dwPlay >= dwHalf ? CursorStep::Wrapped : CursorStep::Backwards;
}

CursorInterval MeasureCursorInterval(const tWAVEFORMATEX& wfx, DWORD dwLastPlay, DWORD dwPlay, DWORD dwElapsedMs) {
    CursorInterval interval;
    // 64-bit throughout: a cursor half a second off would overflow 32 bits and read
    // as a small drift.
    const std::uint64_t expected = std::uint64_t{wfx.nAvgBytesPerSec} * dwElapsedMs / 1000 + dwLastPlay;
    const std::uint64_t play = dwPlay;
    const std::uint64_t byteDrift = play > expected ? play - expected : expected - play;
    const std::uint64_t bits = wfx.wBitsPerSample != 0 ? wfx.wBitsPerSample : 8;
    const std::uint64_t sampleDrift = byteDrift * 8 / bits;
    const std::uint64_t rate = wfx.nSamplesPerSec != 0 ? wfx.nSamplesPerSec : 1;
    const std::uint64_t span = std::max<std::uint64_t>(std::uint64_t{dwElapsedMs} * rate, 1);
    interval.dwExpected = Clamp32(expected);
    interval.dwByteDrift = Clamp32(byteDrift);
    interval.dwSampleDrift = Clamp32(sampleDrift);
    interval.dwTimingMs = Clamp32(sampleDrift * 1000 / rate);
    interval.dwPercentage = Clamp32(sampleDrift * 100000 / span);
    return interval;
}

DWORD PositionalDrift(BOOL fRandomFile) {
    DWORD dwResult = 0;
    CursorSetup setup;
    if (KAVRA_FAILED(CreateTKavraObject(g_lpKavraGuid, &setup.pKavra, MainWindowHandle(), KAVRASCL_PRIORITY))) {
        return Fail(&dwResult);
    }
    int nFile = kFixedWaveFile;
    GetFileName(&nFile, fRandomFile != FALSE);
    KAVRABUFFERDESC desc{};
    desc.dwFlags = kCursorBufferFlags;
    tWAVEFORMATEX wfx{};
    DWORD dwDataSize = 0;
    if (KAVRA_FAILED(ReadWaveFileIntoSecondaryBuffer(nFile, setup.pKavra, &setup.pBuffer, &desc, &wfx, &dwDataSize))) {
        return Fail(&dwResult);
    }
    DWORD dwPosition = RandomPosition(dwDataSize, wfx.nBlockAlign);
    if (KAVRA_FAILED(setup.pBuffer->SetCurrentPosition(dwPosition))) return Fail(&dwResult);

    // The buffer never plays: each position set must read back exactly.
    for (int i = 0; i < kPositionChecks && !(dwResult & kVerdictFailed); ++i) {
        DWORD dwPlay = 0;
        if (KAVRA_SUCCEEDED(setup.pBuffer->GetCurrentPosition(&dwPlay, nullptr)) && dwPlay != dwPosition) {
            g_IShell->Log(1, "FAIL: IKavraBuffer::SetCurrentPosition = %d, IKavraBuffer::GetCurrentPosition = %d",
                          static_cast<int>(dwPosition), static_cast<int>(dwPlay));
            Fail(&dwResult);
        }
        dwPosition = RandomPosition(dwDataSize, wfx.nBlockAlign);
        if (KAVRA_FAILED(setup.pBuffer->SetCurrentPosition(dwPosition))) {
            Fail(&dwResult);
            break;
        }
    }
    return dwResult;
}

DWORD PlayWritePositionalDrift(BOOL fRandomFile) {
    DWORD dwResult = 0;
    CursorSetup setup;
    if (KAVRA_FAILED(CreateTKavraObject(g_lpKavraGuid, &setup.pKavra, MainWindowHandle(), KAVRASCL_PRIORITY))) {
        return Fail(&dwResult);
    }
    // Only checked where static hardware buffers exist; elsewhere a pass, unsaid.
    const HRESULT hrHardware = IsHWBufferSupported(setup.pKavra, TRUE);
    if (hrHardware == E_PENDING) return 0;
    if (KAVRA_FAILED(hrHardware)) return Fail(&dwResult);

    int nFile = kFixedWaveFile;
    GetFileName(&nFile, fRandomFile != FALSE);
    KAVRABUFFERDESC desc{};
    desc.dwFlags = kCursorBufferFlags;
    tWAVEFORMATEX wfx{};
    DWORD dwBufferBytes = 0;
    if (KAVRA_FAILED(ReadWaveFileIntoSecondaryBuffer(nFile, setup.pKavra, &setup.pBuffer, &desc, &wfx, &dwBufferBytes))) {
        return Fail(&dwResult);
    }
    ItKavraBuffer* const pBuffer = setup.pBuffer;
    if (KAVRA_FAILED(pBuffer->Play(0, 0, 0))) return Fail(&dwResult);
    const DWORD dwStartTick = sys::Clock::TickCount();
    KAVRABCAPS bcaps{};
    bcaps.dwSize = sizeof bcaps;
    if (KAVRA_FAILED(pBuffer->GetCaps(&bcaps))) return Fail(&dwResult);

    sys::Clock::Sleep(kStartPlayMs);
    DWORD dwStatus = 0;
    if (KAVRA_FAILED(pBuffer->GetStatus(&dwStatus))) return Fail(&dwResult);
    if (!(dwStatus & KAVRABSTATUS_PLAYING)) {
        Fail(&dwResult);
        g_IShell->Log(1, "FAIL: after sleep 50ms, dwPlayStatus is still note playing");
        return dwResult;
    }

    const std::uint64_t soundMs =
        wfx.nAvgBytesPerSec != 0 ? std::uint64_t{dwBufferBytes} * 1000 / wfx.nAvgBytesPerSec : 0;
    const std::uint64_t playLimitMs = soundMs * kPlayLimitFactor + kPlayLimitSlackMs;
    DWORD dwPlayOld = 0;
    DWORD dwWriteOld = 0;
    DWORD dwUnchanged = 0;
    DWORD dwMovedTick = sys::Clock::TickCount();
    for (;;) {
        sys::Clock::Sleep(kCursorPollMs);
        DWORD dwPlay = 0;
        DWORD dwWrite = 0;
        if (KAVRA_FAILED(pBuffer->GetCurrentPosition(&dwPlay, &dwWrite))) return Fail(&dwResult);
        if (KAVRA_FAILED(pBuffer->GetStatus(&dwStatus))) return Fail(&dwResult);
        if (!(dwStatus & KAVRABSTATUS_PLAYING)) break;  // played to its end

        if (dwPlay == dwPlayOld && dwWrite == dwWriteOld) {
            if (++dwUnchanged > kMaxUnchangedPolls || sys::Clock::TickCount() - dwMovedTick > kMaxUnchangedMs) {
                g_IShell->Log(1, "FAIL: both play and write cursors did not change after 250ms");
                return Fail(&dwResult);
            }
        } else {
            dwUnchanged = 0;
            dwMovedTick = sys::Clock::TickCount();
        }

        const CursorStep step = JudgeCursorStep(dwPlayOld, dwPlay, dwWrite, dwBufferBytes);
        if (step == CursorStep::WriteBehind) {
            Fail(&dwResult);
            g_IShell->Log(1, "play cursor is greater than write cursor, dwPlay: %d, dwWrite: %d",
                          static_cast<int>(dwPlay), static_cast<int>(dwWrite));
            break;
        }
        if (step == CursorStep::Wrapped) {
            g_IShell->Log(4, "play cursor wrapped over");
            break;
        }
        if (step == CursorStep::Backwards) {
            Fail(&dwResult);
            g_IShell->Log(1, "play cursor is not accurate, dwPlay: %d, dwPlayOld: %d, dwWrite: %d, dwWriteOld: %d",
                          static_cast<int>(dwPlay), static_cast<int>(dwPlayOld), static_cast<int>(dwWrite),
                          static_cast<int>(dwWriteOld));
            break;
        }
        dwPlayOld = dwPlay;
        dwWriteOld = dwWrite;

        const DWORD dwPlayedMs = sys::Clock::TickCount() - dwStartTick;
        if (dwPlayedMs > playLimitMs) {
            g_IShell->Log(1, "FAIL: the buffer still plays %u ms after it started; its sound lasts %u ms", dwPlayedMs,
                          Clamp32(soundMs));
            return Fail(&dwResult);
        }
    }
    return dwResult;
}

DWORD PlayCursorAccuracy() {
    AccuracyRun run;
    {
        CursorSetup setup;
        MeasureCursorRate(setup, run);
    }
    if (run.dwResult == TPR_PASS && run.dwPolls != 0) {
        const DWORD dwAverage = run.dwPercentSum / run.dwPolls;
        if (dwAverage > kAverageTolerance) {
            g_IShell->Log(1, "Inaccurate play cursor position");
            g_IShell->Log(1, "Average Percentage       :   %u%%", dwAverage);
            run.dwResult = TPR_FAIL;
            LogFailBanner();
        }
    }
    LogMeasuredRate(run);
    return run.dwResult;
}

DWORD PlayCursorPositionReset() {
    DWORD dwResult = 0;
    HRESULT hr = S_OK;
    {
        CursorSetup setup;
        hr = CreateTKavraObject(g_lpKavraGuid, &setup.pKavra, MainWindowHandle(), KAVRASCL_WRITEPRIMARY);
        if (KAVRA_FAILED(hr)) return Fail(&dwResult);

        KAVRABUFFERDESC desc{};
        desc.dwSize = KAVRABUFFERDESC_SIZE;
        desc.dwFlags = KAVRABCAPS_PRIMARYBUFFER;
        hr = setup.pKavra->CreateSoundBuffer(&desc, &setup.pBuffer, nullptr);
        if (KAVRA_SUCCEEDED(hr)) hr = FillBufferWithSineWave(setup.pBuffer, kToneHz);
        if (KAVRA_SUCCEEDED(hr)) hr = setup.pBuffer->Play(0, 0, KAVRABPLAY_LOOPING);
        DWORD dwPlay = 0;
        if (KAVRA_SUCCEEDED(hr)) hr = setup.pBuffer->GetCurrentPosition(&dwPlay, nullptr);
        if (KAVRA_SUCCEEDED(hr)) {
            DWORD dwPolls = 0;
            while (dwPlay == 0 && dwPolls < kMaxStartPolls) {
                sys::Clock::Sleep(kStartPollMs);
                hr = setup.pBuffer->GetCurrentPosition(&dwPlay, nullptr);
                if (KAVRA_FAILED(hr)) break;
                ++dwPolls;
            }
            // Late is a failure too, even when the cursor moves before the wait ends.
            if (dwPolls >= kLateStartPolls) {
                g_IShell->Log(1, "FAIL: after 2 seconds, the buffer is still not playing");
                hr = E_FAIL;
            }
        }
        if (KAVRA_SUCCEEDED(hr)) hr = setup.pBuffer->Stop();
        if (KAVRA_SUCCEEDED(hr)) {
            sys::Clock::Sleep(kAfterStopMs);
            hr = setup.pBuffer->GetCurrentPosition(&dwPlay, nullptr);
            if (KAVRA_SUCCEEDED(hr) && dwPlay != 0) {
                g_IShell->Log(1, "FAIL: after stop 2 seconds, the cursor position is not reset");
                hr = E_FAIL;
            }
        }
    }
    if (dwResult == 0 && KAVRA_FAILED(hr)) Fail(&dwResult);
    return dwResult;
}

DWORD Test_PlayPositionalDrift() { return PositionalDrift(TRUE); }
DWORD Test_PlayWritePositionalDrift() { return PlayWritePositionalDrift(TRUE); }
DWORD Test_PlayCursorPosition() { return PlayCursorAccuracy(); }
DWORD Test_PlayCursorPositionReset() { return PlayCursorPositionReset(); }
