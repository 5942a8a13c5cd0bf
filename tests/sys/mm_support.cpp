/*
 * Shared helpers for the sound tests. They load the two sound libraries once, list playback and
 * capture devices, and wrap the mixer queries the mixer tests use: line by type, source by type,
 * control by type, and value read and write. ResetMixers walks every mixer's destinations, sources
 * and controls to restore full volume, no mute and the first multiplexer item. PlayTone loops a
 * stereo sine buffer, while Hear records one capture pass and measures the tone's amplitude per
 * channel in the loudest 10 ms window. Failures are reported through gtest EXPECT and ADD_FAILURE,
 * and the helpers then return whatever they had built.
 */
#include "mm_support.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "sys/clock.h"
#include "tests/common/testclock.h"

namespace mmt {
namespace {

// Before main, so both libraries' clocks read it at their first use. Faster
// would starve the card's mixer under the thread sanitizer on a busy machine
// (output is then lost as in an underrun) and the recordings would go silent.
const bool kFastClock = [] {
    ::setenv("SORREL_TIME_FACTOR", testenv::SuiteFactor("5"), 0);
    // Only the side effect matters. setenv ran with overwrite 0, so a factor already in the
    // environment wins over the suite's default.
    return true;
}();

// Resolves one entry point and casts it to the target's function-pointer type. Only the first
// missing name is kept in problem, so a later miss never replaces the first reason.
template <class Fn>
void Bind(const sys::Library& library, const char* name, Fn& target, std::string& problem) {
    target = reinterpret_cast<Fn>(library.Symbol(name));
    if (target == nullptr && problem.empty()) problem = std::string("missing entry point ") + name;
}

// Enumeration callback. Entries without a GUID are skipped, and each kept entry gets a waveId that
// Devices later replaces from the device description. Returning TRUE lets the enumeration go on.
BOOL Collect(const GUID* guid, const char* description, const char*, void* context) {
    if (guid != nullptr) {
        static_cast<std::vector<Listed>*>(context)->push_back({*guid, description, 0xFFFFFFFF});
    }
    return TRUE;
}

// Enumerates with the given function, then describes each device in two calls. The first call
// passes no buffer and learns the size in bytes; the second fills a block of that size.
std::vector<Listed> Devices(decltype(&tKavraEnumerateA) enumerate) {
    std::vector<Listed> list;
    const Libraries& libs = Libs();
    if (!libs.problem.empty()) {
        ADD_FAILURE() << libs.problem;
        return list;
    }
    EXPECT_EQ(enumerate(Collect, &list), KAVRA_OK);
    for (Listed& entry : list) {
        DWORD needed = 0;
        EXPECT_EQ(libs.describe(&entry.guid, nullptr, 0, &needed), KAVRA_OK);
        // Rounded up to whole 8-byte words so the description starts aligned. For example, needed
        // = 13 gives 2 words, which is 16 bytes.
        std::vector<std::uint64_t> block((needed + 7) / 8);
        auto* description = reinterpret_cast<KAVRADEVICEDESCRIPTIONA*>(block.data());
        EXPECT_EQ(libs.describe(&entry.guid, description, needed, nullptr), KAVRA_OK);
        entry.waveId = description->WaveDeviceId;
    }
    return list;
}

// 16-bit PCM, so a frame is channels × 2 bytes. Example: stereo at 48000 Hz gives nBlockAlign 4
// and 192000 bytes per second.
tWAVEFORMATEX Pcm(WORD channels, DWORD rate) {
    tWAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = 16;
    f.nBlockAlign = static_cast<WORD>(channels * 2);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    return f;
}

// Correlates the samples with a cosine and a sine at one frequency, a single DFT bin. For a pure
// sine of peak A over whole periods, hypot(re, im) is A·n/2, so the result is A.
double AmplitudeAt(const std::vector<float>& samples, double rate, double frequency) {
    // Whole periods only, so leakage stays out.
    const double period = rate / frequency;
    // Truncates to whole periods. At rate 48000 and frequency 1000 the period is 48 samples, so
    // 500 samples give n = 480. Fewer samples than one period give n = 0 and a result of 0.
    const auto n = static_cast<std::size_t>(std::floor(samples.size() / period) * period);
    double re = 0.0, im = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double phase = 2.0 * M_PI * frequency * static_cast<double>(i) / rate;
        re += samples[i] * std::cos(phase);
        im += samples[i] * std::sin(phase);
    }
    return n == 0 ? 0.0 : 2.0 * std::hypot(re, im) / static_cast<double>(n);
}

// The tone's amplitude in the loudest 10 ms window (ten whole periods). A card
// that cannot mix in time loses output as silence, never adds any, so the loudest
// window is the level the mixer lines set even on a starved machine.
double SteadiestAmplitude(const std::vector<float>& samples) {
    // 480 samples at 48000 Hz make 10 ms. Windows do not overlap, and a tail shorter than a window
    // is ignored, so fewer than 480 samples give 0.
    constexpr std::size_t kWindow = 480;
    double loudest = 0.0;
    for (std::size_t first = 0; first + kWindow <= samples.size(); first += kWindow) {
        const std::vector<float> window(samples.begin() + static_cast<std::ptrdiff_t>(first),
                                        samples.begin() + static_cast<std::ptrdiff_t>(first + kWindow));
        loudest = std::max(loudest, AmplitudeAt(window, 48000.0, kToneHz));
    }
    return loudest;
}

}  // namespace

