// Loopback quality cases 400 to 405: a signal played from a secondary buffer and
// recorded through the loopback cable at the device's own rate, measured with the
// analysis library's tone fit, cross-correlation, distortion and glitch finders.
#include "module/families/loopbackquality.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "kavra/kavradefs.h"
#include "lumet/lumet.h"
#include "module/host/analysisbinding.h"
#include "module/host/devices.h"
#include "module/host/shellwindow.h"
#include "module/host/wizard.h"
#include "module/support/analysis.h"
#include "module/support/banners.h"
#include "module/support/evidence.h"
#include "module/support/formats.h"
#include "module/support/owned.h"
#include "module/support/testsupport.h"
#include "module/support/wrappersetup.h"
#include "sys/clock.h"
#include "tkavra/tkavra.h"

namespace {

constexpr DWORD kRate = 48000;  // the rate most cards run at: no rate conversion on the way
constexpr WORD kChannels = 2;
constexpr DWORD kFrameBytes = 4;
// A prime: the tone's period is no whole number of samples, so every phase is heard.
constexpr double kToneHz = 997.0;
constexpr DWORD kToneBufferFrames = kRate;  // one second holds 997 whole periods: the loop is seamless
constexpr DWORD kSettleMs = 200;            // after Play, before the recording starts
constexpr DWORD kPollMs = 1;
constexpr DWORD kRecordMarginMs = 2000;     // a recording that has not ended by then is cut short
constexpr const char* kChannelNames[kChannels] = {"left", "right"};
// A tone this small (about -80 dBFS) did not come back.
constexpr double kNoToneAmplitude = 1e-4;

// Glitches (400).
constexpr DWORD kGlitchSeconds = 10;
constexpr double kGlitchToneDb = -6.0;
constexpr std::uint32_t kMaxGlitches = 256;  // listed; more are counted
constexpr std::size_t kMaxSnippets = 8;      // glitches kept as evidence
constexpr DWORD kSnippetFrames = kRate / 10;  // 100 ms around each glitch
constexpr std::int64_t kSameGlitchFrames = 2;  // one glitch heard on both channels

// Round-trip latency (401).
constexpr DWORD kLatencySeconds = 2;
constexpr DWORD kLatencyLeadMs = 200;  // recorded before the pulse is played
constexpr DWORD kPulseBufferFrames = kRate / 4;
constexpr int kCodeBits = 11;  // a maximal-length sequence of 2047 chips (43 ms)
constexpr std::uint32_t kCodeChips = (1u << kCodeBits) - 1;
constexpr double kPulseLevel = 0.5;
constexpr double kMinConfidence = 0.5;

// Distortion and noise (402).
constexpr double kDistortionLevelsDb[] = {-1.0, -20.0};
constexpr DWORD kDistortionSeconds = 1;
// The limits hold for the loudest tone; a fixed noise floor is that much nearer a softer one.
constexpr double kLimitLevelDb = -1.0;

// Channels (403): a tone of its own on each channel, primes, so neither is a harmonic of
// the other and one second holds whole periods of both.
constexpr double kChannelToneHz[kChannels] = {997.0, 1499.0};
constexpr double kChannelsToneDb = -6.0;
constexpr DWORD kChannelsSeconds = 1;
// How far apart the two channels' own tones may come back.
constexpr double kBalanceLimitDb = 3.0;
// A fit that settles farther than this from the tone asked for found no tone there.
constexpr double kFitSpanHz = 1.0;

// Gain (404): the buffer volumes stepped through, in hundredths of a dB.
constexpr LONG kGainVolumes[] = {0, -600, -1200, -2000};
constexpr double kGainToneDb = -6.0;
constexpr DWORD kGainSeconds = 1;

// Frequency response (405): the primes nearest the third-octave centres 1000 * 10^(k/10)
// Hz from 20 Hz to 20 kHz. No tone is a multiple of another, so no harmonic of one lands
// on another, and one second holds whole periods of each.
constexpr int kResponseToneHz[] = {19,   23,   31,   41,   47,   61,   79,    101,   127,   157,   199,
                                   251,  317,  397,  499,  631,  797,  997,   1259,  1583,  1993,  2503,
                                   3163, 3989, 5011, 6311, 7937, 10007, 12589, 15859, 19949};
constexpr std::size_t kResponseTones = std::size(kResponseToneHz);
// The tones judged; those below and above are reported only.
constexpr int kResponseJudgedFromHz = 40;
constexpr int kResponseJudgedToHz = 16000;
// The multitone's peak: the level of each tone follows from it.
constexpr double kResponsePeakDb = -6.0;
constexpr DWORD kResponseSeconds = 1;

constexpr bool IsPrime(int n) {
    if (n < 2) return false;
    for (int d = 2; d * d <= n; ++d) {
        if (n % d == 0) return false;
    }
    return true;
}

// Where the tone the response is taken against (the one nearest 1 kHz) is in the table.
constexpr std::size_t ResponseReference() {
    for (std::size_t k = 0; k < kResponseTones; ++k) {
        if (kResponseToneHz[k] == kToneHz) return k;
    }
    return kResponseTones;
}
constexpr std::size_t kResponseReference = ResponseReference();
static_assert(kResponseReference < kResponseTones, "the response is taken against the case's usual tone");
static_assert(std::all_of(std::begin(kResponseToneHz), std::end(kResponseToneHz), IsPrime) &&
                  std::is_sorted(std::begin(kResponseToneHz), std::end(kResponseToneHz)) &&
                  kResponseToneHz[kResponseTones - 1] < static_cast<int>(kRate / 2),
              "the response tones are rising primes below half the rate");

tWAVEFORMATEX LoopFormat() {
    tWAVEFORMATEX format{};
    FillPcmWfx(&format, kChannels, kRate, 16);
    return format;
}

bool NoCable() {
    if (g_fLoopbackCable) return false;
    g_IShell->Log(1, "FAIL: cannot detect loopback cable");
    return true;
}

// The analysis library's measurements, bound once for the module.
bool AnalysisBound() {
    if (g_fxnFindGlitches == nullptr || g_fxnFindLag == nullptr || g_fxnMeasureDistortion == nullptr) InitAnalyzer();
    if (g_fxnFindGlitches != nullptr && g_fxnFindLag != nullptr && g_fxnMeasureDistortion != nullptr) return true;
    g_IShell->Log(1, "FAIL: the analysis library cannot measure the loopback (lumetFindGlitches, lumetFindLag, "
                     "lumetMeasureDistortion)");
    return false;
}

// A measurement the analysis library refused; always a fault of this module's call.
void AnalysisRefused(const char* measurement, int code) {
    char text[256] = "";
    if (g_fxnGetErrorString != nullptr) g_fxnGetErrorString(code, text, sizeof text);
    g_IShell->Log(1, "FAIL: %s refused the recording: %s (%d)", measurement, text, code);
}

// What one measurement plays and records with.
struct Loop {
    Owned<ItKavra> kavra;
    Owned<ItKavraBuffer> buffer;
    Owned<ItKavraCapture> capture;
    Owned<ItKavraCaptureBuffer> recorder;
    tWAVEFORMATEX format = LoopFormat();
    DWORD recordBytes = 0;
};

// The device object, a secondary buffer of `playFrames` and a capture buffer of
// `recordSeconds`, all in the loop format.
bool OpenLoop(Loop* loop, DWORD playFrames, DWORD recordSeconds, HRESULT* hr, DWORD bufferFlags = 0) {
    if (!Succeeded(hr, CreateTKavraObject(g_lpKavraGuid, &loop->kavra.p, MainWindowHandle(), KAVRASCL_NORMAL),
                   "CreateTKavraObject"))
        return false;
    KAVRABUFFERDESC desc{};
    desc.dwSize = KAVRABUFFERDESC_SIZE;
    desc.dwFlags = KAVRABCAPS_GLOBALFOCUS | bufferFlags;
    desc.dwBufferBytes = playFrames * kFrameBytes;
    desc.lpwfxFormat = &loop->format;
    if (!Succeeded(hr, loop->kavra->CreateSoundBuffer(&desc, &loop->buffer.p, nullptr), "IKavra::CreateSoundBuffer"))
        return false;
    if (!Succeeded(hr, CreateTKavraCaptureObject(g_lpKavraCGuid, &loop->capture.p), "CreateTKavraCaptureObject"))
        return false;
    loop->recordBytes = recordSeconds * kRate * kFrameBytes;
    KAVRACBUFFERDESC capture{};
    capture.dwSize = KAVRACBUFFERDESC_SIZE;
    capture.dwBufferBytes = loop->recordBytes;
    capture.lpwfxFormat = &loop->format;
    return Succeeded(hr, loop->capture->CreateCaptureBuffer(&capture, &loop->recorder.p, nullptr),
                     "IKavraCapture::CreateCaptureBuffer");
}

// `left` and `right` (values within [-1, 1]) on their channels, into the whole
// secondary buffer.
bool WriteStereo(ItKavraBuffer* buffer, const std::vector<double>& left, const std::vector<double>& right,
                 HRESULT* hr) {
    void* audio = nullptr;
    DWORD bytes = 0;
    if (!Succeeded(hr, buffer->Lock(0, 0, &audio, &bytes, nullptr, nullptr, KAVRABLOCK_ENTIREBUFFER),
                   "IKavraBuffer::Lock"))
        return false;
    auto* out = static_cast<BYTE*>(audio);
    const std::vector<double>* signals[kChannels] = {&left, &right};
    const std::size_t frames = std::min({left.size(), right.size(), static_cast<std::size_t>(bytes / kFrameBytes)});
    for (std::size_t i = 0; i < frames; ++i) {
        for (int c = 0; c < kChannels; ++c) {
            const double value = std::clamp((*signals[c])[i], -1.0, 1.0);
            const auto sample = static_cast<std::int16_t>(std::lround(value * 32767.0));
            out[kFrameBytes * i + 2 * c] = static_cast<BYTE>(sample & 0xFF);
            out[kFrameBytes * i + 2 * c + 1] = static_cast<BYTE>((sample >> 8) & 0xFF);
        }
    }
    return Succeeded(hr, buffer->Unlock(audio, bytes, nullptr, 0), "IKavraBuffer::Unlock");
}

// The same samples on both channels.
bool WriteSignal(ItKavraBuffer* buffer, const std::vector<double>& signal, HRESULT* hr) {
    return WriteStereo(buffer, signal, signal, hr);
}

// A buffer's worth of a `hz` tone at `levelDb` dBFS.
std::vector<double> Tone(double levelDb, double hz = kToneHz) {
    const double amplitude = std::pow(10.0, levelDb / 20.0);
    std::vector<double> tone(kToneBufferFrames);
    for (DWORD i = 0; i < kToneBufferFrames; ++i) tone[i] = amplitude * std::sin(2.0 * M_PI * hz * i / kRate);
    return tone;
}

// The chips of the maximal-length sequence of x^11 + x^9 + 1, as +1 and -1.
std::vector<float> Code() {
    std::vector<float> chips(kCodeChips);
    std::uint32_t state = 1;
    for (std::uint32_t i = 0; i < kCodeChips; ++i) {
        const std::uint32_t bit = ((state >> 10) ^ (state >> 8)) & 1u;
        chips[i] = (state & 1u) != 0 ? 1.0f : -1.0f;
        state = ((state << 1) | bit) & kCodeChips;
    }
    return chips;
}

// Records the whole capture buffer once into *data. `atLead`, when given, is called
// `leadMs` into the recording with the bytes captured by then.
bool Record(Loop* loop, DWORD leadMs, const std::function<bool(DWORD captured)>& atLead, std::vector<BYTE>* data,
            HRESULT* hr) {
    ItKavraCaptureBuffer* recorder = loop->recorder.p;
    if (!Succeeded(hr, recorder->Start(0), "IKavraCaptureBuffer::Start")) return false;
    const std::uint64_t started = sys::Clock::Milliseconds();
    if (atLead) {
        sys::Clock::Sleep(leadMs);
        DWORD captured = 0;
        DWORD read = 0;
        if (!Succeeded(hr, recorder->GetCurrentPosition(&captured, &read), "IKavraCaptureBuffer::GetCurrentPosition") ||
            !atLead(captured)) {
            recorder->Stop();
            return false;
        }
    }
    const DWORD limitMs = loop->recordBytes / kFrameBytes * 1000 / kRate + kRecordMarginMs;
    for (;;) {
        DWORD status = 0;
        if (!Succeeded(hr, recorder->GetStatus(&status), "IKavraCaptureBuffer::GetStatus")) {
            recorder->Stop();
            return false;
        }
        if ((status & KAVRACBSTATUS_CAPTURING) == 0 || sys::Clock::Milliseconds() - started > limitMs) break;
        sys::Clock::Sleep(kPollMs);
    }
    if (!Succeeded(hr, recorder->Stop(), "IKavraCaptureBuffer::Stop")) return false;
    void* audio1 = nullptr;
    void* audio2 = nullptr;
    DWORD bytes1 = 0;
    DWORD bytes2 = 0;
    if (!Succeeded(hr, recorder->Lock(0, 0, &audio1, &bytes1, &audio2, &bytes2, KAVRACBLOCK_ENTIREBUFFER),
                   "IKavraCaptureBuffer::Lock"))
        return false;
    // Never more than the buffer was made with, whatever the regions say.
    data->assign(loop->recordBytes, 0);
    const DWORD first = audio1 != nullptr ? std::min(bytes1, loop->recordBytes) : 0;
    const DWORD second = audio2 != nullptr ? std::min(bytes2, loop->recordBytes - first) : 0;
    if (first != 0) std::memcpy(data->data(), audio1, first);
    if (second != 0) std::memcpy(data->data() + first, audio2, second);
    return Succeeded(hr, recorder->Unlock(audio1, bytes1, audio2, bytes2), "IKavraCaptureBuffer::Unlock");
}

// Plays the buffer looping, lets the signal settle, records, stops.
bool PlayAndRecord(Loop* loop, std::vector<BYTE>* data, HRESULT* hr) {
    if (!Succeeded(hr, loop->buffer->SetCurrentPosition(0), "IKavraBuffer::SetCurrentPosition") ||
        !Succeeded(hr, loop->buffer->Play(0, 0, KAVRABPLAY_LOOPING), "IKavraBuffer::Play"))
        return false;
    sys::Clock::Sleep(kSettleMs);
    if (!Record(loop, 0, nullptr, data, hr)) {
        loop->buffer->Stop();
        return false;
    }
    return Succeeded(hr, loop->buffer->Stop(), "IKavraBuffer::Stop");
}

// One channel of a 16-bit stereo recording, in full-scale units.
std::vector<float> ChannelOf(const std::vector<BYTE>& data, int channel) {
    std::vector<float> samples(data.size() / kFrameBytes);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const BYTE* at = data.data() + kFrameBytes * i + 2 * static_cast<std::size_t>(channel);
        samples[i] = static_cast<float>(static_cast<std::int16_t>(at[0] | (at[1] << 8))) / 32768.0f;
    }
    return samples;
}

