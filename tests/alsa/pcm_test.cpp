// The PCM engine against the private sound server's `pulse` PCM: playback and
// capture run on a real server with a real clock; cursors, notifications and the
// sound that comes back through the null sink's monitor are judged here, with
// real time, because the device's own clock is what is under test (factor 1).
// Without a server the tests skip, unless SORREL_REQUIRE_ALSA is set.
#include <gtest/gtest.h>

#include <time.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kavra/alsa/backend.h"
#include "kavra/alsa/enumerate.h"
#include "kavra/alsa/mixer.h"
#include "kavra/alsa/pcmcard.h"
#include "kavra/core/debug.h"
#include "kavra/core/device.h"
#include "kavra/core/format.h"
#include "sys/clock.h"
#include "sys/event.h"
#include "sys/mmbase/adpcm.h"
#include "sys/mmbase/mixerdefs.h"
#include "tests/alsa/debuglines.h"
#include "tests/common/scopedenv.h"

namespace {

using namespace kavra::alsa;
using alsatest::DebugLines;
using testenv::ScopedEnv;
using Clock = std::chrono::steady_clock;

constexpr double kPi = 3.14159265358979323846;

template <class T>
struct Released {
    T* p = nullptr;
    Released() = default;
    Released(const Released&) = delete;
    Released& operator=(const Released&) = delete;
    ~Released() { Reset(); }
    void Reset() {
        if (p != nullptr) p->Release();
        p = nullptr;
    }
    T** operator&() { return &p; }
    T* operator->() const { return p; }
    T* get() const { return p; }
};

// The pulse control's speakers volume and mute, so each test hears a known level.
class Speakers {
public:
    explicit Speakers(AlsaMixer& mixer) : mixer_(mixer) {
        const kavra::MixerInfo& info = mixer.Info();
        for (const auto& line : info.lines) {
            if (line.componentType == MIXERLINE_COMPONENTTYPE_DST_SPEAKERS) lineId_ = line.lineId;
        }
        for (const auto& control : info.controls) {
            if (control.lineId != lineId_) continue;
            if (control.controlType == MIXERCONTROL_CONTROLTYPE_VOLUME) volume_ = control.controlId;
            if (control.controlType == MIXERCONTROL_CONTROLTYPE_MUTE) mute_ = control.controlId;
        }
    }
    bool Set(DWORD level) {
        return volume_ != 0 && mute_ != 0 && mixer_.Write(mute_, {0}) == MMSYSERR_NOERROR &&
               mixer_.Write(volume_, {level, level}) == MMSYSERR_NOERROR;
    }

private:
    AlsaMixer& mixer_;
    DWORD lineId_ = 0;
    DWORD volume_ = 0;
    DWORD mute_ = 0;
};

class AlsaPcm : public testing::Test {
protected:
    void SetUp() override {
        const MMRESULT opened = AlsaMixer::Open("pulse", "pulse", &mixer_);
        if (opened != MMSYSERR_NOERROR) {
            const std::string reason = "no sound server behind ALSA's pulse devices (code " +
                                       std::to_string(opened) + "); scripts/pulse-test-server.sh starts one";
            if (std::getenv("SORREL_REQUIRE_ALSA") != nullptr) FAIL() << reason;
            GTEST_SKIP() << reason;
        }
        ASSERT_EQ(sys::Clock::Factor(), 1.0) << "a real device is judged at factor 1 only";
        ASSERT_TRUE(Speakers(*mixer_).Set(65535));
    }
    void TearDown() override {
        mixer_.reset();
        EXPECT_EQ(KavraGetLiveObjectCount(), 0) << "an object was leaked";
    }

    static GUID Playback() { return DeviceGuid(KAVRADEVICE_DATAFLOW_RENDER, "pcm:pulse"); }
    static GUID Capture() { return DeviceGuid(KAVRADEVICE_DATAFLOW_CAPTURE, "pcm:pulse"); }

    // A device object on the pulse PCM, from the backend as listed by the setting.
    static HRESULT MakeDevice(IKavra** device) {
        ScopedEnv pcms(kPcmsVariable, "pulse");
        return CreateBackend()->CreateDevice(Playback(), device);
    }
    static HRESULT MakeCaptureDevice(IKavraCapture** capture) {
        ScopedEnv pcms(kPcmsVariable, "pulse");
        return CreateBackend()->CreateCaptureDevice(Capture(), capture);
    }

