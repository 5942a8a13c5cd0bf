// Streaming and format-cycling tests (cases 11, 12, 15.1, 15.2, 18, 19): a recorded
// sound fed piece by piece through the primary buffer or a one-second secondary
// buffer while it plays, and the 28 table formats walked on secondary and primary
// buffers while a tone plays.
#include "module/families/streaming.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include "module/host/devices.h"
#include "module/host/shellwindow.h"
#include "module/support/banners.h"
#include "module/support/formats.h"
#include "module/support/owned.h"
#include "module/support/probes.h"
#include "module/support/testsupport.h"
#include "module/support/waveloaders.h"
#include "module/support/waveres.h"
#include "module/support/wrappersetup.h"
#include "sys/clock.h"

namespace {

// Streaming: the play cursor is read every 5 ms; 50 unchanged reads in a row
// (250 ms) mean it stands still.
constexpr DWORD kStreamPollMs = 5;
constexpr DWORD kMaxUnchangedPolls = 50;
// A sound has to have played to its end within twenty times its length (and a
// few seconds), so a driver whose cursor moves but never gets there cannot hold
// the run.
constexpr std::uint64_t kPlayLimitFactor = 20;
constexpr std::uint64_t kPlayLimitSlackMs = 5000;

constexpr DWORD kPrimaryFormatSettleMs = 10;
constexpr DWORD kFirstLookMs = 100;   // a one-shot tone has started by then
constexpr DWORD kOneShotEndMs = 2000; // and has ended by then
constexpr double kToneHz = 800.0;

// The 3D algorithms the primary format cycle runs its secondary buffers with.
constexpr GUID kCycleAlgorithms[] = {KAVRA3DALG_DEFAULT, KAVRA3DALG_NO_VIRTUALIZATION, KAVRA3DALG_HRTF_LIGHT,
                                     KAVRA3DALG_HRTF_FULL};
constexpr DWORD kCycle3DFlags[] = {0, KAVRABCAPS_CTRL3D};

DWORD LocationFlag(BOOL fSoftware) { return fSoftware ? KAVRABCAPS_LOCSOFTWARE : KAVRABCAPS_LOCHARDWARE; }

// The hardware pre-check of the hardware variants. The verdict bit it decided, or 0
// when the case goes on.
DWORD HardwarePrecheck(HRESULT* phr) {
    *phr = IsHWBufferSupportedCreateKavra(FALSE);
    if (*phr == E_PENDING) {
        g_IShell->Log(4, "PENDING: Sound card does not support HARDWARE buffers");
        LogPendingBanner();
        return kVerdictPending;
    }
    if (KAVRA_FAILED(*phr)) {
        LogFailBanner();
        return kVerdictFailed;
    }
    return 0;
}

// The samples of a file and what they are.
struct Sound {
    const BYTE* samples = nullptr;
    DWORD dataSize = 0;
    tWAVEFORMATEX format{};
};

HRESULT LoadSound(BOOL fRandomFile, bool fAnnounce, Sound* sound) {
    int nFile = kFixedWaveFile;
    GetFileName(&nFile, fRandomFile != FALSE);
    if (fAnnounce) g_IShell->Log(4, "Attempting to load wave file: %s", g_aszWaveFiles[nFile]);
    WaveCursor cursor;
    HRESULT hr = LoadNativeResource(nFile, "WAVE", &cursor);
    if (KAVRA_FAILED(hr)) return hr;
    hr = ReadWaveFileWaveFormat(&cursor, &sound->format, &sound->dataSize);
    if (KAVRA_FAILED(hr)) return hr;
    sound->samples = cursor.at;
    return KAVRA_OK;
}

DWORD Clamp32(std::uint64_t value) {
    return static_cast<DWORD>(std::min<std::uint64_t>(value, std::numeric_limits<DWORD>::max()));
}

std::uint64_t SoundMs(DWORD dataSize, const tWAVEFORMATEX* format) {
    if (format == nullptr || format->nAvgBytesPerSec == 0) return 0;
    return std::uint64_t{dataSize} * 1000 / format->nAvgBytesPerSec;
}

// Whole-buffer or streaming playback, as the buffer's size allows.
HRESULT PlayTheSound(const Sound& sound, ItKavraBuffer* buffer, const KAVRABUFFERDESC& desc) {
    if (desc.dwBufferBytes >= sound.dataSize) return PlaybackNormal(sound.samples, sound.dataSize, buffer, &desc);
    return PlaybackStreaming(sound.samples, sound.dataSize, buffer, &desc);
}

// A one-second buffer in the format of `row` with `dwFlags`, created and filled with
// the tone. The first failing status.
HRESULT CreateToneBuffer(ItKavra* device, const WAVEPCMFORMATS& row, DWORD dwFlags, const GUID& algorithm,
                         Owned<ItKavraBuffer>* buffer) {
    tWAVEFORMATEX wfx{};
    FillOutPCMWaveFormat(row, &wfx);
    KAVRABUFFERDESC desc{};
    desc.dwSize = KAVRABUFFERDESC_SIZE;
    desc.dwFlags = dwFlags;
    desc.dwBufferBytes = wfx.nAvgBytesPerSec;
    desc.lpwfxFormat = &wfx;
    desc.guid3DAlgorithm = algorithm;

    HRESULT hr = device->CreateSoundBuffer(&desc, &buffer->p, nullptr);
    void* audio = nullptr;
    DWORD bytes = 0;
    if (KAVRA_SUCCEEDED(hr)) hr = (*buffer)->Lock(0, desc.dwBufferBytes, &audio, &bytes, nullptr, nullptr, 0);
    if (KAVRA_SUCCEEDED(hr)) {
        // The tone fills what the driver handed back, never more.
        KAVRABUFFERDESC locked = desc;
        locked.dwBufferBytes = std::min(bytes, desc.dwBufferBytes);
        hr = GenerateSineWave(&locked, audio, kToneHz);
        const HRESULT hrUnlock = (*buffer)->Unlock(audio, bytes, nullptr, 0);
        if (KAVRA_SUCCEEDED(hr)) hr = hrUnlock;
    }
    return hr;
}

// One buffer of the primary format cycle: a looping tone in the format of `row`,
// then every primary format while it plays. The first failing status, after the
// FAIL banner.
HRESULT CycleUnderOneSecondary(ItKavra* device, const WAVEPCMFORMATS& row, const GUID& algorithm, DWORD dw3DFlag) {
    Owned<ItKavraBuffer> secondary;
    HRESULT hr = CreateToneBuffer(device, row, dw3DFlag | KAVRABCAPS_CTRLVOLUME,
                                  (dw3DFlag & KAVRABCAPS_CTRL3D) ? algorithm : GUID_NULL, &secondary);
    if (KAVRA_SUCCEEDED(hr)) hr = secondary->Play(0, 0, KAVRABPLAY_LOOPING);
    if (KAVRA_SUCCEEDED(hr)) {
        hr = CyclePrimaryBufferFormats(device);
        secondary->Stop();  // whatever the cycle found; the release would stop it too
    }
    if (KAVRA_FAILED(hr)) LogFailBanner();
    return hr;
}

// One row of the secondary format cycle. The status it ends with, after its FAIL
// lines.
HRESULT PlayOneFormat(ItKavra* device, const WAVEPCMFORMATS& row, BOOL fSoftware) {
    Owned<ItKavraBuffer> buffer;
    HRESULT hr = CreateToneBuffer(device, row, LocationFlag(fSoftware), GUID_NULL, &buffer);
    if (KAVRA_SUCCEEDED(hr)) hr = buffer->Play(0, 0, 0);
    if (KAVRA_FAILED(hr)) LogFailBanner();

    sys::Clock::Sleep(kFirstLookMs);
    if (KAVRA_SUCCEEDED(hr)) {
        DWORD dwStatus = 0;
        DWORD dwPlay = 0;
        DWORD dwWrite = 0;
        hr = buffer->GetStatus(&dwStatus);
        if (KAVRA_SUCCEEDED(hr)) hr = buffer->GetCurrentPosition(&dwPlay, &dwWrite);
        if (KAVRA_FAILED(hr)) {
            LogFailBanner();
        } else if (dwStatus == KAVRABSTATUS_PLAYING && dwPlay == 0 && dwWrite == 0) {
            // Only a status of exactly "playing" is judged: a buffer that also
            // reports where it plays says more than this check knows about.
            g_IShell->Log(4, "FAIL: Buffer status is KAVRABSTATUS_PLAYING, but the play and write cursors are still zero");
            hr = E_FAIL;
            LogFailBanner();
        }
    }

    sys::Clock::Sleep(kOneShotEndMs);
    if (KAVRA_SUCCEEDED(hr)) {
        DWORD dwStatus = 0;
        hr = buffer->GetStatus(&dwStatus);
        if (KAVRA_FAILED(hr)) {
            LogFailBanner();
        } else if (dwStatus == KAVRABSTATUS_PLAYING) {
            g_IShell->Log(4, "FAIL: Buffer status is still KAVRABSTATUS_PLAYING. It should be stopped by now");
            hr = E_FAIL;
        }
    }
    return hr;
}

DWORD StatusAsResult(HRESULT hr) { return KAVRA_SUCCEEDED(hr) ? TPR_PASS : static_cast<DWORD>(hr); }

// The hardware pre-check of a format cycle and its device. The case's result when it
// ends here (PENDING, or the failing status after the FAIL banner), or 0 with the
// device in *kavra.
DWORD OpenCycleDevice(BOOL fSoftware, Owned<ItKavra>* kavra, HRESULT* phr) {
    if (!fSoftware && HardwarePrecheck(phr) == kVerdictPending) return TPR_PENDING;
    if (KAVRA_FAILED(*phr)) return StatusAsResult(*phr);
    *phr = CreateTKavraObject(g_lpKavraGuid, &kavra->p, MainWindowHandle(), KAVRASCL_PRIORITY);
    if (KAVRA_FAILED(*phr)) {
        LogFailBanner();
        return StatusAsResult(*phr);
    }
    return 0;
}

}  // namespace