void ToneMissing(int channel) {
    g_IShell->Log(1, "FAIL: no %g Hz tone came back through the loopback cable (%s channel)", kToneHz,
                  kChannelNames[channel]);
}

// The stretch of `data` from frame `first` for `frames` frames, as evidence of `what`.
void KeepStretch(const char* what, const tWAVEFORMATEX& format, const std::vector<BYTE>& data, std::int64_t first,
                 DWORD frames) {
    const auto total = static_cast<std::int64_t>(data.size() / kFrameBytes);
    first = std::clamp<std::int64_t>(first, 0, total);
    const auto count = static_cast<DWORD>(std::min<std::int64_t>(frames, total - first));
    JudgedRecording stretch;
    stretch.format = &format;
    stretch.data = data.data() + first * kFrameBytes;
    stretch.bytes = count * kFrameBytes;
    stretch.analysedOffset = 0;
    stretch.analysedFrames = count;
    KeepEvidence(what, stretch);
}

void KeepWhole(const char* what, const tWAVEFORMATEX& format, const std::vector<BYTE>& data) {
    KeepStretch(what, format, data, 0, static_cast<DWORD>(data.size() / kFrameBytes));
}

DWORD Failed() {
    LogFailBanner();
    return TPR_FAIL;
}

// ---- Glitches ----

