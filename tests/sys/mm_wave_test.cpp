// Wave-device lists of the multimedia layer against the sound library's own
// enumeration, the mixer each wave device maps to, and the library instance the
// layer talks to.
#include <dlfcn.h>

#include <cstring>
#include <string>
#include <vector>

#include "mm_support.h"
#include "sys/mm/driverlink.h"

namespace {

using mmt::Reference;

// Trims a description to the longest name a MAXPNAMELEN field can hold, which is MAXPNAMELEN - 1
// characters plus the terminator. A shorter description comes back whole, because substr stops at
// the end of the string.
std::string Cut(const std::string& description) { return description.substr(0, MAXPNAMELEN - 1); }

// One device setup and the numbering the layer must show for it. outMixers and inMixers are
// indexed by wave id, so their sizes are also the expected device counts. mixers is the expected
// number of mixers.
struct Machine {
    const char* name;
    const char* devices;
    std::vector<UINT> outMixers;  // mixer of wave-out 0, 1, ...
    std::vector<UINT> inMixers;
    UINT mixers;
};

// Prints the device string instead of the fields, so a failing instance names its setup. The null
// string prints as "default".
void PrintTo(const Machine& m, std::ostream* os) { *os << (m.devices != nullptr ? m.devices : "default"); }

class WaveLists : public testing::TestWithParam<Machine> {};

TEST_P(WaveLists, NumberAndNameTheLibrarysDevicesAndMapThemToTheirCardsMixer) {
    const Machine& m = GetParam();
    Reference reference(m.devices, nullptr);

    const std::vector<mmt::Listed> playback = mmt::PlaybackDevices();
    ASSERT_EQ(waveOutGetNumDevs(), playback.size());
    ASSERT_EQ(playback.size(), m.outMixers.size());
    for (const mmt::Listed& device : playback) {
        // The library's private description supplies each device's wave id. The ids must be dense
        // (0 to n-1), because outMixers and inMixers are indexed by them.
        ASSERT_LT(device.waveId, playback.size());
        WAVEOUTCAPSA caps;
        // The 0x5A fill replaces zeroed or leftover stack bytes. A name field the layer leaves
        // unset or unterminated then shows as a mismatch instead of matching by chance.
        std::memset(&caps, 0x5A, sizeof caps);
        ASSERT_EQ(waveOutGetDevCapsA(device.waveId, &caps, sizeof caps), MMSYSERR_NOERROR);
        // The layer's product name must be the library description cut to the field, as Cut does.
        EXPECT_EQ(std::string(caps.szPname), Cut(device.description)) << "wave-out " << device.waveId;
        UINT mixer = 0;
        // With MIXER_OBJECTF_WAVEOUT the first argument is read as a wave-out device number, and
        // the result is the mixer that serves it.
        ASSERT_EQ(mixerGetID(device.waveId, &mixer, MIXER_OBJECTF_WAVEOUT), MMSYSERR_NOERROR);
        EXPECT_EQ(mixer, m.outMixers[device.waveId]) << "wave-out " << device.waveId;
        // The mixer's speakers destination serves this very device.
        const MIXERLINEA speakers = mmt::LineOfType(mixer, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS);
        EXPECT_EQ(speakers.Target.dwType, MIXERLINE_TARGETTYPE_WAVEOUT);
        EXPECT_EQ(speakers.Target.dwDeviceID, device.waveId);
        EXPECT_STREQ(speakers.Target.szPname, caps.szPname);
    }

    const std::vector<mmt::Listed> capture = mmt::CaptureDevices();
    ASSERT_EQ(waveInGetNumDevs(), capture.size());
    ASSERT_EQ(capture.size(), m.inMixers.size());
    for (const mmt::Listed& device : capture) {
        ASSERT_LT(device.waveId, capture.size());
        WAVEINCAPSA caps;
        std::memset(&caps, 0x5A, sizeof caps);
        ASSERT_EQ(waveInGetDevCapsA(device.waveId, &caps, sizeof caps), MMSYSERR_NOERROR);
        EXPECT_EQ(std::string(caps.szPname), Cut(device.description)) << "wave-in " << device.waveId;
        UINT mixer = 0;
        ASSERT_EQ(mixerGetID(device.waveId, &mixer, MIXER_OBJECTF_WAVEIN), MMSYSERR_NOERROR);
        EXPECT_EQ(mixer, m.inMixers[device.waveId]) << "wave-in " << device.waveId;
        // On the capture side, the wave-in destination must target this device. Only the type and
        // id are compared, not the name.
        const MIXERLINEA waveIn = mmt::LineOfType(mixer, MIXERLINE_COMPONENTTYPE_DST_WAVEIN);
        EXPECT_EQ(waveIn.Target.dwType, MIXERLINE_TARGETTYPE_WAVEIN);
        EXPECT_EQ(waveIn.Target.dwDeviceID, device.waveId);
    }

    EXPECT_EQ(mixerGetNumDevs(), m.mixers);
    // Every mixer number must map to itself, whether it is passed as a mixer id or as a handle
    // value. same starts at 99, so a call that never writes it fails the check.
    for (UINT mixer = 0; mixer < m.mixers; ++mixer) {
        UINT same = 99;
        EXPECT_EQ(mixerGetID(mixer, &same, MIXER_OBJECTF_MIXER), MMSYSERR_NOERROR);
        EXPECT_EQ(same, mixer);
        EXPECT_EQ(mixerGetID(mixer, &same, MIXER_OBJECTF_HMIXER), MMSYSERR_NOERROR);
        EXPECT_EQ(same, mixer);
    }
}

// In "gap", wave-out ids 0 and 1 belong to the first and third cards, so they map to mixers 0 and
// 2. Wave-in 0 to 2 map to mixers 0 to 2. Mixer numbers follow the cards, not the wave ids. The
// last argument names each instance after Machine::name.
INSTANTIATE_TEST_SUITE_P(
    Reference, WaveLists,
    testing::Values(Machine{"one_card", nullptr, {0}, {0}, 1}, Machine{"two_cards", "cards=2", {0, 1}, {0, 1}, 2},
                    Machine{"no_playback", "playback=0", {}, {0}, 1}, Machine{"no_capture", "capture=0", {0}, {}, 1},
                    // The second card's playback side is missing: wave-out 1 is the third card's.
                    Machine{"gap", "cards=3;card2.playback=0", {0, 2}, {0, 1, 2}, 3},
                    Machine{"no_cards", "cards=0", {}, {}, 0}),
    [](const testing::TestParamInfo<Machine>& info) { return std::string(info.param.name); });

TEST(WaveCaps, DescribeWhatTheReferenceCardTakes) {
    Reference reference(nullptr, nullptr);
    WAVEOUTCAPSA out{};
    ASSERT_EQ(waveOutGetDevCapsA(0, &out, sizeof out), MMSYSERR_NOERROR);
    WAVEINCAPSA in{};
    ASSERT_EQ(waveInGetDevCapsA(0, &in, sizeof in), MMSYSERR_NOERROR);
    // Both format masks must include every sampled bit, from 11 kHz mono 8-bit up to 96 kHz stereo
    // 16-bit.
    for (DWORD formats : {out.dwFormats, in.dwFormats}) {
        for (DWORD format : {WAVE_FORMAT_1M08, WAVE_FORMAT_2S16, WAVE_FORMAT_4S16, WAVE_FORMAT_48M16, WAVE_FORMAT_96S16}) {
            EXPECT_TRUE(formats & format) << std::hex << format;
        }
    }
    EXPECT_EQ(out.wChannels, 2);
    EXPECT_EQ(in.wChannels, 2);
    EXPECT_EQ(out.wMid, in.wMid);
    // Playback and capture share a manufacturer id but must carry different product ids, which
    // tells them apart.
    EXPECT_NE(out.wPid, in.wPid);
    EXPECT_NE(out.vDriverVersion, 0u);
    // Masking and then comparing requires both volume bits, so a card that reports only plain
    // volume fails.
    EXPECT_EQ(out.dwSupport & (WAVECAPS_VOLUME | WAVECAPS_LRVOLUME), WAVECAPS_VOLUME | WAVECAPS_LRVOLUME);
    // The capture side's description is longer than a product name: cut, terminated.
    EXPECT_EQ(std::strlen(in.szPname), MAXPNAMELEN - 1);
}

TEST(WaveCaps, ASmallerRecordGetsOnlyItsLeadingBytes) {
    Reference reference(nullptr, nullptr);
    WAVEOUTCAPSA whole{};
    ASSERT_EQ(waveOutGetDevCapsA(0, &whole, sizeof whole), MMSYSERR_NOERROR);
    WAVEOUTCAPSA part;
    std::memset(&part, 0x5A, sizeof part);
    // 12 bytes cover wMid, wPid and vDriverVersion (2 + 2 + 4) plus the first 4 name bytes. The
    // name is cut unterminated, and no byte past it may be written.
    ASSERT_EQ(waveOutGetDevCapsA(0, &part, 12), MMSYSERR_NOERROR);
    EXPECT_EQ(std::memcmp(&part, &whole, 12), 0);
    const auto* rest = reinterpret_cast<const unsigned char*>(&part) + 12;
    for (std::size_t i = 0; i < sizeof part - 12; ++i) ASSERT_EQ(rest[i], 0x5A) << "byte " << 12 + i;
}

TEST(WaveCaps, BadIdsAndMissingRecordsAreRefused) {
    Reference reference("capture=0", nullptr);
    WAVEOUTCAPSA out{};
    WAVEINCAPSA in{};
    struct Case {
        const char* what;
        MMRESULT got;
        MMRESULT want;
    };
    // Each call runs as the array is built, in order, and each case stores its own result. Id
    // 0xFFFFFFFF is refused like any other id past the list.
    const Case cases[] = {
        {"wave-out past the list", waveOutGetDevCapsA(waveOutGetNumDevs(), &out, sizeof out), MMSYSERR_BADDEVICEID},
        {"wave-out -1", waveOutGetDevCapsA(0xFFFFFFFF, &out, sizeof out), MMSYSERR_BADDEVICEID},
        {"wave-out null", waveOutGetDevCapsA(0, nullptr, sizeof out), MMSYSERR_INVALPARAM},
        {"wave-in on a card without capture", waveInGetDevCapsA(0, &in, sizeof in), MMSYSERR_BADDEVICEID},
        {"wave-in null", waveInGetDevCapsA(0, nullptr, sizeof in), MMSYSERR_INVALPARAM},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(MixerId, BadObjectsAndFlagsAreRefusedAndLeaveNoMixer) {
    Reference reference("cards=2", nullptr);
    struct Case {
        const char* what;
        HMIXEROBJ object;
        DWORD flags;
        MMRESULT want;
    };
    const Case cases[] = {
        {"mixer past the list", 2, MIXER_OBJECTF_MIXER, MMSYSERR_BADDEVICEID},
        {"wave-out past the list", 2, MIXER_OBJECTF_WAVEOUT, MMSYSERR_BADDEVICEID},
        {"wave-in beyond 32 bits", HMIXEROBJ{1} << 40, MIXER_OBJECTF_WAVEIN, MMSYSERR_BADDEVICEID},
        {"a MIDI device", 0, MIXER_OBJECTF_MIDIOUT, MMSYSERR_BADDEVICEID},
        {"an auxiliary device", 0, MIXER_OBJECTF_AUX, MMSYSERR_BADDEVICEID},
        {"a wave-out handle", 0, MIXER_OBJECTF_HWAVEOUT, MMSYSERR_INVALHANDLE},
        {"an unknown object type", 0, 0x60000000, MMSYSERR_INVALFLAG},
        {"query bits", 0, MIXER_OBJECTF_WAVEOUT | 0x1, MMSYSERR_INVALFLAG},
    };
    // Every failure must also set the output to -1. The output starts at 7, so a failure that
    // leaves it untouched is caught. The wave-in number 1 << 40 must be refused, not cut to 32
    // bits, where it would become the valid device 0.
    for (const Case& c : cases) {
        UINT mixer = 7;
        EXPECT_EQ(mixerGetID(c.object, &mixer, c.flags), c.want) << c.what;
        EXPECT_EQ(mixer, static_cast<UINT>(-1)) << c.what;
    }
    // A null output has nowhere to receive -1, so it is checked apart from the cases, for the
    // parameter error alone.
    EXPECT_EQ(mixerGetID(0, nullptr, MIXER_OBJECTF_WAVEOUT), MMSYSERR_INVALPARAM);
}

// The multimedia layer must talk to the library instance whose cards the wrapper
// drives: the same file loaded twice is one instance.
TEST(DriverLink, IsTheLibraryInstanceTheWrapperUses) {
    const mmt::Libraries& libs = mmt::Libs();
    // Stops if either library or any function failed to bind. problem says which.
    ASSERT_TRUE(libs.problem.empty()) << libs.problem;
    EXPECT_GT(waveOutGetNumDevs(), 0u);  // binds the layer
    const sys::mm::DriverLink& link = sys::mm::Driver();
    ASSERT_NE(link.table, nullptr) << link.problem;
    // The layer loads the library from the program's own directory, beside the program.
    EXPECT_EQ(link.path, sys::ProgramDirectory() + "/libkavra.so");
    // Make the wrapper load the library its own way.
    auto tone = mmt::PlayTone(0.1);
    ASSERT_TRUE(tone.buffer);
    // RTLD_NOLOAD returns a handle only if the file is already loaded, and it loads nothing. A
    // handle equal to the layer's therefore means one shared instance.
    void* loaded = ::dlopen(link.path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded, link.handle);
    // The path Libs loaded must resolve to that same handle. Each successful NOLOAD open adds a
    // reference, which the two dlclose calls below give back.
    EXPECT_EQ(loaded, ::dlopen(libs.kavra.Path().c_str(), RTLD_NOW | RTLD_NOLOAD));
    ::dlclose(loaded);
    ::dlclose(loaded);
}

}  // namespace