HRESULT PlaybackNormal(const BYTE* samples, DWORD dataSize, ItKavraBuffer* buffer,
                       const KAVRABUFFERDESC* description) {
    HRESULT hr = ReadSoundIntoBuffer(samples, dataSize, buffer, description->dwBufferBytes);
    if (KAVRA_SUCCEEDED(hr)) hr = buffer->Play(0, 0, KAVRABPLAY_LOOPING);
    // The sound's whole seconds, whatever happened: the engineer listens for them.
    const std::uint64_t seconds = SoundMs(dataSize, description->lpwfxFormat) / 1000;
    sys::Clock::Sleep(Clamp32(seconds * 1000));
    if (KAVRA_SUCCEEDED(hr)) hr = buffer->Stop();
    return hr;
}

HRESULT PlaybackStreaming(const BYTE* samples, DWORD dataSize, ItKavraBuffer* buffer,
                          const KAVRABUFFERDESC* description) {
    // The ring is four quarters; what a size not divisible by 4 leaves over at the
    // end of the buffer is never written.
    const DWORD quarter = description->dwBufferBytes / 4;
    if (quarter == 0) return KAVRAERR_INVALIDPARAM;  // no ring to stream through
    const DWORD ring = 4 * quarter;
    const DWORD half = 2 * quarter;

    const BYTE* data = samples;
    DWORD remaining = dataSize;
    HRESULT hr = ReadSoundIntoBuffer(data, remaining, buffer, half);
    if (KAVRA_FAILED(hr)) return hr;
    const DWORD first = std::min(half, remaining);
    data += first;
    remaining -= first;

    hr = buffer->Play(0, 0, KAVRABPLAY_LOOPING);
    if (KAVRA_FAILED(hr)) return hr;

    DWORD write = half;
    DWORD lastPlay = 0;
    hr = buffer->GetCurrentPosition(&lastPlay, nullptr);
    if (KAVRA_FAILED(hr)) return hr;

    const std::uint64_t limitMs = SoundMs(dataSize, description->lpwfxFormat) * kPlayLimitFactor + kPlayLimitSlackMs;
    const std::uint64_t startMs = sys::Clock::Milliseconds();
    DWORD unchanged = 0;
    bool fEnd = false;
    for (;;) {
        sys::Clock::Sleep(kStreamPollMs);
        DWORD play = 0;
        hr = buffer->GetCurrentPosition(&play, nullptr);
        if (KAVRA_FAILED(hr)) return hr;

        if (play == lastPlay) {
            if (++unchanged >= kMaxUnchangedPolls) {
                buffer->Stop();
                g_IShell->Log(1, "FAIL: cursor did not change after 250ms");
                return E_FAIL;
            }
        } else {
            unchanged = 0;
        }
        lastPlay = play;

        if (sys::Clock::Milliseconds() - startMs > limitMs) {
            buffer->Stop();
            g_IShell->Log(1, "FAIL: the sound did not play to its end within %u ms", Clamp32(limitMs));
            return E_FAIL;
        }

        if (fEnd) {
            // Past the last quarter written: the sound has played out.
            if (play > write) return buffer->Stop();
            continue;
        }

        const DWORD distance = write > play ? write - play : ring - play + write;
        if (distance > half) continue;

        void* audio = nullptr;
        DWORD locked = 0;
        hr = buffer->Lock(write, quarter, &audio, &locked, nullptr, nullptr, 0);
        if (KAVRA_FAILED(hr)) return hr;
        write = (write + quarter) % ring;
        if (remaining >= locked) {
            if (audio != nullptr && locked != 0) std::memcpy(audio, data, locked);
            data += locked;
            remaining -= locked;
        } else {
            CopyOrZero(audio, locked, data, remaining);
            data += remaining;
            remaining = 0;
            fEnd = true;
        }
        hr = buffer->Unlock(audio, locked, nullptr, 0);
        if (KAVRA_FAILED(hr)) return hr;
    }
}