struct Glitch {
    LUMET_GLITCH found{};
    unsigned channels = 0;  // bit per channel that heard it
};

std::string GlitchText(const LUMET_GLITCH& g) {
    char text[128];
    switch (g.dwKind) {
        case LUMET_GLITCH_POP:
            std::snprintf(text, sizeof text, "a pop of %lld sample(s), %.3g times the tone's amplitude",
                          static_cast<long long>(g.llFrames), g.dSize);
            break;
        case LUMET_GLITCH_DROPOUT:
            std::snprintf(text, sizeof text, "a dropout of %lld samples", static_cast<long long>(g.llFrames));
            break;
        default:
            std::snprintf(text, sizeof text, "%lld frame(s) %s", static_cast<long long>(std::llabs(g.llFrames)),
                          g.llFrames > 0 ? "dropped" : "added");
            break;
    }
    return text;
}

// The glitches of both channels, one entry for one heard on both, in order.
void Merge(std::vector<Glitch>* all, const LUMET_GLITCH* found, std::uint32_t count, int channel) {
    for (std::uint32_t i = 0; i < count; ++i) {
        auto same = std::find_if(all->begin(), all->end(), [&](const Glitch& g) {
            return g.found.dwKind == found[i].dwKind &&
                   std::llabs(g.found.llFrame - found[i].llFrame) <= kSameGlitchFrames;
        });
        if (same != all->end()) {
            same->channels |= 1u << channel;
        } else {
            all->push_back(Glitch{found[i], 1u << channel});
        }
    }
    std::sort(all->begin(), all->end(),
              [](const Glitch& a, const Glitch& b) { return a.found.llFrame < b.found.llFrame; });
}

