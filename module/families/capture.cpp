// Capture tests (cases 200 to 207, 220.1 and the manual 300): the capture device
// selected for the run, its buffers in the PCM formats it takes and in ADPCM, and what
// their caps, format, status, locks and cursors report.
#include "module/families/capture.h"

#include <cstdlib>
#include <cstring>

#include "harness/brannock.h"
#include "harness/messagebox.h"
#include "harness/waveserver.h"
#include "module/host/devices.h"
#include "module/host/osversion.h"
#include "module/host/shellwindow.h"
#include "module/host/tkavrabinding.h"
#include "module/support/banners.h"
#include "module/support/capturebuffers.h"
#include "module/support/formats.h"
#include "module/support/testsupport.h"
#include "module/support/wrappersetup.h"
#include "sys/clock.h"
#include "sys/mmbase/adpcm.h"

namespace {

// The only flag the ADPCM buffer of CaptureCreateBuffer asks for; no other buffer in this file
// sets any flag.
constexpr DWORD kWaveMapped = KAVRACBCAPS_WAVEMAPPED;
constexpr DWORD kStatusPassMs = 100;  // a run's first moments before its status or cursor is read
// The gap between cursor reads in CaptureBufferStopStart while a looping run is waited on to wrap
// past the end of its buffer.
constexpr DWORD kWrapStepMs = 50;
// How long a non-looping run goes on after its first cursor check before it is stopped; the
// 10-second buffer it runs in is still inside its single pass by then.
constexpr DWORD kSinglePassMs = 1000;
// CaptureBufferCursor reads the cursor every 10 ms and stops watching after 5000 ms. The time is
// counted by adding up the sleeps, not by the clock, so that is at most 500 reads.
constexpr DWORD kCursorStepMs = 10;
constexpr DWORD kCursorWatchMs = 5000;
constexpr DWORD kPollMs = 1;  // between status reads: a spinning worker starves the device it measures
// The most characters of a device text the log shows; the arrays that hold the text have one more
// place for the terminator.
constexpr std::size_t kMaxDeviceText = 256;
// Caption of the operator's yes/no question in CaptureVerifyManual.
constexpr const char* kCaption = "User Verification";

// The capture object and buffer one worker owns; released on every path.
struct CaptureSetup {
    ItKavraCapture* pCapture = nullptr;
    ItKavraCaptureBuffer* pBuffer = nullptr;

    CaptureSetup() = default;
    CaptureSetup(const CaptureSetup&) = delete;
    CaptureSetup& operator=(const CaptureSetup&) = delete;
    ~CaptureSetup() { Release(); }