// Loaded once per process through a function-local static. Both libraries are opened before any
// entry point is bound. The first failure stops the sequence and leaves its reason in problem,
// which callers check before they use any pointer.
const Libraries& Libs() {
    static const Libraries libs = [] {
        Libraries l;
        if (!l.tkavra.Open("tkavra")) {
            l.problem = l.tkavra.Error();
            return l;
        }
        if (!l.kavra.Open("kavra")) {
            l.problem = l.kavra.Error();
            return l;
        }
        Bind(l.tkavra, "tKavraCreate", l.create, l.problem);
        Bind(l.tkavra, "tKavraCaptureCreate", l.captureCreate, l.problem);
        Bind(l.tkavra, "tKavraEnumerateA", l.enumerate, l.problem);
        Bind(l.tkavra, "tKavraCaptureEnumerateA", l.captureEnumerate, l.problem);
        Bind(l.kavra, "KavraGetDeviceDescriptionA", l.describe, l.problem);
        return l;
    }();
    return libs;
}

// Playback and capture listing differ only in the enumeration entry point passed to Devices.
std::vector<Listed> PlaybackDevices() { return Devices(Libs().enumerate); }
std::vector<Listed> CaptureDevices() { return Devices(Libs().captureEnumerate); }

// A by-type query. The record is returned even when the call fails, after the EXPECT has reported
// it.
MIXERLINEA LineOfType(UINT mixer, DWORD componentType) {
    MIXERLINEA line{};
    line.cbStruct = sizeof line;
    line.dwComponentType = componentType;
    EXPECT_EQ(mixerGetLineInfoA(mixer, &line, MIXER_GETLINEINFOF_COMPONENTTYPE), MMSYSERR_NOERROR)
        << "component type " << std::hex << componentType;
    return line;
}

// Walks the destination's sources by index until one has the wanted type, so the first match wins.
// If none matches, a failure is added and a zeroed record is returned.
MIXERLINEA SourceOf(UINT mixer, DWORD destinationType, DWORD sourceType) {
    const MIXERLINEA destination = LineOfType(mixer, destinationType);
    for (DWORD s = 0; s < destination.cConnections; ++s) {
        MIXERLINEA line{};
        line.cbStruct = sizeof line;
        line.dwDestination = destination.dwDestination;
        line.dwSource = s;
        EXPECT_EQ(mixerGetLineInfoA(mixer, &line, MIXER_GETLINEINFOF_SOURCE), MMSYSERR_NOERROR);
        if (line.dwComponentType == sourceType) return line;
    }
    ADD_FAILURE() << "no source " << std::hex << sourceType << " on destination " << destinationType;
    return {};
}

// A one-control by-type query into a single record.
MIXERCONTROLA ControlOf(UINT mixer, DWORD lineId, DWORD controlType) {
    MIXERCONTROLA control{};
    MIXERLINECONTROLSA query{};
    query.cbStruct = sizeof query;
    query.dwLineID = lineId;
    query.dwControlType = controlType;
    query.cControls = 1;
    query.cbmxctrl = sizeof control;
    query.pamxctrl = &control;
    EXPECT_EQ(mixerGetLineControlsA(mixer, &query, MIXER_GETLINECONTROLSF_ONEBYTYPE), MMSYSERR_NOERROR)
        << "control type " << std::hex << controlType << " on line " << lineId;
    return control;
}

// Fills only the header. records must hold channels × max(items, 1) records of recordSize bytes,
// and Read and Write size their vectors that way.
MIXERCONTROLDETAILS Details(DWORD controlId, DWORD channels, DWORD items, DWORD recordSize, void* records) {
    MIXERCONTROLDETAILS details{};
    details.cbStruct = sizeof details;
    details.dwControlID = controlId;
    details.cChannels = channels;
    details.cMultipleItems = items;
    details.cbDetails = recordSize;
    details.paDetails = records;
    return details;
}