    // A looping buffer of `frames` 16-bit frames holding a sine of `hertz` at `amplitude`.
    static HRESULT ToneBuffer(IKavra* device, DWORD rate, WORD channels, DWORD frames, double hertz, double amplitude,
                              DWORD flags, IKavraBuffer** buffer) {
        tWAVEFORMATEX format = kavra::MakePcmFormat(channels, rate, 16);
        KAVRABUFFERDESC desc{};
        desc.dwSize = KAVRABUFFERDESC_SIZE;
        desc.dwFlags = flags | KAVRABCAPS_GETCURRENTPOSITION2;
        desc.dwBufferBytes = frames * format.nBlockAlign;
        desc.lpwfxFormat = &format;
        HRESULT hr = device->CreateSoundBuffer(&desc, buffer, nullptr);
        if (hr < 0) return hr;
        void* data = nullptr;
        DWORD bytes = 0;
        hr = (*buffer)->Lock(0, 0, &data, &bytes, nullptr, nullptr, KAVRABLOCK_ENTIREBUFFER);
        if (hr < 0) return hr;
        auto* samples = static_cast<std::int16_t*>(data);
        for (DWORD i = 0; i < frames; ++i) {
            const auto value = static_cast<std::int16_t>(std::lround(32767.0 * amplitude * std::sin(2 * kPi * hertz * i / rate)));
            for (WORD c = 0; c < channels; ++c) samples[i * channels + c] = value;
        }
        return (*buffer)->Unlock(data, bytes, nullptr, 0);
    }