const char* ChannelsText(unsigned channels) {
    return channels == 3 ? "both channels" : channels == 1 ? "left channel" : "right channel";
}

DWORD JudgeGlitches(const Loop& loop, const std::vector<BYTE>& data) {
    std::vector<Glitch> glitches;
    bool listFull = false;  // a channel found more than the list holds
    std::int64_t longestClean = -1;
    std::int64_t judgedFrom = 0;
    const auto frames = static_cast<std::int64_t>(data.size() / kFrameBytes);
    for (int c = 0; c < kChannels; ++c) {
        const std::vector<float> samples = ChannelOf(data, c);
        LUMET_GLITCHES report{};
        report.dwSize = sizeof report;
        std::vector<LUMET_GLITCH> list(kMaxGlitches);
        const int rc = g_fxnFindGlitches(samples.data(), static_cast<uint32_t>(samples.size()), kRate, kToneHz,
                                         &report, list.data(), kMaxGlitches);
        if (rc != LUMET_OK) {
            AnalysisRefused("the glitch finder", rc);
            return Failed();
        }
        if (!(report.fit.dAmplitude > kNoToneAmplitude)) {
            ToneMissing(c);
            KeepWhole("glitches: no tone", loop.format, data);
            return Failed();
        }
        listFull = listFull || report.dwFound > kMaxGlitches;
        Merge(&glitches, list.data(), std::min(report.dwFound, kMaxGlitches), c);
        longestClean = longestClean < 0 ? report.llLongestClean : std::min(longestClean, report.llLongestClean);
        judgedFrom = std::max<std::int64_t>(judgedFrom, report.llJudgedFrom);
    }
    const double judgedSeconds = static_cast<double>(frames - judgedFrom) / kRate;
    g_IShell->Log(1, "Glitches in %.2f s of a %g Hz tone: %u; the longest stretch without one %.3f s (%lld frames)",
                  judgedSeconds, kToneHz, static_cast<unsigned>(glitches.size()),
                  static_cast<double>(longestClean) / kRate, static_cast<long long>(longestClean));
    if (glitches.empty()) {
        g_IShell->Log(1, "PASS: no glitch in %.2f s of a %g Hz tone through the loopback cable", judgedSeconds, kToneHz);
        return TPR_PASS;
    }
    g_IShell->Log(1, "FAIL: %u glitch(es) in %.2f s of a %g Hz tone through the loopback cable%s",
                  static_cast<unsigned>(glitches.size()), judgedSeconds, kToneHz,
                  listFull ? " (more than the list holds: the first ones are listed)" : "");
    for (std::size_t i = 0; i < glitches.size(); ++i) {
        const LUMET_GLITCH& g = glitches[i].found;
        g_IShell->Log(1, "Glitch %u at frame %lld (%.4f s), %s: %s", static_cast<unsigned>(i + 1),
                      static_cast<long long>(g.llFrame), static_cast<double>(g.llFrame) / kRate,
                      ChannelsText(glitches[i].channels), GlitchText(g).c_str());
    }
    for (std::size_t i = 0; i < glitches.size() && i < kMaxSnippets; ++i) {
        char what[64];
        std::snprintf(what, sizeof what, "glitch %u at frame %lld", static_cast<unsigned>(i + 1),
                      static_cast<long long>(glitches[i].found.llFrame));
        KeepStretch(what, loop.format, data, glitches[i].found.llFrame - kSnippetFrames / 2, kSnippetFrames);
    }
    return Failed();
}

// ---- Distortion and noise ----

struct LevelVerdict {
    bool failed = false;
    bool missing = false;
};