// Every slot is filled first, so any slot the call does not write keeps that value and fails a
// comparison. The size is channels × max(items, 1); for example, one channel of a two-item
// multiplexer gives 2 values. Each value is one MIXERCONTROLDETAILS_UNSIGNED record.
MMRESULT Read(UINT mixer, DWORD controlId, DWORD channels, std::vector<DWORD>& values, DWORD items) {
    values.assign(std::size_t{channels} * std::max<DWORD>(items, 1), 0xDEADBEEF);
    MIXERCONTROLDETAILS details =
        Details(controlId, channels, items, sizeof(MIXERCONTROLDETAILS_UNSIGNED), values.data());
    return mixerGetControlDetailsA(mixer, &details, MIXER_GETCONTROLDETAILSF_VALUE);
}

MMRESULT Write(UINT mixer, DWORD controlId, DWORD channels, const std::vector<DWORD>& values, DWORD items) {
    // A copy, because paDetails takes a non-const pointer while callers pass const vectors and
    // temporaries.
    std::vector<DWORD> copy = values;
    MIXERCONTROLDETAILS details = Details(controlId, channels, items, sizeof(MIXERCONTROLDETAILS_UNSIGNED), copy.data());
    return mixerSetControlDetails(mixer, &details, MIXER_SETCONTROLDETAILSF_VALUE);
}

// A failed ASSERT returns from the whole function, which leaves later lines and mixers as they
// were.
void ResetMixers() {
    for (UINT mixer = 0; mixer < mixerGetNumDevs(); ++mixer) {
        MIXERCAPSA caps{};
        ASSERT_EQ(mixerGetDevCapsA(mixer, &caps, sizeof caps), MMSYSERR_NOERROR);
        for (DWORD d = 0; d < caps.cDestinations; ++d) {
            MIXERLINEA destination{};
            destination.cbStruct = sizeof destination;
            destination.dwDestination = d;
            ASSERT_EQ(mixerGetLineInfoA(mixer, &destination, MIXER_GETLINEINFOF_DESTINATION), MMSYSERR_NOERROR);
            std::vector<MIXERLINEA> lines{destination};
            for (DWORD s = 0; s < destination.cConnections; ++s) {
                // Copied from the destination so dwDestination is already set; only the source
                // index changes.
                MIXERLINEA source = destination;
                source.dwSource = s;
                ASSERT_EQ(mixerGetLineInfoA(mixer, &source, MIXER_GETLINEINFOF_SOURCE), MMSYSERR_NOERROR);
                lines.push_back(source);
            }
            for (const MIXERLINEA& line : lines) {
                std::vector<MIXERCONTROLA> controls(line.cControls);
                MIXERLINECONTROLSA query{};
                query.cbStruct = sizeof query;
                query.dwLineID = line.dwLineID;
                query.cControls = line.cControls;
                query.cbmxctrl = sizeof(MIXERCONTROLA);
                query.pamxctrl = controls.data();
                ASSERT_EQ(mixerGetLineControlsA(mixer, &query, MIXER_GETLINECONTROLSF_ALL), MMSYSERR_NOERROR);
                for (const MIXERCONTROLA& control : controls) {
                    if (control.dwControlType == MIXERCONTROL_CONTROLTYPE_VOLUME) {
                        // One channel is enough, because a one-channel volume write sets every
                        // channel, as the mixer tests check.
                        EXPECT_EQ(Write(mixer, control.dwControlID, 1, {control.Bounds.dwMaximum}), MMSYSERR_NOERROR);
                    } else if (control.dwControlType == MIXERCONTROL_CONTROLTYPE_MUTE) {
                        EXPECT_EQ(Write(mixer, control.dwControlID, 1, {0}), MMSYSERR_NOERROR);
                    } else if (control.dwControlType == MIXERCONTROL_CONTROLTYPE_MUX) {
                        std::vector<DWORD> first(control.cMultipleItems, 0);
                        // Exactly one item is set, as the multiplexer requires.
                        first[0] = 1;  // the line input
                        EXPECT_EQ(Write(mixer, control.dwControlID, 1, first, control.cMultipleItems),
                                  MMSYSERR_NOERROR);
                    }
                }
            }
        }
    }
}