    std::shared_ptr<AlsaMixer> mixer_;
};

// The play cursor as frames, and the real time it was read at (the middle of the call).
struct Reading {
    double frames;
    Clock::time_point at;
};

Reading ReadCursor(IKavraBuffer* buffer, DWORD blockAlign) {
    const auto before = Clock::now();
    DWORD play = 0;
    EXPECT_EQ(buffer->GetCurrentPosition(&play, nullptr), KAVRA_OK);
    const auto after = Clock::now();
    return {static_cast<double>(play / blockAlign), before + (after - before) / 2};
}

// Bounded: waits until the device has played a tenth of a second of the buffer
// (a sound server starts a stream after its own latency, longer when it is loaded).
bool Started(IKavraBuffer* buffer, DWORD blockAlign) {
    for (int waited = 0; waited < 4000; waited += 20) {
        DWORD play = 0;
        if (buffer->GetCurrentPosition(&play, nullptr) < 0) return false;
        if (play / blockAlign > 2205) return true;
        sys::Clock::Sleep(20);
    }
    return false;
}

// A 22050 Hz buffer: the engine resamples it to the device, and its cursor must
// still move at 22050 frames a second of the server's clock.
TEST_F(AlsaPcm, ALoopingBuffersCursorMovesAtItsFormatsRate) {
    Released<IKavra> device;
    ASSERT_EQ(MakeDevice(&device), KAVRA_OK);
    Released<IKavraBuffer> buffer;
    constexpr DWORD kRate = 22050;
    // An 8 s ring, so that 5 s of playing is less than a lap.
    ASSERT_EQ(ToneBuffer(device.get(), kRate, 1, 8 * kRate, 440, 0.1, 0, &buffer), KAVRA_OK);
    ASSERT_EQ(buffer->Play(0, 0, KAVRABPLAY_LOOPING), KAVRA_OK);
    ASSERT_TRUE(Started(buffer.get(), 2));
    const Reading first = ReadCursor(buffer.get(), 2);
    sys::Clock::Sleep(5000);
    const Reading second = ReadCursor(buffer.get(), 2);
    const double seconds = std::chrono::duration<double>(second.at - first.at).count();
    double moved = second.frames - first.frames;
    if (moved < 0) moved += 8 * kRate;
    EXPECT_NEAR(moved / seconds, kRate, kRate * 0.01) << moved << " frames in " << seconds << " s";
    DWORD status = 0;
    EXPECT_EQ(buffer->GetStatus(&status), KAVRA_OK);
    EXPECT_EQ(status, DWORD{KAVRABSTATUS_PLAYING | KAVRABSTATUS_LOOPING});
}

// Device objects of one device mix into its one stream, so a card with a single
// playback substream serves them all; the stream closes with the last of them.
TEST_F(AlsaPcm, DeviceObjectsOfOneDeviceShareItsStream) {
    DebugLines lines(3);
    {
        Released<IKavra> first;
        Released<IKavra> second;
        ASSERT_EQ(MakeDevice(&first), KAVRA_OK);
        ASSERT_EQ(MakeDevice(&second), KAVRA_OK);
        Released<IKavraBuffer> one;
        Released<IKavraBuffer> other;
        ASSERT_EQ(ToneBuffer(first.get(), 48000, 2, 48000, 440, 0.1, 0, &one), KAVRA_OK);
        ASSERT_EQ(ToneBuffer(second.get(), 48000, 2, 48000, 660, 0.1, 0, &other), KAVRA_OK);
        ASSERT_EQ(one->Play(0, 0, KAVRABPLAY_LOOPING), KAVRA_OK);
        ASSERT_EQ(other->Play(0, 0, KAVRABPLAY_LOOPING), KAVRA_OK);
        EXPECT_TRUE(Started(one.get(), 4));
        EXPECT_TRUE(Started(other.get(), 4));
        EXPECT_EQ(lines.Count("opened for playback"), 1) << lines.All();
    }
    Released<IKavra> later;
    ASSERT_EQ(MakeDevice(&later), KAVRA_OK);
    EXPECT_EQ(lines.Count("opened for playback"), 2) << lines.All();
}

// Four positions of a 0.4 s ring, two laps: each event comes in turn, when the
// cursor the device reports has just passed its offset, never before.
TEST_F(AlsaPcm, PositionNotificationsArriveInOrderAsTheDevicePassesThem) {
    Released<IKavra> device;
    ASSERT_EQ(MakeDevice(&device), KAVRA_OK);
    Released<IKavraBuffer> buffer;
    constexpr DWORD kFrames = 19200;
    ASSERT_EQ(ToneBuffer(device.get(), 48000, 2, kFrames, 440, 0.1, KAVRABCAPS_CTRLPOSITIONNOTIFY, &buffer), KAVRA_OK);
    std::vector<std::shared_ptr<sys::Event>> events;
    std::vector<KAVRABPOSITIONNOTIFY> positions;
    for (DWORD i = 0; i < 4; ++i) {
        events.push_back(sys::Event::Create(sys::Event::ResetMode::Manual));
        positions.push_back({(i * kFrames / 4 + 1200) * 4, events.back().get()});
    }
    Released<IKavraNotify> notify;
    ASSERT_EQ(buffer->QueryInterface(IID_IKavraNotify, reinterpret_cast<void**>(&notify)), KAVRA_OK);
    ASSERT_EQ(notify->SetNotificationPositions(4, positions.data()), KAVRA_OK);
    ASSERT_EQ(buffer->Play(0, 0, KAVRABPLAY_LOOPING), KAVRA_OK);
    for (int lap = 0; lap < 2; ++lap) {
        for (std::size_t i = 0; i < 4; ++i) {
            // The first waits for the stream to start as well.
            const std::uint32_t timeout = lap == 0 && i == 0 ? 4000 : 1000;
            ASSERT_EQ(events[i]->Wait(timeout), sys::WaitResult::Signaled) << "lap " << lap << ", position " << i;
            const Reading at = ReadCursor(buffer.get(), 4);
            const double offset = positions[i].dwOffset / 4.0;
            // Past the offset, and not yet at the next position (a quarter of the ring on):
            // the signal comes in its turn. Typically it is 10 to 40 ms past (piece, period
            // and wake-up); a loaded machine (a sanitizer build beside other suites) has
            // seen the server's position and the wake-up 55 to 85 ms late.
            const double past = std::fmod(at.frames - offset + kFrames, kFrames);
            EXPECT_LT(past, kFrames / 4.0) << "lap " << lap << ", position " << i << " cursor " << at.frames;
            events[i]->Reset();
            for (std::size_t later = i + 1; later < 4; ++later) {
                EXPECT_NE(events[later]->Wait(0), sys::WaitResult::Signaled) << "position " << later << " before " << i;
            }
        }
    }
    EXPECT_EQ(buffer->Stop(), KAVRA_OK);
}

// What the monitor recorded: the tone's frequency (scanned DFT around 1 kHz) and RMS level.
struct Heard {
    double hertz = 0;
    double rmsDb = -200;
};

Heard Analyse(const std::vector<float>& x, double rate) {
    Heard heard;
    double sum = 0;
    for (float v : x) sum += double{v} * v;
    heard.rmsDb = 10 * std::log10(sum / static_cast<double>(x.size()) + 1e-30);
    double best = -1;
    const std::size_t n = x.size();
    for (double f = 980; f <= 1020; f += 0.05) {
        double re = 0, im = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const double w = 0.5 - 0.5 * std::cos(2 * kPi * i / (n - 1));  // Hann
            const double phase = 2 * kPi * f * i / rate;
            re += w * x[i] * std::cos(phase);
            im -= w * x[i] * std::sin(phase);
        }
        const double power = re * re + im * im;
        if (power > best) {
            best = power;
            heard.hertz = f;
        }
    }
    return heard;
}