LevelVerdict JudgeDistortion(double levelDb, const std::vector<BYTE>& data, double thdNoiseLimit, double snrLimit,
                             bool* refused) {
    LevelVerdict verdict;
    // The limits are for the loudest tone; a fixed noise floor is nearer a softer one.
    const double shift = kLimitLevelDb - levelDb;
    for (int c = 0; c < kChannels; ++c) {
        const std::vector<float> samples = ChannelOf(data, c);
        LUMET_DISTORTION d{};
        d.dwSize = sizeof d;
        const int rc =
            g_fxnMeasureDistortion(samples.data(), static_cast<uint32_t>(samples.size()), kRate, kToneHz, &d);
        if (rc != LUMET_OK) {
            AnalysisRefused("the distortion measurement", rc);
            *refused = true;
            return verdict;
        }
        if (!(d.fit.dAmplitude > kNoToneAmplitude)) {
            ToneMissing(c);
            verdict.failed = verdict.missing = true;
            continue;
        }
        g_IShell->Log(1, "%+.0f dBFS tone, %s channel: THD+N %.2f dB, THD %.2f dB, SNR %.2f dB", levelDb,
                      kChannelNames[c], d.dThdNoiseDb, d.dThdDb, d.dSnrDb);
        if (d.dThdNoiseDb > thdNoiseLimit + shift) {
            g_IShell->Log(1, "FAIL: THD+N of the %+.0f dBFS tone is %.2f dB on the %s channel, above the limit of %.2f dB",
                          levelDb, d.dThdNoiseDb, kChannelNames[c], thdNoiseLimit + shift);
            verdict.failed = true;
        }
        if (d.dSnrDb < snrLimit - shift) {
            g_IShell->Log(1, "FAIL: SNR of the %+.0f dBFS tone is %.2f dB on the %s channel, below the limit of %.2f dB",
                          levelDb, d.dSnrDb, kChannelNames[c], snrLimit - shift);
            verdict.failed = true;
        }
    }
    return verdict;
}

// ---- Levels of tones ----

// The amplitude (full scale 1) of the `hz` tone in `samples`, as the distortion
// measurement fits it; 0 when the fit had to leave `hz` to find a tone. False when
// the analysis library refused the recording (logged).
bool ToneAmplitude(const std::vector<float>& samples, double hz, double* amplitude) {
    LUMET_DISTORTION d{};
    d.dwSize = sizeof d;
    const int rc = g_fxnMeasureDistortion(samples.data(), static_cast<uint32_t>(samples.size()), kRate, hz, &d);
    if (rc != LUMET_OK) {
        AnalysisRefused("the tone measurement", rc);
        return false;
    }
    *amplitude = std::fabs(d.fit.dFrequency - hz) <= kFitSpanHz ? d.fit.dAmplitude : 0.0;
    return true;
}

// The amplitude of the `hz` tone (a whole number of Hz) in `samples`, taken at exactly
// that frequency over the whole seconds they hold: there every other whole-Hz tone is
// orthogonal to it, so a faint tone beside a loud one is measured as it is. (The
// analysis library's fit refines the frequency it was given, and a tone 50 dB louder
// 500 Hz away draws it off by a few tenths of a dB, further below that.)
double AmplitudeAt(const std::vector<float>& samples, double hz) {
    const std::size_t n = samples.size() / kRate * kRate;
    if (n == 0) return 0.0;
    double inPhase = 0;
    double quadrature = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double phase = 2.0 * M_PI * std::fmod(hz * static_cast<double>(i), static_cast<double>(kRate)) / kRate;
        inPhase += samples[i] * std::cos(phase);
        quadrature += samples[i] * std::sin(phase);
    }
    return 2.0 * std::hypot(inPhase, quadrature) / static_cast<double>(n);
}

bool Heard(double amplitude) { return amplitude > kNoToneAmplitude; }

double Db(double amplitude) { return 20.0 * std::log10(amplitude); }

// A tone's level for the log: dBFS, or "none" for nothing at all.
std::string LevelText(double amplitude) {
    if (!(amplitude > 0)) return "none";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f dBFS", Db(amplitude));
    return text;
}

// ---- Channels ----

// What one recorded channel carries: its own tone and the other channel's (amplitudes).
struct ChannelTones {
    double own = 0;
    double other = 0;
};

// The verdict on both channels' tones; logs each fault it finds.
bool JudgeChannels(const ChannelTones (&tones)[kChannels], double crosstalkLimit) {
    const bool swapped = std::all_of(std::begin(tones), std::end(tones),
                                     [](const ChannelTones& t) { return Heard(t.other) && t.other > t.own; });
    if (swapped) {
        g_IShell->Log(1, "FAIL: the left and right channels are swapped: the left channel carries the right channel's "
                         "%g Hz tone and the right channel the left channel's %g Hz tone",
                      kChannelToneHz[1], kChannelToneHz[0]);
        return false;
    }
    bool passed = true;
    for (int c = 0; c < kChannels; ++c) {
        if (Heard(tones[c].own)) continue;
        g_IShell->Log(1, "FAIL: the %s channel is dead: its own %g Hz tone did not come back through the loopback cable",
                      kChannelNames[c], kChannelToneHz[c]);
        passed = false;
    }
    if (Heard(tones[0].own) && Heard(tones[1].own)) {
        const double apart = Db(tones[0].own) - Db(tones[1].own);
        if (std::fabs(apart) > kBalanceLimitDb) {
            const int softer = apart > 0 ? 1 : 0;
            g_IShell->Log(1, "FAIL: the %s channel's own tone came back %.2f dB below the %s channel's own, more than "
                             "%g dB apart",
                          kChannelNames[softer], std::fabs(apart), kChannelNames[1 - softer], kBalanceLimitDb);
            passed = false;
        }
    }
    // Crosstalk: a channel's tone heard in the other one, against its level in its own.
    for (int from = 0; from < kChannels; ++from) {
        const int into = 1 - from;
        if (!Heard(tones[from].own) || !(tones[into].other > 0)) continue;
        const double below = Db(tones[from].own) - Db(tones[into].other);
        if (below >= crosstalkLimit) continue;
        g_IShell->Log(1, "FAIL: the %s channel leaks into the %s channel: its %g Hz tone is heard there %.2f dB below "
                         "its own, less than the limit of %g dB (%s)",
                      kChannelNames[from], kChannelNames[into], kChannelToneHz[from], below, crosstalkLimit,
                      kCrosstalkLimitKey);
        passed = false;
    }
    return passed;
}