DWORD PlayInPrimaryBuffer(BOOL fRandomFile) {
    DWORD dwResult = 0;
    Owned<ItKavra> kavra;
    Owned<ItKavraBuffer> primary;

    if (KAVRA_FAILED(CreateTKavraObject(g_lpKavraGuid, &kavra.p, MainWindowHandle(), KAVRASCL_WRITEPRIMARY))) {
        LogFailBanner();
        return kVerdictFailed;
    }
    Sound sound;
    if (KAVRA_FAILED(LoadSound(fRandomFile, true, &sound))) {
        LogFailBanner();
        return kVerdictFailed;
    }

    KAVRABUFFERDESC desc{};
    desc.dwSize = KAVRABUFFERDESC_SIZE;
    desc.dwFlags = KAVRABCAPS_PRIMARYBUFFER | KAVRABCAPS_GETCURRENTPOSITION2;
    KAVRABCAPS caps{};
    caps.dwSize = sizeof caps;
    if (KAVRA_FAILED(kavra->CreateSoundBuffer(&desc, &primary.p, nullptr)) ||
        KAVRA_FAILED(primary->SetFormat(&sound.format)) || KAVRA_FAILED(primary->GetCaps(&caps))) {
        LogFailBanner();
        return kVerdictFailed;
    }

    desc.lpwfxFormat = &sound.format;
    desc.dwBufferBytes = caps.dwBufferBytes;
    const HRESULT hr = PlayTheSound(sound, primary.p, desc);
    if (hr == KAVRAERR_BUFFERLOST) {
        // Another application holds the primary buffer: not testable now.
        LogPendingBanner();
        dwResult |= kVerdictPending;
    } else if (KAVRA_FAILED(hr)) {
        LogFailBanner();
        dwResult |= kVerdictFailed;
    }
    return dwResult;
}