class AlsaLoopback : public AlsaPcm {
protected:
    // Plays a 1 kHz tone at `amplitude` into the pulse PCM and records the null
    // sink's monitor through the capture side in `format` (a whole record) with
    // `flags`; the last `take` bytes recorded (whole blocks).
    std::vector<std::uint8_t> PlayAndRecordBytes(double amplitude, const tWAVEFORMATEX* format, DWORD flags,
                                                 DWORD take) {
        // On a failure, what the library said (an ALSA error names itself there).
        DebugLines lines;
        struct Dump {
            DebugLines& lines;
            ~Dump() {
                if (testing::Test::HasFailure()) std::printf("%s", lines.All().c_str());
            }
        } dump{lines};
        Released<IKavra> device;
        EXPECT_EQ(MakeDevice(&device), KAVRA_OK);
        Released<IKavraCapture> capture;
        EXPECT_EQ(MakeCaptureDevice(&capture), KAVRA_OK);
        if (device.get() == nullptr || capture.get() == nullptr) return {};
        Released<IKavraBuffer> tone;
        EXPECT_EQ(ToneBuffer(device.get(), 48000, 2, 48000, 1000, amplitude, 0, &tone), KAVRA_OK);
        const DWORD block = format->nBlockAlign;
        const DWORD half = format->nAvgBytesPerSec / 2;
        KAVRACBUFFERDESC desc{};
        desc.dwSize = KAVRACBUFFERDESC_SIZE;
        desc.dwFlags = flags;
        desc.dwBufferBytes = (format->nAvgBytesPerSec + block - 1) / block * block;  // a second
        desc.lpwfxFormat = const_cast<tWAVEFORMATEX*>(format);
        Released<IKavraCaptureBuffer> recording;
        EXPECT_EQ(capture->CreateCaptureBuffer(&desc, &recording, nullptr), KAVRA_OK);
        if (tone.get() == nullptr || recording.get() == nullptr) return {};
        EXPECT_EQ(tone->Play(0, 0, KAVRABPLAY_LOOPING), KAVRA_OK);
        EXPECT_TRUE(Started(tone.get(), 4));
        sys::Clock::Sleep(200);  // what is heard reaches the monitor
        EXPECT_EQ(recording->Start(0), KAVRA_OK);
        // Bounded: half a second recorded (the monitor's stream starts after its own latency).
        DWORD captured = 0, read = 0;
        for (int waited = 0; waited < 4000 && read < half; waited += 20) {
            sys::Clock::Sleep(20);
            EXPECT_EQ(recording->GetCurrentPosition(&captured, &read), KAVRA_OK);
        }
        EXPECT_EQ(recording->Stop(), KAVRA_OK);
        EXPECT_EQ(tone->Stop(), KAVRA_OK);
        EXPECT_GE(read, take) << "the monitor gave too little in four seconds";
        if (read < take) return {};
        void* data = nullptr;
        DWORD bytes = 0;
        EXPECT_EQ(recording->Lock(read - take, take, &data, &bytes, nullptr, nullptr, 0), KAVRA_OK);
        std::vector<std::uint8_t> recorded;
        if (data != nullptr) {
            recorded.assign(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + bytes);
            EXPECT_EQ(recording->Unlock(data, bytes, nullptr, 0), KAVRA_OK);
        }
        return recorded;
    }