// ---- Gain ----

// The level (dBFS) of the tone on each channel at one buffer volume; false when the
// measurement was refused (logged) or the tone is missing (*missing, logged).
bool StepLevels(const std::vector<BYTE>& data, double (&levels)[kChannels], bool* missing) {
    for (int c = 0; c < kChannels; ++c) {
        double amplitude = 0;
        if (!ToneAmplitude(ChannelOf(data, c), kToneHz, &amplitude)) return false;
        if (!Heard(amplitude)) {
            ToneMissing(c);
            *missing = true;
            return false;
        }
        levels[c] = Db(amplitude);
    }
    return true;
}

// A limit from the settings: the number `key` holds, or `fallback` when it is missing
// or not a finite number (then said at level 2).
double LimitSetting(const char* key, double fallback) {
    char text[64] = "";
    g_IShell->GetProfileStringA(key, "", text, sizeof text);
    if (text[0] == '\0') return fallback;
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || !std::isfinite(value)) {
        g_IShell->Log(2, "the setting %s=%s is not a number: %g is used", key, text, fallback);
        return fallback;
    }
    return value;
}

// ---- Frequency response ----

// The response multitone, one second: every tone at the same amplitude, their phases
// spread by Newman's rule (pi k^2 / n) so that their crests do not all meet, and the
// whole scaled to put its own peak at kResponsePeakDb. *toneDb is each tone's level (dBFS).
std::vector<double> Multitone(double* toneDb) {
    std::vector<double> signal(kToneBufferFrames, 0.0);
    for (std::size_t k = 0; k < kResponseTones; ++k) {
        const double phase = M_PI * static_cast<double>(k * k) / kResponseTones;
        const auto hz = static_cast<std::uint64_t>(kResponseToneHz[k]);
        for (DWORD i = 0; i < kToneBufferFrames; ++i) {
            signal[i] += std::sin(2.0 * M_PI * static_cast<double>(hz * i % kRate) / kRate + phase);
        }
    }
    double peak = 0;
    for (double v : signal) peak = std::max(peak, std::fabs(v));
    const double amplitude = std::pow(10.0, kResponsePeakDb / 20.0) / peak;
    for (double& v : signal) v *= amplitude;
    *toneDb = Db(amplitude);
    return signal;
}

bool Judged(int hz) { return hz >= kResponseJudgedFromHz && hz <= kResponseJudgedToHz; }

// A tone's level against the reference tone's, for the log: dB, or "none".
std::string RelativeText(double db) {
    if (!std::isfinite(db)) return "none";
    char text[32];
    std::snprintf(text, sizeof text, "%+.2f dB", db);
    return text;
}

// Logs the response of each channel (dB against its own tone nearest 1 kHz, from
// `amplitudes`) and judges the tones from kResponseJudgedFromHz to kResponseJudgedToHz;
// false, with each channel's tones outside `tolerance` named, the worst first, or a
// channel's reference tone missing, when it fails.
bool JudgeResponse(const double (&amplitudes)[kChannels][kResponseTones], double toneDb, double tolerance) {
    for (int c = 0; c < kChannels; ++c) {
        if (Heard(amplitudes[c][kResponseReference])) continue;
        ToneMissing(c);
        return false;
    }
    double response[kChannels][kResponseTones] = {};
    for (int c = 0; c < kChannels; ++c) {
        for (std::size_t k = 0; k < kResponseTones; ++k) {
            response[c][k] = amplitudes[c][k] > 0 ? Db(amplitudes[c][k]) - Db(amplitudes[c][kResponseReference])
                                                  : -HUGE_VAL;
        }
    }
    g_IShell->Log(1, "Frequency response through the loopback cable: %zu tones played at %.2f dBFS each, against the "
                     "%d Hz tone (left channel at %s, right channel at %s)",
                  kResponseTones, toneDb, kResponseToneHz[kResponseReference],
                  LevelText(amplitudes[0][kResponseReference]).c_str(),
                  LevelText(amplitudes[1][kResponseReference]).c_str());
    for (std::size_t k = 0; k < kResponseTones; ++k) {
        g_IShell->Log(1, "Tone %d Hz: left %s, right %s%s", kResponseToneHz[k], RelativeText(response[0][k]).c_str(),
                      RelativeText(response[1][k]).c_str(), Judged(kResponseToneHz[k]) ? "" : " (not judged)");
    }
    bool passed = true;
    for (int c = 0; c < kChannels; ++c) {
        std::vector<std::size_t> outside;
        for (std::size_t k = 0; k < kResponseTones; ++k) {
            // A tone that did not come back at all is outside too.
            if (Judged(kResponseToneHz[k]) && !(std::fabs(response[c][k]) <= tolerance)) outside.push_back(k);
        }
        if (outside.empty()) continue;
        std::stable_sort(outside.begin(), outside.end(), [&](std::size_t a, std::size_t b) {
            return std::fabs(response[c][a]) > std::fabs(response[c][b]);
        });
        std::string named;
        for (std::size_t k : outside) {
            if (!named.empty()) named += ", ";
            named += std::to_string(kResponseToneHz[k]) + " Hz " + RelativeText(response[c][k]);
        }
        g_IShell->Log(1, "FAIL: %zu tone(s) came back on the %s channel more than %g dB off the %d Hz tone (%s), the "
                         "worst first: %s",
                      outside.size(), kChannelNames[c], tolerance, kResponseToneHz[kResponseReference],
                      kResponseToleranceKey, named.c_str());
        passed = false;
    }
    return passed;
}

}  // namespace