DWORD StreamSecondary(BOOL fRandomFile, BOOL fSoftware) {
    if (!fSoftware) {
        HRESULT hr = S_OK;
        if (const DWORD dwVerdict = HardwarePrecheck(&hr)) return dwVerdict;
    }
    Owned<ItKavra> kavra;
    Owned<ItKavraBuffer> buffer;
    Sound sound;
    if (KAVRA_FAILED(CreateTKavraObject(g_lpKavraGuid, &kavra.p, MainWindowHandle(), KAVRASCL_NORMAL)) ||
        KAVRA_FAILED(LoadSound(fRandomFile, false, &sound))) {
        LogFailBanner();
        return kVerdictFailed;
    }
    KAVRABUFFERDESC desc{};
    desc.dwSize = KAVRABUFFERDESC_SIZE;
    desc.dwFlags = LocationFlag(fSoftware) | KAVRABCAPS_GETCURRENTPOSITION2;
    desc.dwBufferBytes = sound.format.nAvgBytesPerSec;  // one second
    desc.lpwfxFormat = &sound.format;
    if (KAVRA_FAILED(kavra->CreateSoundBuffer(&desc, &buffer.p, nullptr))) {
        LogFailBanner();
        return kVerdictFailed;
    }
    if (KAVRA_FAILED(PlayTheSound(sound, buffer.p, desc))) {
        LogFailBanner();
        return kVerdictFailed;
    }
    return 0;
}