    // Clears the pointer after releasing it. The same setup can then create another buffer, as the
    // format loop of CaptureGetCapsAll does, and a later Release does not release it a second
    // time.
    void ReleaseBuffer() {
        if (pBuffer != nullptr) pBuffer->Release();
        pBuffer = nullptr;
    }
    // The buffer goes before the capture object that made it. Calling this more than once is
    // harmless, so workers may release early and still leave the destructor to run.
    void Release() {
        ReleaseBuffer();
        if (pCapture != nullptr) pCapture->Release();
        pCapture = nullptr;
    }
};

// A zero-filled block from the heap, freed with its holder.
struct HeapBlock {
    void* p = nullptr;
    HeapBlock() = default;
    HeapBlock(const HeapBlock&) = delete;
    HeapBlock& operator=(const HeapBlock&) = delete;
    ~HeapBlock() { std::free(p); }
    // False when memory is short.
    bool Allocate(std::size_t bytes) {
        // Any earlier block is freed first. A request for 0 bytes still asks for 1, so a zero size
        // yields a usable pointer and counts as success.
        std::free(p);
        p = std::calloc(bytes != 0 ? bytes : 1, 1);
        return p != nullptr;
    }
};

// The capture device of the run and a buffer of `seconds` from CreateArbitraryCaptureBuffer.
HRESULT OpenCaptureBuffer(CaptureSetup* setup, DWORD seconds, KAVRACBUFFERDESC* description,
                          tWAVEFORMATEX* format) {
    // When the capture object cannot be made, no buffer is attempted. Whatever was set is left for
    // the setup's destructor to release.
    HRESULT hr = CreateTKavraCaptureObject(g_lpKavraCGuid, &setup->pCapture);
    if (KAVRA_FAILED(hr)) return hr;
    // Callers that need neither the description nor the format pass null for them.
    return CreateArbitraryCaptureBuffer(setup->pCapture, &setup->pBuffer, seconds, description, format);
}

// A wide device text as the narrow log shows it, cut to what the log line holds.
void NarrowDeviceText(char (&narrow)[kMaxDeviceText + 1], const wchar_t* wide) {
    // The zeroed copy is always terminated. A 300-character name keeps its first 256 characters,
    // and a null text becomes an empty string.
    wchar_t cut[kMaxDeviceText + 1] = {};
    if (wide != nullptr) {
        for (std::size_t i = 0; i < kMaxDeviceText && wide[i] != L'\0'; ++i) cut[i] = wide[i];
    }
    ConvertToAnsi(narrow, cut);
}

// One status poll: reads while the status equals `busy`, 1 ms apart, for at most
// `limitMs` of clock time. False when a read failed (*hr) or the status never left
// `busy` (*timedOut).
bool WaitWhileStatus(HRESULT (*read)(void* object, DWORD* status), void* object, DWORD busy, DWORD limitMs,
                     HRESULT* hr, bool* timedOut) {
    *timedOut = false;
    // Elapsed time is taken by unsigned subtraction from this one start reading.
    const std::uint64_t start = sys::Clock::Milliseconds();
    for (;;) {
        DWORD status = 0;
        *hr = read(object, &status);
        if (KAVRA_FAILED(*hr)) return false;
        if (status != busy) return true;
        if (sys::Clock::Milliseconds() - start >= limitMs) {
            *timedOut = true;
            return false;
        }
        // Sleeps between reads so the poll does not busy-wait while the device does its work.
        sys::Clock::Sleep(kPollMs);
    }
}

// Adapters that let WaitWhileStatus poll either a capture buffer or a playback buffer through a
// void pointer. The pointer passed must be of the type its adapter casts to.
HRESULT ReadCaptureStatus(void* buffer, DWORD* status) {
    return static_cast<ItKavraCaptureBuffer*>(buffer)->GetStatus(status);
}
HRESULT ReadPlayStatus(void* buffer, DWORD* status) { return static_cast<ItKavraBuffer*>(buffer)->GetStatus(status); }

// Clock milliseconds `bytes` of `format` take, doubled, and a second more: how long a
// status may keep saying "busy" before the driver is taken to hang.
DWORD StatusLimitMs(DWORD bytes, const tWAVEFORMATEX& format) {
    // A rate of 0 is read as 1 so the division cannot be by zero.
    const std::uint64_t perSecond = format.nAvgBytesPerSec != 0 ? format.nAvgBytesPerSec : 1;
    // Computed in 64 bits so large buffers do not overflow. For example, 5 s at 176400 bytes/s is
    // 882000 bytes, which is 5000 ms, so the limit is 2 × 5000 + 1000 = 11000 ms.
    const std::uint64_t ms = std::uint64_t{bytes} * 1000 / perSecond;
    return static_cast<DWORD>(2 * ms + 1000);
}

// Null when there is no shell. Record treats that as an analyzer that cannot start, and
// CaptureVerifyManual treats it as a "no" answer.
CWaveServer* WaveServer() { return g_pShell != nullptr ? g_pShell->WaveServer() : nullptr; }

// The case fails here: `reason` when there is one, then the FAIL banner.
DWORD Failed(const char* reason = nullptr) {
    if (reason != nullptr) g_IShell->Log(4, "%s", reason);
    LogFailBanner();
    return TPR_FAIL;
}

// The standard capture formats of the caps mask, in mask order.
struct StandardFormat {
    DWORD dwFlag;
    DWORD nSamplesPerSec;
    WORD nChannels;
    WORD wBitsPerSample;
};

// Twelve entries: 11025, 22050 and 44100 Hz, each in mono and stereo, each in 8 and 16 bits. Each
// flag is tested against the caps' dwFormats mask.
constexpr StandardFormat kStandardFormats[] = {
    {WAVE_FORMAT_1M08, 11025, 1, 8},  {WAVE_FORMAT_1S08, 11025, 2, 8},  {WAVE_FORMAT_1M16, 11025, 1, 16},
    {WAVE_FORMAT_1S16, 11025, 2, 16}, {WAVE_FORMAT_2M08, 22050, 1, 8},  {WAVE_FORMAT_2S08, 22050, 2, 8},
    {WAVE_FORMAT_2M16, 22050, 1, 16}, {WAVE_FORMAT_2S16, 22050, 2, 16}, {WAVE_FORMAT_4M08, 44100, 1, 8},
    {WAVE_FORMAT_4S08, 44100, 2, 8},  {WAVE_FORMAT_4M16, 44100, 1, 16}, {WAVE_FORMAT_4S16, 44100, 2, 16},
};

// ---- Workers ----

DWORD CaptureEnumerate() {
    // Collects kVerdictFailed bits that the enumeration callback sets for each device it cannot
    // open.
    DWORD dwError = 0;
    // Both bindings must be present, even though only one of them is called on a given platform.
    if (fptKavraCaptureEnumerateA == nullptr || fptKavraCaptureEnumerateW == nullptr) {
        LogFailBanner();  // the wrapper is not bound
        return TPR_FAIL;
    }
    // The enumeration's own status is not the verdict: the devices it reports are.
    if (GetOSVersion() == PLATFORM_ID_CORDA) {
        fptKavraCaptureEnumerateW(CaptureEnumerateCallbackW, &dwError);
    } else {
        fptKavraCaptureEnumerateA(CaptureEnumerateCallback, &dwError);
    }
    return GetReturnStatus(dwError);
}

// Passes as soon as the capture object is made and GetCaps succeeds; no field of the caps is
// checked.
DWORD CaptureGetCaps() {
    CaptureSetup setup;
    if (KAVRA_FAILED(CreateTKavraCaptureObject(g_lpKavraCGuid, &setup.pCapture))) return Failed();
    KAVRACCAPS caps{};
    caps.dwSize = sizeof caps;
    if (KAVRA_FAILED(setup.pCapture->GetCaps(&caps))) return Failed();
    return TPR_PASS;
}

// Every standard format the caps claim must give a one-second capture buffer. Formats the caps do
// not claim are only logged.
DWORD CaptureGetCapsAll() {
    CaptureSetup setup;
    if (KAVRA_FAILED(CreateTKavraCaptureObject(g_lpKavraCGuid, &setup.pCapture))) return Failed();
    KAVRACCAPS caps{};
    caps.dwSize = sizeof caps;
    if (KAVRA_FAILED(setup.pCapture->GetCaps(&caps))) return Failed();
    DWORD dwError = 0;
    for (const StandardFormat& f : kStandardFormats) {
        const int rate = static_cast<int>(f.nSamplesPerSec);
        const int channels = f.nChannels;
        const int bits = f.wBitsPerSample;
        if (!(caps.dwFormats & f.dwFlag)) {
            g_IShell->Log(5, "          %d %d %d not supported", rate, channels, bits);
            continue;
        }
        tWAVEFORMATEX format{};
        format.wFormatTag = WAVE_FORMAT_PCM;
        format.nChannels = f.nChannels;
        format.nSamplesPerSec = f.nSamplesPerSec;
        // For example, stereo 16-bit makes a block of 2 × 16 / 8 = 4 bytes, so 44100 Hz gives
        // 176400 bytes per second.
        format.nBlockAlign = static_cast<WORD>(f.nChannels * f.wBitsPerSample / 8);
        format.nAvgBytesPerSec = f.nSamplesPerSec * format.nBlockAlign;
        format.wBitsPerSample = f.wBitsPerSample;
        format.cbSize = 0;
        KAVRACBUFFERDESC description{};
        description.dwSize = KAVRACBUFFERDESC_SIZE;
        description.dwBufferBytes = format.nAvgBytesPerSec;
        description.lpwfxFormat = &format;
        g_IShell->Log(5, "          %d %d %d supported", rate, channels, bits);
        // A failure marks the verdict, but the loop goes on so that every claimed format is tried.
        if (KAVRA_FAILED(setup.pCapture->CreateCaptureBuffer(&description, &setup.pBuffer, nullptr))) {
            LogFailBanner();
            dwError |= kVerdictFailed;
        }
        // Each buffer is released before the next format is tried, and the pointer is left null
        // for the next create.
        setup.ReleaseBuffer();
    }
    return GetReturnStatus(dwError);
}

// Two checks in a row: an arbitrary one-second buffer, then a buffer in the first ADPCM format
// that the audio compression manager enumerates.
DWORD CaptureCreateBuffer() {
    CaptureSetup setup;
    if (KAVRA_FAILED(CreateTKavraCaptureObject(g_lpKavraCGuid, &setup.pCapture))) return Failed();
    if (KAVRA_FAILED(CreateArbitraryCaptureBuffer(setup.pCapture, &setup.pBuffer, 1))) return Failed();
    setup.ReleaseBuffer();

    DWORD cbMaxFormat = 0;
    // The largest format record any installed ACM driver uses, so the block can hold whatever
    // format the enumeration writes into it.
    MMRESULT mmr = acmMetrics(nullptr, ACM_METRIC_MAX_SIZE_FORMAT, &cbMaxFormat);
    Log_MMRESULT(4, "acmMetrics", mmr);
    if (mmr != MMSYSERR_NOERROR) return Failed();
    HeapBlock formatBlock;
    if (!formatBlock.Allocate(cbMaxFormat)) {
        return Failed("Memory allocation for the WAVEFORMATEX structure failed");
    }
    auto* pwfx = static_cast<tWAVEFORMATEX*>(formatBlock.p);
    tACMFORMATDETAILSA details{};
    // The full record of this build (larger than the 32-bit 152 bytes where pointers are wider).
    details.cbStruct = sizeof details;
    // An unknown tag with no enumeration flags asks for formats of every tag; the callback ends
    // the walk at the first ADPCM format, and that format stays in pwfx.
    details.dwFormatTag = WAVE_FORMAT_UNKNOWN;
    details.pwfx = pwfx;
    details.cbwfx = cbMaxFormat;
    if (acmFormatEnumA(nullptr, &details, AcmAppDriverFormatEnumCallback, 0, 0) != MMSYSERR_NOERROR) return Failed();

    KAVRACBUFFERDESC description{};
    description.dwSize = KAVRACBUFFERDESC_SIZE;
    description.dwFlags = kWaveMapped;
    // One second of the ADPCM format that was found.
    description.dwBufferBytes = pwfx->nAvgBytesPerSec;
    description.dwReserved = 0;
    description.lpwfxFormat = pwfx;
    if (KAVRA_FAILED(setup.pCapture->CreateCaptureBuffer(&description, &setup.pBuffer, nullptr))) {
        return Failed("FAIL: CreateCaptureBuffer on ADPCM format failed");
    }
    return TPR_PASS;
}

// The flags and size the buffer reports must equal those in the description that created it.
DWORD CaptureBufferGetCaps() {
    CaptureSetup setup;
    KAVRACBUFFERDESC description{};
    if (KAVRA_FAILED(OpenCaptureBuffer(&setup, 5, &description, nullptr))) return Failed();
    KAVRACBCAPS caps{};
    caps.dwSize = sizeof caps;
    if (KAVRA_FAILED(setup.pBuffer->GetCaps(&caps))) return Failed();
    if (caps.dwFlags != description.dwFlags || caps.dwBufferBytes != description.dwBufferBytes) {
        return Failed("FAIL: KAVRACBUFFERDESC values are different from those retrieved from KAVRACBCAPS");
    }
    return TPR_PASS;
}

DWORD CaptureBufferGetFormat() {
    CaptureSetup setup;
    KAVRACBUFFERDESC description{};
    tWAVEFORMATEX format{};
    if (KAVRA_FAILED(OpenCaptureBuffer(&setup, 5, &description, &format))) return Failed();
    tWAVEFORMATEX readBack{};
    // Reads only the base record. Channels, rate and bits are compared; the tag and block
    // alignment are not.
    if (KAVRA_FAILED(setup.pBuffer->GetFormat(&readBack, sizeof readBack, nullptr))) return Failed();
    if (readBack.nChannels != format.nChannels || readBack.nSamplesPerSec != format.nSamplesPerSec ||
        readBack.wBitsPerSample != format.wBitsPerSample) {
        return Failed("FAIL: IKavraCaptureBuffer::GetFormat returned a different WAVEFORMATEX structure than that set");
    }
    return TPR_PASS;
}

// Three status checks run in order: while idle the status must not be exactly CAPTURING; after a
// looping start it must be exactly CAPTURING | LOOPING; after Stop and a plain start, CAPTURING
// must be set and LOOPING clear. `s` keeps the first failure, and every later step is skipped once
// it is set.
DWORD CaptureBufferGetStatus() {
    CaptureSetup setup;
    DWORD dwStatus = 0;
    HRESULT s = OpenCaptureBuffer(&setup, 5, nullptr, nullptr);
    if (KAVRA_SUCCEEDED(s)) s = setup.pBuffer->GetStatus(&dwStatus);
    if (KAVRA_SUCCEEDED(s) && dwStatus == KAVRACBSTATUS_CAPTURING) {
        g_IShell->Log(4, "FAIL: Status should not be KAVRACBSTATUS_CAPTURING");
        s = E_FAIL;
    }
    if (KAVRA_SUCCEEDED(s)) s = setup.pBuffer->Start(KAVRACBSTART_LOOPING);
    if (KAVRA_SUCCEEDED(s)) {
        // Gives the run a moment to begin before the status is read.
        sys::Clock::Sleep(kStatusPassMs);
        s = setup.pBuffer->GetStatus(&dwStatus);
    }
    if (KAVRA_SUCCEEDED(s) && dwStatus != (KAVRACBSTATUS_CAPTURING | KAVRACBSTATUS_LOOPING)) {
        g_IShell->Log(4, "FAIL: Status should be KAVRACBSTATUS_CAPTURING");
        s = E_FAIL;
    }
    if (KAVRA_SUCCEEDED(s)) s = setup.pBuffer->Stop();
    if (KAVRA_SUCCEEDED(s)) s = setup.pBuffer->Start(0);
    if (KAVRA_SUCCEEDED(s)) {
        sys::Clock::Sleep(kStatusPassMs);
        s = setup.pBuffer->GetStatus(&dwStatus);
    }
    if (KAVRA_SUCCEEDED(s)) {
        if (!(dwStatus & KAVRACBSTATUS_CAPTURING)) {
            g_IShell->Log(4, "FAIL: status should be KAVRACBSTATUS_CAPTURING");
            s = E_FAIL;
        } else if (dwStatus & KAVRACBSTATUS_LOOPING) {
            g_IShell->Log(4, "FAIL: status should not be KAVRACBSTATUS_LOOPING");
            s = E_FAIL;
        }
    }
    // The objects are released before the verdict is logged.
    setup.Release();
    if (KAVRA_FAILED(s)) return Failed();
    return TPR_PASS;
}

// Four quarter locks are held at once and then unlocked in the same order. After that come
// whole-length locks that wrap past the end.
DWORD CaptureBufferLockMultipleSections() {
    CaptureSetup setup;
    KAVRACBUFFERDESC description{};
    HRESULT hr = OpenCaptureBuffer(&setup, 5, &description, nullptr);
    if (KAVRA_SUCCEEDED(hr)) {
        const DWORD dwSize = description.dwBufferBytes;
        // For example, 220500 bytes gives q = 55125, so the quarters start at 0, 55125, 110250 and
        // 165375. When the size is not a multiple of 4, the last few bytes fall in no quarter.
        const DWORD q = dwSize / 4;
        void* p1[4] = {};
        void* p2[4] = {};
        DWORD l1[4] = {};
        DWORD l2[4] = {};
        for (DWORD k = 0; k < 4 && KAVRA_SUCCEEDED(hr); ++k) {
            hr = setup.pBuffer->Lock(k * q, q, &p1[k], &l1[k], &p2[k], &l2[k], 0);
        }
        for (DWORD k = 0; k < 4 && KAVRA_SUCCEEDED(hr); ++k) {
            hr = setup.pBuffer->Unlock(p1[k], l1[k], p2[k], l2[k]);
        }
        // Regions that run past the end wrap to the start: every quarter, one byte
        // before it and the whole buffer or one byte less.
        for (DWORD k = 0; k < 4 && KAVRA_SUCCEEDED(hr); ++k) {
            for (DWORD a = 0; a < 2 && KAVRA_SUCCEEDED(hr); ++a) {
                for (DWORD b = 0; b < 2 && KAVRA_SUCCEEDED(hr); ++b) {
                    // At k = 0 the offset stays 0 for both values of `a`, since one byte before
                    // the start would underflow. Every other lock, of dwSize or dwSize − 1 bytes,
                    // wraps, and the second pointer gets the part from the start of the buffer.
                    const DWORD offset = k == 0 ? 0 : k * q - a;
                    void* w1 = nullptr;
                    void* w2 = nullptr;
                    DWORD n1 = 0;
                    DWORD n2 = 0;
                    hr = setup.pBuffer->Lock(offset, dwSize - b, &w1, &n1, &w2, &n2, 0);
                    if (KAVRA_SUCCEEDED(hr)) hr = setup.pBuffer->Unlock(w1, n1, w2, n2);
                }
            }
        }
    }
    setup.Release();
    if (KAVRA_FAILED(hr)) return Failed();
    return TPR_PASS;
}

// One non-looping run and then one looping run. Each must have moved its cursor off 0 after 100 ms
// before it is stopped.
DWORD CaptureBufferStopStart() {
    CaptureSetup setup;
    KAVRACBUFFERDESC description{};
    tWAVEFORMATEX format{};
    if (KAVRA_FAILED(OpenCaptureBuffer(&setup, 10, &description, &format))) return Failed();
    // A looping run that never wraps past the end would hold the run forever; a lap
    // takes the buffer's length, so twice that is the most it may take.
    const DWORD wrapLimitMs = StatusLimitMs(description.dwBufferBytes, format);
    for (const DWORD dwFlags : {DWORD{0}, KAVRACBSTART_LOOPING}) {
        if (KAVRA_FAILED(setup.pBuffer->Start(dwFlags))) {
            LogFailBanner();
            sys::Clock::Sleep(kStatusPassMs);
            return TPR_FAIL;
        }
        sys::Clock::Sleep(kStatusPassMs);
        DWORD dwPosition = 0;
        if (KAVRA_FAILED(setup.pBuffer->GetCurrentPosition(&dwPosition, nullptr))) return Failed();
        // A cursor still at 0 after 100 ms means nothing has been captured.
        if (dwPosition == 0) return Failed("FAIL: Position should NOT be zero");
        if (dwFlags & KAVRACBSTART_LOOPING) {
            // Read on until the cursor is no longer ahead of the last reading: it has
            // wrapped past the end of the buffer.
            const std::uint64_t start = sys::Clock::Milliseconds();
            DWORD dwLast = 0;
            // The loop also ends on a cursor that has stopped moving, since an equal reading is
            // not ahead.
            do {
                dwLast = dwPosition;
                if (sys::Clock::Milliseconds() - start >= wrapLimitMs) {
                    return Failed("FAIL: the capture position never wrapped past the end of the buffer");
                }
                sys::Clock::Sleep(kWrapStepMs);
                if (KAVRA_FAILED(setup.pBuffer->GetCurrentPosition(&dwPosition, nullptr))) return Failed();
            } while (dwPosition > dwLast);
        } else {
            sys::Clock::Sleep(kSinglePassMs);
        }
        // Each run is stopped before the next flags start a new one.
        if (KAVRA_FAILED(setup.pBuffer->Stop())) return Failed();
    }
    return TPR_PASS;
}

// Only a failure to create the capture object logs its banner at once and sets dwResult. Every
// later failure only sets fFailed, and the banner for it is logged once at the end.
DWORD CaptureBufferCursor() {
    CaptureSetup setup;
    KAVRACBUFFERDESC description{};
    tWAVEFORMATEX format{};
    DWORD dwResult = 0;
    bool fFailed = false;
    if (KAVRA_FAILED(CreateTKavraCaptureObject(g_lpKavraCGuid, &setup.pCapture))) {
        LogFailBanner();
        dwResult = TPR_FAIL;
        fFailed = true;
    }
    if (!fFailed && KAVRA_FAILED(CreateArbitraryCaptureBuffer(setup.pCapture, &setup.pBuffer, 1, &description,
                                                               &format))) {
        fFailed = true;
    }
    // A plain start on a one-second buffer: the run stops by itself after one pass.
    if (!fFailed && KAVRA_FAILED(setup.pBuffer->Start(0))) fFailed = true;
    // This sleep runs on the failure path as well.
    sys::Clock::Sleep(kStatusPassMs);

    DWORD dwCapturePosition = 0;
    DWORD dwReadPosition = 0;
    DWORD dwCaptureStatus = 0;
    if (!fFailed && (KAVRA_FAILED(setup.pBuffer->GetCurrentPosition(&dwCapturePosition, &dwReadPosition)) ||
                     KAVRA_FAILED(setup.pBuffer->GetStatus(&dwCaptureStatus)))) {
        fFailed = true;
    }
    if (!fFailed && (dwCapturePosition == 0 || !(dwCaptureStatus & KAVRACBSTATUS_CAPTURING))) {
        g_IShell->Log(4, "FAIL: Position should NOT be zero, dwCapturePosition = %d, dwCaptureStatus = %d",
                      static_cast<int>(dwCapturePosition), static_cast<int>(dwCaptureStatus & KAVRACBSTATUS_CAPTURING));
        fFailed = true;
    }
    if (!fFailed) {
        // Watches until capturing ends, the cursor returns to 0, 5000 ms of steps have passed, or
        // the cursor steps back.
        DWORD dwLast = dwCapturePosition;
        DWORD dwElapsed = kCursorStepMs;
        sys::Clock::Sleep(kCursorStepMs);
        for (;;) {
            if (KAVRA_FAILED(setup.pBuffer->GetCurrentPosition(&dwCapturePosition, &dwReadPosition)) ||
                KAVRA_FAILED(setup.pBuffer->GetStatus(&dwCaptureStatus))) {
                fFailed = true;
                break;
            }
            // The one-second run reaching its end and stopping is the normal way out, not a
            // failure.
            if (!(dwCaptureStatus & KAVRACBSTATUS_CAPTURING) || dwCapturePosition == 0) break;
            // A step back of half a second or more is the cursor wrapping, not going back.
            if (dwCapturePosition < dwLast && dwLast - dwCapturePosition < format.nAvgBytesPerSec / 2) {
                g_IShell->Log(4, "FAIL: capture position is getting smaller");
                fFailed = true;
                break;
            }
            if (dwElapsed >= kCursorWatchMs) break;
            sys::Clock::Sleep(kCursorStepMs);
            dwElapsed += kCursorStepMs;
            dwLast = dwCapturePosition;
        }
    }
    if (!fFailed && KAVRA_FAILED(setup.pBuffer->Stop())) fFailed = true;
    setup.Release();
    // Logs the banner once, unless the early object failure has already logged it.
    if (fFailed && dwResult != TPR_FAIL) {
        LogFailBanner();
        dwResult = TPR_FAIL;
    }
    return dwResult;
}

// Records the operator into a capture buffer; *recorded gets what the buffer holds and
// *format its format. False when the case ends here; *dwResult tells whether it failed.
bool Record(HeapBlock* block, DWORD* recorded, tWAVEFORMATEX* format, DWORD* dwResult) {
    CaptureSetup setup;
    KAVRACBUFFERDESC description{};
    if (KAVRA_FAILED(OpenCaptureBuffer(&setup, 5, &description, format))) {
        LogFailBanner();
        *dwResult = TPR_FAIL;
        return false;
    }
    CWaveServer* server = WaveServer();
    // When the analyzer cannot start, the case ends with *dwResult left as the caller set it.
    if (server == nullptr ||
        server->StartPlaying(0, 5000, 800, "Please speak into the microphone until the next dialog box appears") < 0) {
        g_IShell->Log(0, "Failed to Start sound analyzer!");
        return false;
    }
    // A plain start, so capture ends after one pass of the 5 s buffer. The wait for it is limited
    // by StatusLimitMs, which is 11000 ms for a 5 s buffer.
    HRESULT hr = setup.pBuffer->Start(0);
    bool fTimedOut = false;
    if (KAVRA_SUCCEEDED(hr)) {
        WaitWhileStatus(ReadCaptureStatus, setup.pBuffer, KAVRACBSTATUS_CAPTURING,
                        StatusLimitMs(description.dwBufferBytes, *format), &hr, &fTimedOut);
    }
    // The analyzer is stopped before the capture outcome is judged, so it also stops when capture
    // failed.
    if (server->StopPlaying() < 0) {
        g_IShell->Log(0, "Failed to stop sound analyzer!");
        return false;
    }
    if (fTimedOut) g_IShell->Log(4, "FAIL: the capture buffer never stopped capturing");
    if (KAVRA_FAILED(hr) || fTimedOut) {
        LogFailBanner();
        *dwResult = TPR_FAIL;
        return false;
    }
    if (!block->Allocate(description.dwBufferBytes)) {
        g_IShell->Log(4, "FAIL: Could not allocate the buffer");
        LogFailBanner();
        *dwResult = TPR_FAIL;
        return false;
    }
    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD l1 = 0;
    DWORD l2 = 0;
    // The lock covers the whole buffer from offset 0. Only the first region is copied, and its
    // length becomes the recorded size.
    hr = setup.pBuffer->Lock(0, description.dwBufferBytes, &p1, &l1, &p2, &l2, 0);
    if (KAVRA_SUCCEEDED(hr)) {
        std::memcpy(block->p, p1, l1);
        *recorded = l1;
        hr = setup.pBuffer->Unlock(p1, l1, p2, l2);
    }
    if (KAVRA_FAILED(hr)) {
        LogFailBanner();
        *dwResult = TPR_FAIL;
        return false;
    }
    return true;
}

// Plays the recording back once and waits for it to end.
bool PlayBack(const HeapBlock& block, DWORD recorded, tWAVEFORMATEX* format) {
    // A separate playback device object at the normal level, with a buffer sized exactly to the
    // recording.
    ItKavra* pKavra = nullptr;
    ItKavraBuffer* pBuffer = nullptr;
    HRESULT hr = CreateTKavraObject(g_lpKavraGuid, &pKavra, MainWindowHandle(), KAVRASCL_NORMAL);
    if (KAVRA_SUCCEEDED(hr)) {
        KAVRABUFFERDESC description{};
        description.dwSize = KAVRABUFFERDESC_SIZE;
        description.dwFlags = KAVRABCAPS_CTRLFREQUENCY | KAVRABCAPS_CTRLPAN | KAVRABCAPS_CTRLVOLUME;
        description.dwBufferBytes = recorded;
        description.lpwfxFormat = format;
        hr = pKavra->CreateSoundBuffer(&description, &pBuffer, nullptr);
    }
    void* p1 = nullptr;
    DWORD l1 = 0;
    // The lock starts at 0 and covers the whole buffer, so no second region is asked for.
    if (KAVRA_SUCCEEDED(hr)) hr = pBuffer->Lock(0, recorded, &p1, &l1, nullptr, nullptr, 0);
    if (KAVRA_SUCCEEDED(hr)) {
        std::memcpy(p1, block.p, l1);
        hr = pBuffer->Unlock(p1, l1, nullptr, 0);
    }
    // A plain play, so the status eventually leaves PLAYING and the wait below can end.
    if (KAVRA_SUCCEEDED(hr)) hr = pBuffer->Play(0, 0, 0);
    bool fTimedOut = false;
    if (KAVRA_SUCCEEDED(hr)) {
        WaitWhileStatus(ReadPlayStatus, pBuffer, KAVRABSTATUS_PLAYING, StatusLimitMs(recorded, *format), &hr,
                        &fTimedOut);
        if (fTimedOut) g_IShell->Log(4, "FAIL: the playback buffer never stopped playing");
    }
    // The buffer is released before its device object, on every path.
    if (pBuffer != nullptr) pBuffer->Release();
    if (pKavra != nullptr) pKavra->Release();
    if (KAVRA_FAILED(hr) || fTimedOut) {
        LogFailBanner();
        return false;
    }
    return true;
}

// Records the operator, plays the recording back, then asks whether the two matched. Any answer
// other than "no" passes.
DWORD CaptureVerifyManual() {
    HeapBlock block;
    DWORD recorded = 0;
    tWAVEFORMATEX format{};
    DWORD dwResult = TPR_PASS;
    if (!Record(&block, &recorded, &format, &dwResult)) return dwResult;
    if (!PlayBack(block, recorded, &format)) return TPR_FAIL;
    CWaveServer* server = WaveServer();
    if (server == nullptr || server->MessageBoxA(MainWindowHandle(),
                                                 "Was the played content the same as the recorded content?", kCaption,
                                                 MB_YESNO) == IDNO) {
        return Failed();
    }
    return TPR_PASS;
}

}  // namespace