DWORD Test_LoopbackGlitches() {
    if (NoCable() || !AnalysisBound()) return Failed();
    HRESULT hr = S_OK;
    Loop loop;
    std::vector<BYTE> data;
    if (!OpenLoop(&loop, kToneBufferFrames, kGlitchSeconds, &hr) || !WriteSignal(loop.buffer.p, Tone(kGlitchToneDb), &hr) ||
        !PlayAndRecord(&loop, &data, &hr))
        return Failed();
    return JudgeGlitches(loop, data);
}

DWORD Test_LoopbackChannels() {
    if (NoCable() || !AnalysisBound()) return Failed();
    const double crosstalkLimit = LimitSetting(kCrosstalkLimitKey, kDefaultCrosstalkLimitDb);
    HRESULT hr = S_OK;
    Loop loop;
    std::vector<BYTE> data;
    if (!OpenLoop(&loop, kToneBufferFrames, kChannelsSeconds, &hr) ||
        !WriteStereo(loop.buffer.p, Tone(kChannelsToneDb, kChannelToneHz[0]), Tone(kChannelsToneDb, kChannelToneHz[1]),
                     &hr) ||
        !PlayAndRecord(&loop, &data, &hr))
        return Failed();
    ChannelTones tones[kChannels];
    for (int c = 0; c < kChannels; ++c) {
        const std::vector<float> samples = ChannelOf(data, c);
        tones[c].own = AmplitudeAt(samples, kChannelToneHz[c]);
        tones[c].other = AmplitudeAt(samples, kChannelToneHz[1 - c]);
        g_IShell->Log(1, "%s channel: its own %g Hz tone at %s, the %s channel's %g Hz tone at %s",
                      c == 0 ? "Left" : "Right", kChannelToneHz[c], LevelText(tones[c].own).c_str(),
                      kChannelNames[1 - c], kChannelToneHz[1 - c], LevelText(tones[c].other).c_str());
    }
    if (!JudgeChannels(tones, crosstalkLimit)) {
        KeepWhole("channels", loop.format, data);
        return Failed();
    }
    g_IShell->Log(1, "PASS: each channel carries its own tone, within %g dB of the other's, and the other channel's "
                     "at least %g dB below it",
                  kBalanceLimitDb, crosstalkLimit);
    return TPR_PASS;
}

DWORD Test_LoopbackGain() {
    if (NoCable() || !AnalysisBound()) return Failed();
    const double tolerance = LimitSetting(kGainToleranceKey, kDefaultGainToleranceDb);
    HRESULT hr = S_OK;
    Loop loop;
    if (!OpenLoop(&loop, kToneBufferFrames, kGainSeconds, &hr, KAVRABCAPS_CTRLVOLUME) ||
        !WriteSignal(loop.buffer.p, Tone(kGainToneDb), &hr))
        return Failed();
    double first[kChannels] = {};
    bool failed = false;
    for (LONG volume : kGainVolumes) {
        const double setDb = volume / 100.0;
        std::vector<BYTE> data;
        if (!Succeeded(&hr, loop.buffer->SetVolume(volume), "IKavraBuffer::SetVolume") ||
            !PlayAndRecord(&loop, &data, &hr))
            return Failed();
        double levels[kChannels] = {};
        bool missing = false;
        if (!StepLevels(data, levels, &missing)) {
            if (missing) KeepWhole("gain: no tone", loop.format, data);
            return Failed();
        }
        if (volume == kGainVolumes[0]) std::copy(std::begin(levels), std::end(levels), std::begin(first));
        bool stepFailed = false;
        for (int c = 0; c < kChannels; ++c) {
            const double moved = levels[c] - first[c];
            const double setMoved = setDb - kGainVolumes[0] / 100.0;
            g_IShell->Log(1, "Buffer volume %+.2f dB, %s channel: the tone at %.2f dBFS, %+.2f dB from the first step",
                          setDb, kChannelNames[c], levels[c], moved);
            if (std::fabs(moved - setMoved) <= tolerance) continue;
            g_IShell->Log(1, "FAIL: at a buffer volume of %+.2f dB the tone on the %s channel moved %+.2f dB, %.2f dB "
                             "off the %+.2f dB set, beyond the limit of %g dB (%s)",
                          setDb, kChannelNames[c], moved, std::fabs(moved - setMoved), setMoved, tolerance,
                          kGainToleranceKey);
            stepFailed = true;
        }
        if (stepFailed) {
            char what[64];
            std::snprintf(what, sizeof what, "gain at %+.0f dB", setDb);
            KeepWhole(what, loop.format, data);
            failed = true;
        }
    }
    if (failed) return Failed();
    g_IShell->Log(1, "PASS: the tone followed the buffer volume from %+.0f to %+.0f dB within %g dB at every step",
                  kGainVolumes[0] / 100.0, kGainVolumes[std::size(kGainVolumes) - 1] / 100.0, tolerance);
    return TPR_PASS;
}