    // The same at 48 kHz, 16-bit stereo: the left channel of the last 0.25 s.
    std::vector<float> PlayAndRecord(double amplitude) {
        const tWAVEFORMATEX format = kavra::MakePcmFormat(2, 48000, 16);
        constexpr DWORD kTake = 12000;  // 0.25 s
        const std::vector<std::uint8_t> bytes = PlayAndRecordBytes(amplitude, &format, 0, kTake * 4);
        std::vector<float> left;
        for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
            std::int16_t sample = 0;
            std::memcpy(&sample, bytes.data() + i, sizeof sample);
            left.push_back(sample / 32768.0f);
        }
        return left;
    }
};

TEST_F(AlsaLoopback, AToneComesBackThroughTheMonitorAtItsFrequencyAndLevel) {
    constexpr double kAmplitude = 0.25;  // -15.05 dB RMS
    const std::vector<float> left = PlayAndRecord(kAmplitude);
    ASSERT_FALSE(left.empty());
    const Heard heard = Analyse(left, 48000);
    EXPECT_NEAR(heard.hertz, 1000.0, 1.0);
    EXPECT_NEAR(heard.rmsDb, 20 * std::log10(kAmplitude / std::sqrt(2.0)), 1.0);
}

// A wave-mapped ADPCM capture buffer records what the monitor hears, encoded:
// decoded, the tone is there at its frequency and level.
TEST_F(AlsaLoopback, AWaveMappedAdpcmBufferRecordsTheToneEncoded) {
    constexpr double kAmplitude = 0.25;
    constexpr std::uint32_t kRate = 22050;
    const std::uint16_t block = sys::mm::AdpcmBlockAlignFor(kRate, 2);
    std::vector<std::uint8_t> record(sys::mm::kAdpcmFormatBytes);
    ASSERT_GT(sys::mm::WriteAdpcmFormat(kRate, 2, block, record.data(), record.size()), 0u);
    const auto* format = reinterpret_cast<const tWAVEFORMATEX*>(record.data());
    ASSERT_EQ(format->wFormatTag, 2);
    const DWORD blocks = (format->nAvgBytesPerSec / 4 + block - 1) / block;  // a quarter second or a little more
    const std::vector<std::uint8_t> bytes = PlayAndRecordBytes(kAmplitude, format, KAVRACBCAPS_WAVEMAPPED, blocks * block);
    ASSERT_EQ(bytes.size(), std::size_t{blocks} * block);
    const std::size_t frames = std::size_t{blocks} * sys::mm::AdpcmSamplesPerBlock(2, block);
    std::vector<std::int16_t> pcm(2 * frames);
    ASSERT_EQ(sys::mm::AdpcmDecode(bytes.data(), bytes.size(), 2, block, pcm.data(), frames), frames);
    std::vector<float> left;
    for (std::size_t i = 0; i < frames; ++i) left.push_back(pcm[2 * i] / 32768.0f);
    const Heard heard = Analyse(left, kRate);
    EXPECT_NEAR(heard.hertz, 1000.0, 1.0);
    EXPECT_NEAR(heard.rmsDb, 20 * std::log10(kAmplitude / std::sqrt(2.0)), 1.0);
}

// The server's volume is cubic in its control's raw value, and the mixer scales
// that raw range linearly to 0..65535: half the level is a cube of a half.
TEST_F(AlsaLoopback, TheSpeakersVolumeChangesTheRecordedLevelByTheAmountSet) {
    constexpr double kAmplitude = 0.25;
    const Heard full = Analyse(PlayAndRecord(kAmplitude), 48000);
    ASSERT_TRUE(Speakers(*mixer_).Set(32768));
    const Heard half = Analyse(PlayAndRecord(kAmplitude), 48000);
    ASSERT_TRUE(Speakers(*mixer_).Set(65535));
    EXPECT_NEAR(half.rmsDb - full.rmsDb, 60 * std::log10(32768.0 / 65535.0), 1.0);
}

// ---- The device flags the settings give ----

struct FlagRow {
    const char* name;
    const char* drivers;    // SORREL_ALSA_DRIVERS; null: not set
    const char* certified;  // SORREL_ALSA_CERTIFIED; null: not set
    bool emulated;
    bool certifiedFlag;
};

void PrintTo(const FlagRow& row, std::ostream* out) { *out << row.name; }