// Logs each device's strings, showing null ones as empty, and tries to open the device. A failure
// sets kVerdictFailed in the DWORD that the context points to. Returning TRUE keeps the
// enumeration going for every device.
BOOL CaptureEnumerateCallback(const GUID* guid, const char* description, const char* module, void* context) {
    g_IShell->Log(4, "String Description: %s", description != nullptr ? description : "");
    g_IShell->Log(4, "String Module: %s", module != nullptr ? module : "");
    ItKavraCapture* pCapture = nullptr;
    if (KAVRA_FAILED(CreateTKavraCaptureObject(guid, &pCapture)) && context != nullptr) {
        *static_cast<DWORD*>(context) |= kVerdictFailed;
    }
    if (pCapture != nullptr) pCapture->Release();
    return TRUE;
}

// Narrows the wide strings, each cut to kMaxDeviceText characters, and hands them to the narrow
// callback.
BOOL CaptureEnumerateCallbackW(const GUID* guid, const wchar_t* description, const wchar_t* module, void* context) {
    char szDescription[kMaxDeviceText + 1];
    char szModule[kMaxDeviceText + 1];
    NarrowDeviceText(szDescription, description);
    NarrowDeviceText(szModule, module);
    return CaptureEnumerateCallback(guid, szDescription, szModule, context);
}