HRESULT CyclePrimaryBufferFormats(ItKavra* device) {
    for (const DWORD dw3DFlag : kCycle3DFlags) {
        KAVRABUFFERDESC desc{};
        desc.dwSize = KAVRABUFFERDESC_SIZE;
        desc.dwFlags = dw3DFlag | KAVRABCAPS_PRIMARYBUFFER;
        Owned<ItKavraBuffer> primary;
        HRESULT hr = device->CreateSoundBuffer(&desc, &primary.p, nullptr);
        if (KAVRA_FAILED(hr)) return hr;
        for (const WAVEPCMFORMATS& row : g_PCMWaveFormats) {
            tWAVEFORMATEX wfx{};
            FillOutPCMWaveFormat(row, &wfx);
            hr = primary->SetFormat(&wfx);
            if (KAVRA_FAILED(hr)) return hr;
            sys::Clock::Sleep(kPrimaryFormatSettleMs);
        }
    }
    return KAVRA_OK;
}

DWORD CycleSecondaryPrimaryBufferFormats(BOOL fSoftware) {
    Owned<ItKavra> kavra;
    HRESULT hr = S_OK;
    if (const DWORD dwResult = OpenCycleDevice(fSoftware, &kavra, &hr)) return dwResult;
    for (const WAVEPCMFORMATS& row : g_PCMWaveFormats) {
        for (const GUID& algorithm : kCycleAlgorithms) {
            for (const DWORD dw3DFlag : kCycle3DFlags) {
                hr = CycleUnderOneSecondary(kavra.p, row, algorithm, dw3DFlag);
                if (KAVRA_FAILED(hr)) return StatusAsResult(hr);
            }
        }
    }
    return TPR_PASS;
}

DWORD CycleSecondaryBufferFormats(BOOL fSoftware) {
    Owned<ItKavra> kavra;
    HRESULT hr = S_OK;
    if (const DWORD dwResult = OpenCycleDevice(fSoftware, &kavra, &hr)) return dwResult;
    for (const WAVEPCMFORMATS& row : g_PCMWaveFormats) {
        hr = PlayOneFormat(kavra.p, row, fSoftware);
        if (KAVRA_FAILED(hr)) break;
    }
    return StatusAsResult(hr);
}

DWORD Test_PlayInPrimaryBuffer() { return PlayInPrimaryBuffer(FALSE); }
DWORD Test_PlayStreamInSecondaryBuffer() { return StreamSecondary(FALSE, TRUE); }
DWORD Test_PlayCyclePrimaryFormat() { return CycleSecondaryPrimaryBufferFormats(TRUE); }
DWORD Test_PlayCycleSecondaryFormat() { return CycleSecondaryBufferFormats(TRUE); }
DWORD Test_PlayInPrimaryBufferRandom() { return PlayInPrimaryBuffer(TRUE); }
DWORD Test_PlayStreamInSecondaryBufferRandom() { return StreamSecondary(TRUE, TRUE); }