// Each object is handed to tone before its null check, so anything created is released with tone
// even when a later step fails and the function returns early.
Tone PlayTone(double peak) {
    Tone tone;
    const Libraries& libs = Libs();
    if (!libs.problem.empty()) {
        ADD_FAILURE() << libs.problem;
        return tone;
    }
    ItKavra* kavra = nullptr;
    EXPECT_EQ(libs.create(nullptr, &kavra, nullptr), KAVRA_OK);
    tone.kavra.reset(kavra);
    if (!kavra) return tone;
    EXPECT_EQ(kavra->SetCooperativeLevel(nullptr, KAVRASCL_NORMAL), KAVRA_OK);
    tWAVEFORMATEX format = Pcm(2, 48000);
    const DWORD frames = 48 * 100;  // 100 whole periods: the loop has no seam
    KAVRABUFFERDESC desc{};
    desc.dwSize = KAVRABUFFERDESC_SIZE;
    // 4800 frames × 4 bytes make 19200 bytes.
    desc.dwBufferBytes = frames * format.nBlockAlign;
    desc.lpwfxFormat = &format;
    ItKavraBuffer* buffer = nullptr;
    EXPECT_EQ(kavra->CreateSoundBuffer(&desc, &buffer, nullptr), KAVRA_OK);
    tone.buffer.reset(buffer);
    if (!buffer) return tone;
    void* audio = nullptr;
    DWORD bytes = 0;
    EXPECT_EQ(buffer->Lock(0, 0, &audio, &bytes, nullptr, nullptr, KAVRABLOCK_ENTIREBUFFER), KAVRA_OK);
    if (audio == nullptr) return tone;
    auto* samples = static_cast<std::int16_t*>(audio);
    for (DWORD i = 0; i < frames; ++i) {
        // Scaled to 16-bit full scale, so peak 1.0 gives ±32767. Both channels get the same
        // sample.
        const double s = std::sin(2.0 * M_PI * kToneHz * i / 48000.0) * peak * 32767.0;
        samples[2 * i] = samples[2 * i + 1] = static_cast<std::int16_t>(std::lround(s));
    }
    EXPECT_EQ(buffer->Unlock(audio, bytes, nullptr, 0), KAVRA_OK);
    // Looping replays the buffer, so the tone keeps sounding until the returned tone releases it.
    EXPECT_EQ(buffer->Play(0, 0, KAVRABPLAY_LOOPING), KAVRA_OK);
    return tone;
}

// Records a single pass of a 200 ms stereo capture buffer. The capture object and buffer are held
// in Ref for the rest of the function, and each early return keeps whatever heard holds so far.
Heard Hear() {
    Heard heard;
    const Libraries& libs = Libs();
    if (!libs.problem.empty()) {
        ADD_FAILURE() << libs.problem;
        return heard;
    }
    ItKavraCapture* capture = nullptr;
    EXPECT_EQ(libs.captureCreate(nullptr, &capture, nullptr), KAVRA_OK);
    Ref<ItKavraCapture> captureRef(capture);
    if (!capture) return heard;
    tWAVEFORMATEX format = Pcm(2, 48000);
    KAVRACBUFFERDESC desc{};
    desc.dwSize = KAVRACBUFFERDESC_SIZE;
    // 48000 / 5 = 9600 frames, which is 200 ms and 38400 bytes.
    desc.dwBufferBytes = 48000 / 5 * format.nBlockAlign;
    desc.lpwfxFormat = &format;
    ItKavraCaptureBuffer* buffer = nullptr;
    EXPECT_EQ(capture->CreateCaptureBuffer(&desc, &buffer, nullptr), KAVRA_OK);
    Ref<ItKavraCaptureBuffer> bufferRef(buffer);
    if (!buffer) return heard;
    EXPECT_EQ(buffer->Start(0), KAVRA_OK);
    // A single pass ends by itself; poll on the sound clock.
    DWORD status = KAVRACBSTATUS_CAPTURING;
    // At most 500 polls of 20 ms each on the sound clock, 10 s in all. The loop ends as soon as
    // the capturing bit clears.
    for (int i = 0; i < 500 && (status & KAVRACBSTATUS_CAPTURING); ++i) {
        sys::Clock::Sleep(20);
        EXPECT_EQ(buffer->GetStatus(&status), KAVRA_OK);
    }
    // Status 0 means stopped, with no other bit set.
    EXPECT_EQ(status, 0u) << "the capture pass did not end";
    void* audio = nullptr;
    DWORD bytes = 0;
    EXPECT_EQ(buffer->Lock(0, 0, &audio, &bytes, nullptr, nullptr, KAVRACBLOCK_ENTIREBUFFER), KAVRA_OK);
    if (audio == nullptr) return heard;
    const auto* samples = static_cast<const std::int16_t*>(audio);
    std::vector<float> channel[2];
    // bytes / 4 is the frame count for 16-bit stereo, and frame 2400 lies 50 ms into the pass.
    for (DWORD i = 2400; i < bytes / 4; ++i) {  // after the first 50 ms
        for (int c = 0; c < 2; ++c) {
            const float v = static_cast<float>(samples[2 * i + c]) / 32767.0f;
            channel[c].push_back(v);
            // The peak covers both channels and every kept frame, while left and right come only
            // from each channel's loudest window.
            heard.peak = std::max(heard.peak, std::fabs(double{v}));
        }
    }
    EXPECT_EQ(buffer->Unlock(audio, bytes, nullptr, 0), KAVRA_OK);
    heard.left = SteadiestAmplitude(channel[0]);
    heard.right = SteadiestAmplitude(channel[1]);
    return heard;
}

}  // namespace mmt