class AlsaDeviceFlagsOnServer : public AlsaPcm, public testing::WithParamInterface<FlagRow> {};

TEST_P(AlsaDeviceFlagsOnServer, ReachThePlaybackAndCaptureCaps) {
    const FlagRow& row = GetParam();
    ScopedEnv drivers(kDriversVariable, row.drivers);
    ScopedEnv certified(kCertifiedVariable, row.certified);
    Released<IKavra> device;
    ASSERT_EQ(MakeDevice(&device), KAVRA_OK);
    KAVRACAPS caps{};
    caps.dwSize = sizeof caps;
    ASSERT_EQ(device->GetCaps(&caps), KAVRA_OK);
    EXPECT_EQ((caps.dwFlags & KAVRACAPS_EMULDRIVER) != 0, row.emulated);
    EXPECT_EQ((caps.dwFlags & KAVRACAPS_CERTIFIED) != 0, row.certifiedFlag);
    Released<IKavraCapture> capture;
    ASSERT_EQ(MakeCaptureDevice(&capture), KAVRA_OK);
    KAVRACCAPS captureCaps{};
    captureCaps.dwSize = sizeof captureCaps;
    ASSERT_EQ(capture->GetCaps(&captureCaps), KAVRA_OK);
    EXPECT_EQ((captureCaps.dwFlags & KAVRACCAPS_EMULDRIVER) != 0, row.emulated);
    EXPECT_EQ((captureCaps.dwFlags & KAVRACCAPS_CERTIFIED) != 0, row.certifiedFlag);
}

INSTANTIATE_TEST_SUITE_P(Table, AlsaDeviceFlagsOnServer,
                         testing::Values(FlagRow{"Unset", nullptr, nullptr, true, false},
                                         FlagRow{"OtherNames", "default", "PCH", true, false},
                                         FlagRow{"JudgedAsCertifiedDriver", "pulse", "pulse", false, true}),
                         [](const testing::TestParamInfo<FlagRow>& info) { return info.param.name; });

// ALSA's null PCM takes data as fast as it is given: the writer is paced by the
// clock (never more than 5 % and two buffers ahead of it), so it does not spin,
// and the cursor reports what the PCM took.
TEST(AlsaPacing, APcmThatTakesDataAtOnceIsFedAtTheClocksPace) {
    ASSERT_EQ(sys::Clock::Factor(), 1.0);
    PcmCardOptions options;
    options.pcm = "null";
    std::shared_ptr<PcmCard> card;
    ASSERT_EQ(PcmCard::Create(options, &card), KAVRA_OK);
    Released<IKavra> device;
    ASSERT_EQ(kavra::Device::Create(card, &device), KAVRA_OK);
    tWAVEFORMATEX format = kavra::MakePcmFormat(2, 48000, 16);
    KAVRABUFFERDESC desc{};
    desc.dwSize = KAVRABUFFERDESC_SIZE;
    desc.dwBufferBytes = 4 * 48000 * 4;
    desc.lpwfxFormat = &format;
    Released<IKavraBuffer> buffer;
    ASSERT_EQ(device->CreateSoundBuffer(&desc, &buffer, nullptr), KAVRA_OK);
    timespec cpu0{}, cpu1{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu0);
    ASSERT_EQ(buffer->Play(0, 0, KAVRABPLAY_LOOPING), KAVRA_OK);
    const Reading first = ReadCursor(buffer.get(), 4);
    sys::Clock::Sleep(1000);
    const Reading second = ReadCursor(buffer.get(), 4);
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu1);
    const double seconds = std::chrono::duration<double>(second.at - first.at).count();
    const double frames = second.frames - first.frames;
    const double slack = 2.0 * static_cast<double>(card->Setup().buffer) + 48000 * 0.05 * seconds;
    EXPECT_LE(frames, 48000 * seconds + slack) << "the writer ran ahead of the clock";
    EXPECT_GE(frames, 48000 * seconds * 0.9);
    const double cpu = static_cast<double>(cpu1.tv_sec - cpu0.tv_sec) + (cpu1.tv_nsec - cpu0.tv_nsec) / 1e9;
    EXPECT_LT(cpu, 0.25 * seconds) << "the writer spun";
}

// ---- What the driver's faults become ----