// Returning FALSE at the first ADPCM format stops the ACM enumeration, which leaves that format in
// details->pwfx; every other format continues it.
BOOL AcmAppDriverFormatEnumCallback(HACMDRIVERID, tACMFORMATDETAILSA* details, DWORD_PTR, DWORD) {
    return details->dwFormatTag == sys::mm::kWaveFormatAdpcm ? FALSE : TRUE;
}

// Catalogue entry points; each one forwards to its worker.
DWORD Test_CaptureEnumerate() { return CaptureEnumerate(); }
DWORD Test_CaptureGetCaps() { return CaptureGetCaps(); }
DWORD Test_CaptureGetCapsAll() { return CaptureGetCapsAll(); }
DWORD Test_CaptureCreateBuffer() { return CaptureCreateBuffer(); }
DWORD Test_CaptureBufferGetCaps() { return CaptureBufferGetCaps(); }
DWORD Test_CaptureBufferGetFormat() { return CaptureBufferGetFormat(); }
DWORD Test_CaptureBufferGetStatus() { return CaptureBufferGetStatus(); }
DWORD Test_CaptureBufferLockMultipleSections() { return CaptureBufferLockMultipleSections(); }
DWORD Test_CaptureBufferStopStart() { return CaptureBufferStopStart(); }
DWORD Test_CaptureBufferCursor() { return CaptureBufferCursor(); }
DWORD Test_CaptureVerifyCaptureManual() { return CaptureVerifyManual(); }