DWORD Test_LoopbackLatency() {
    if (NoCable() || !AnalysisBound()) return Failed();
    const double limitMs = LimitSetting(kLatencyLimitKey, kDefaultLatencyLimitMs);
    HRESULT hr = S_OK;
    Loop loop;
    const std::vector<float> code = Code();
    std::vector<double> pulse(kPulseBufferFrames, 0.0);
    std::vector<float> reference(code.size());
    for (std::size_t i = 0; i < code.size(); ++i) {
        pulse[i] = kPulseLevel * code[i];
        reference[i] = static_cast<float>(kPulseLevel) * code[i];
    }
    std::vector<BYTE> data;
    DWORD playedAt = 0;  // frames recorded when Play was called
    const auto play = [&](DWORD captured) {
        playedAt = captured / kFrameBytes;
        return Succeeded(&hr, loop.buffer->Play(0, 0, 0), "IKavraBuffer::Play");
    };
    if (!OpenLoop(&loop, kPulseBufferFrames, kLatencySeconds, &hr) || !WriteSignal(loop.buffer.p, pulse, &hr) ||
        !Record(&loop, kLatencyLeadMs, play, &data, &hr))
        return Failed();
    loop.buffer->Stop();

    bool failed = false;
    for (int c = 0; c < kChannels; ++c) {
        const std::vector<float> samples = ChannelOf(data, c);
        LUMET_LAG lag{};
        lag.dwSize = sizeof lag;
        const int rc = g_fxnFindLag(reference.data(), static_cast<uint32_t>(reference.size()), samples.data(),
                                    static_cast<uint32_t>(samples.size()), &lag);
        if (rc != LUMET_OK) {
            AnalysisRefused("the pulse search", rc);
            return Failed();
        }
        const double frames = lag.dLag - playedAt;
        const double ms = frames * 1000.0 / kRate;
        g_IShell->Log(1, "Round-trip latency, %s channel: %lld frames (%.2f ms), confidence %.3f", kChannelNames[c],
                      static_cast<long long>(lag.llLag) - playedAt, ms, lag.dConfidence);
        if (lag.dConfidence < kMinConfidence) {
            g_IShell->Log(1, "FAIL: the coded pulse did not come back through the loopback cable on the %s channel "
                             "(confidence %.3f, %.1f wanted)",
                          kChannelNames[c], lag.dConfidence, kMinConfidence);
            failed = true;
        } else if (ms > limitMs) {
            g_IShell->Log(1, "FAIL: the round-trip latency of %.2f ms on the %s channel is above the limit of %g ms (%s)",
                          ms, kChannelNames[c], limitMs, kLatencyLimitKey);
            failed = true;
        }
    }
    if (failed) {
        KeepWhole("round-trip latency", loop.format, data);
        return Failed();
    }
    g_IShell->Log(1, "PASS: the round-trip latency is within %g ms", limitMs);
    return TPR_PASS;
}

DWORD Test_LoopbackDistortion() {
    if (NoCable() || !AnalysisBound()) return Failed();
    const double thdNoiseLimit = LimitSetting(kThdNoiseLimitKey, kDefaultThdNoiseLimitDb);
    const double snrLimit = LimitSetting(kSnrLimitKey, kDefaultSnrLimitDb);
    HRESULT hr = S_OK;
    Loop loop;
    if (!OpenLoop(&loop, kToneBufferFrames, kDistortionSeconds, &hr)) return Failed();
    bool failed = false;
    for (double levelDb : kDistortionLevelsDb) {
        std::vector<BYTE> data;
        if (!WriteSignal(loop.buffer.p, Tone(levelDb), &hr) || !PlayAndRecord(&loop, &data, &hr)) return Failed();
        bool refused = false;
        const LevelVerdict verdict = JudgeDistortion(levelDb, data, thdNoiseLimit, snrLimit, &refused);
        if (refused) return Failed();
        if (verdict.failed) {
            char what[64];
            std::snprintf(what, sizeof what, "distortion and noise at %+.0f dBFS", levelDb);
            KeepWhole(what, loop.format, data);
            failed = true;
        }
        if (verdict.missing) break;  // a softer tone will not come back either
    }
    if (failed) return Failed();
    g_IShell->Log(1, "PASS: THD+N at most %.2f dB and SNR at least %.2f dB at %+.0f dBFS, and as much nearer a "
                     "softer tone as it is softer",
                  thdNoiseLimit, snrLimit, kLimitLevelDb);
    return TPR_PASS;
}

DWORD Test_LoopbackResponse() {
    if (NoCable() || !AnalysisBound()) return Failed();
    const double tolerance = LimitSetting(kResponseToleranceKey, kDefaultResponseToleranceDb);
    HRESULT hr = S_OK;
    Loop loop;
    double toneDb = 0;
    std::vector<BYTE> data;
    if (!OpenLoop(&loop, kToneBufferFrames, kResponseSeconds, &hr) ||
        !WriteSignal(loop.buffer.p, Multitone(&toneDb), &hr) || !PlayAndRecord(&loop, &data, &hr))
        return Failed();
    double amplitudes[kChannels][kResponseTones] = {};
    for (int c = 0; c < kChannels; ++c) {
        const std::vector<float> samples = ChannelOf(data, c);
        for (std::size_t k = 0; k < kResponseTones; ++k) amplitudes[c][k] = AmplitudeAt(samples, kResponseToneHz[k]);
    }
    if (!JudgeResponse(amplitudes, toneDb, tolerance)) {
        KeepWhole("frequency response", loop.format, data);
        return Failed();
    }
    g_IShell->Log(1, "PASS: every tone from %d Hz to %d Hz came back within %g dB of the %d Hz tone on both channels",
                  kResponseJudgedFromHz, kResponseJudgedToHz, tolerance, kResponseToneHz[kResponseReference]);
    return TPR_PASS;
}