// The private server's folder, from the socket the fixture points clients at.
std::string ServerDir() {
    const char* server = std::getenv("PULSE_SERVER");
    std::string text = server != nullptr ? server : "";
    const std::string prefix = "unix:", suffix = "/runtime/native";
    if (text.rfind(prefix, 0) != 0 || text.size() <= prefix.size() + suffix.size()) return {};
    return text.substr(prefix.size(), text.size() - prefix.size() - suffix.size());
}

bool Server(const char* action) {
    const std::string dir = ServerDir();
    if (dir.empty()) return false;
    const std::string command = std::string(SORREL_SOURCE_DIR "/scripts/pulse-test-server.sh ") + action + " '" + dir + "' >/dev/null";
    return std::system(command.c_str()) == 0;
}

// A device object on its own card, so the test can starve its writer.
struct OwnCard {
    std::shared_ptr<PcmCard> card;
    Released<IKavra> device;
    Released<IKavraBuffer> buffer;

    // `xrun`: a pulse PCM of its own that reports underruns (the system's does not).
    HRESULT Open(const PcmRequest& request, bool xrun = false) {
        PcmCardOptions options;
        options.pcm = xrun ? "sorrel_pulse_xrun" : "pulse";
        if (xrun) options.config = "pcm.sorrel_pulse_xrun { type pulse handle_underrun true }";
        options.emulated = true;
        options.request = request;
        HRESULT hr = PcmCard::Create(options, &card);
        if (hr < 0) return hr;
        hr = kavra::Device::Create(card, &device);
        if (hr < 0) return hr;
        tWAVEFORMATEX format = kavra::MakePcmFormat(2, 48000, 16);
        KAVRABUFFERDESC desc{};
        desc.dwSize = KAVRABUFFERDESC_SIZE;
        desc.dwBufferBytes = 48000 * 4;
        desc.lpwfxFormat = &format;
        hr = device->CreateSoundBuffer(&desc, &buffer, nullptr);
        if (hr < 0) return hr;
        return buffer->Play(0, 0, KAVRABPLAY_LOOPING);
    }
    DWORD Status() {
        DWORD status = 0;
        EXPECT_EQ(buffer->GetStatus(&status), KAVRA_OK);
        return status;
    }
};

// Bounded: polls until the buffer's status has `bits`, up to `ms` clock milliseconds.
bool StatusComes(OwnCard& own, DWORD bits, std::uint32_t ms) {
    for (std::uint32_t waited = 0; waited < ms; waited += 20) {
        if ((own.Status() & bits) == bits) return true;
        sys::Clock::Sleep(20);
    }
    return (own.Status() & bits) == bits;
}

struct DriverFault {
    const char* name;
    // Provokes the fault and answers the code of the interface's call that shows it.
    HRESULT (*provoke)(OwnCard& own);
    HRESULT code;
    const char* line;  // part of the debug line naming ALSA's error
    const char* also;  // another line it must be followed by, or null
};

void PrintTo(const DriverFault& fault, std::ostream* out) { *out << fault.name; }

const DriverFault kDriverFaults[] = {
    {"FormatRefused",
     [](OwnCard& own) {
         PcmRequest request;
         request.rate = 768000;  // beyond what the server takes
         return own.Open(request);
     },
     KAVRAERR_BADFORMAT, "alsa: snd_pcm_hw_params_set_rate(pulse): Invalid argument (-22)", nullptr},
    {"NoSuchDevice",
     [](OwnCard& own) {
         PcmCardOptions options;
         options.pcm = "hw:CARD=SorrelAbsent,DEV=0";
         return PcmCard::Create(options, &own.card);
     },
     KAVRAERR_NODRIVER, "alsa: snd_pcm_open(hw:CARD=SorrelAbsent,DEV=0): ", nullptr},
    // The writer starves for longer than the device's buffer: an underrun, which is
    // mended; the buffer plays on and a later Play succeeds.
    {"Underrun",
     [](OwnCard& own) {
         HRESULT hr = own.Open(PcmRequest{}, true);
         if (hr < 0) return hr;
         if (!Started(own.buffer.get(), 4)) return KAVRAERR_GENERIC;
         own.card->HoldOutput(true);
         sys::Clock::Sleep(1000);  // the server plays what it has (about 0.2 s) and runs dry
         own.card->HoldOutput(false);
         // Mended: the device plays on, its cursor moving a quarter second again
         // (bounded: the server restarts a stream after its own latency).
         const Reading before = ReadCursor(own.buffer.get(), 4);
         double moved = 0;
         for (int waited = 0; waited < 3000 && moved < 12000; waited += 20) {
             sys::Clock::Sleep(20);
             moved = std::fmod(ReadCursor(own.buffer.get(), 4).frames - before.frames + 48000, 48000);
         }
         if (moved < 12000 || own.Status() != (KAVRABSTATUS_PLAYING | KAVRABSTATUS_LOOPING)) return KAVRAERR_GENERIC;
         return own.buffer->Play(0, 0, KAVRABPLAY_LOOPING);
     },
     KAVRA_OK, "(sorrel_pulse_xrun): Broken pipe (-32)", "alsa: sorrel_pulse_xrun: stream recovered"},
    // The server goes away under a playing buffer: the buffer reports itself lost,
    // Play answers so, and nothing hangs.
    {"ServerGone",
     [](OwnCard& own) {
         HRESULT hr = own.Open(PcmRequest{});
         if (hr < 0) return hr;
         sys::Clock::Sleep(200);
         if (!Server("stop")) return KAVRAERR_GENERIC;
         const bool lost = StatusComes(own, KAVRABSTATUS_BUFFERLOST, 3000);
         hr = own.buffer->Play(0, 0, KAVRABPLAY_LOOPING);
         own.buffer.Reset();
         own.device.Reset();
         own.card.reset();
         const bool back = Server("start");
         return lost && back ? hr : KAVRAERR_GENERIC;
     },
     KAVRAERR_BUFFERLOST, "(pulse): ", "alsa: pulse: the device is gone; its buffers are lost"},
};

class AlsaDriverFaults : public AlsaPcm, public testing::WithParamInterface<DriverFault> {};

TEST_P(AlsaDriverFaults, GiveTheInterfacesCodeAndALineNamingTheAlsaError) {
    const DriverFault& fault = GetParam();
    DebugLines lines;
    {
        OwnCard own;
        EXPECT_EQ(fault.provoke(own), fault.code);
    }
    const std::string all = lines.All();
    const std::size_t at = all.find(fault.line);
    EXPECT_NE(at, std::string::npos) << "no line with \"" << fault.line << "\" in:\n" << all;
    if (fault.also != nullptr && at != std::string::npos) {
        EXPECT_NE(all.find(fault.also, at), std::string::npos) << "no \"" << fault.also << "\" after it in:\n" << all;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, AlsaDriverFaults, testing::ValuesIn(kDriverFaults),
                         [](const testing::TestParamInfo<DriverFault>& info) { return info.param.name; });

}  // namespace

namespace {

// With the debug output off, a device that cannot be opened is still said, once.
TEST_F(AlsaPcm, ADeviceThatCannotBeOpenedIsSaidOnceWithDebugOutputOff) {
    DebugLines lines(0);
    for (int attempt = 0; attempt < 3; ++attempt) {
        PcmCardOptions options;
        options.pcm = "hw:CARD=SorrelNeverThere,DEV=0";
        std::shared_ptr<PcmCard> card;
        EXPECT_EQ(PcmCard::Create(options, &card), KAVRAERR_NODRIVER);
    }
    EXPECT_EQ(lines.Count("alsa: hw:CARD=SorrelNeverThere,DEV=0 (playback) cannot be opened: "), 1) << lines.All();
    EXPECT_FALSE(lines.Has("snd_pcm_open(")) << "a debug line at level 0:\n" << lines.All();
}

// After the sound server went away, the next device object says why it cannot be had.
TEST_F(AlsaPcm, ADeviceWhoseServerIsGoneSaysSo) {
    ASSERT_TRUE(Server("stop"));
    HRESULT hr = KAVRA_OK;
    std::string said;
    {
        DebugLines lines(0);
        OwnCard own;
        hr = own.Open(PcmRequest{});
        said = lines.All();
    }
    ASSERT_TRUE(Server("start"));
    EXPECT_EQ(hr, KAVRAERR_NODRIVER);
    EXPECT_NE(said.find("alsa: pulse (playback) cannot be opened: Connection refused (the sound server behind it is "
                        "not running)"),
              std::string::npos)
        << said;
}

}  // namespace
