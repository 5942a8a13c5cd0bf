// The ALSA backend against a real sound server: the `pulse` PCM and control
// device of the private server scripts/pulse-test-server.sh starts. Nothing is
// mocked. Without a server the tests skip, unless SORREL_REQUIRE_ALSA is set (the
// CTest fixture sets it), when they fail.
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kavra/alsa/backend.h"
#include "kavra/alsa/enumerate.h"
#include "kavra/alsa/mixer.h"
#include "kavra/core/debug.h"
#include "sys/mmbase/mixerdefs.h"
#include "tests/alsa/debuglines.h"
#include "tests/common/scopedenv.h"

namespace {

using namespace kavra::alsa;
using alsatest::DebugLines;
using testenv::ScopedEnv;

// Scans info.lines in order and returns the first line whose component type matches, or nullptr if
// none does. The pointer is into info, so it is valid only while that MixerInfo lives and its line
// list is unchanged.
const kavra::MixerLineInfo* LineOfType(const kavra::MixerInfo& info, DWORD type) {
    for (const kavra::MixerLineInfo& line : info.lines) {
        if (line.componentType == type) return &line;
    }
    return nullptr;
}

// Both the line id and the control type must match. A control of the right type on another line is
// passed over. Returns nullptr when nothing matches.
const kavra::MixerControlInfo* ControlOn(const kavra::MixerInfo& info, DWORD lineId, DWORD type) {
    for (const kavra::MixerControlInfo& control : info.controls) {
        if (control.lineId == lineId && control.controlType == type) return &control;
    }
    return nullptr;
}

// Each test gets its own mixer on the `pulse` control device in mixer_. The tests derived from
// this fixture therefore run only when a server answers.
class AlsaServer : public testing::Test {
protected:
    void SetUp() override {
        const MMRESULT opened = AlsaMixer::Open("pulse", "pulse", &mixer_);
        if (opened == MMSYSERR_NOERROR) return;
        const std::string reason = "no sound server behind ALSA's pulse control device (code " +
                                   std::to_string(opened) + "); scripts/pulse-test-server.sh starts one";
        // FAIL() is a fatal failure that returns from SetUp, so a required server that is absent
        // is reported as a failure and never reaches the skip below.
        if (std::getenv("SORREL_REQUIRE_ALSA") != nullptr) {
            FAIL() << reason;
        }
        // A skip in SetUp also skips the test body, so no test here dereferences a null mixer_.
        GTEST_SKIP() << reason;
    }

    // The speakers destination's control of `type`, read through a fresh mixer.
    std::vector<DWORD> ReadFresh(DWORD type) {
        std::shared_ptr<AlsaMixer> fresh;
        // A second mixer, independent of mixer_, so a value it reads has come back through another
        // client rather than through the handle that wrote it.
        EXPECT_EQ(AlsaMixer::Open("pulse", "pulse", &fresh), MMSYSERR_NOERROR);
        // When the open failed the result is empty. Callers then see a size mismatch or an
        // inequality rather than a crash.
        if (!fresh) return {};
        const auto* speakers = LineOfType(fresh->Info(), MIXERLINE_COMPONENTTYPE_DST_SPEAKERS);
        // Short-circuits to nullptr when the fresh mixer has no speakers line, so ControlOn never
        // gets a null line.
        const auto* control = speakers != nullptr ? ControlOn(fresh->Info(), speakers->lineId, type) : nullptr;
        std::vector<DWORD> values;
        // EXPECT rather than ASSERT: gtest's ASSERT macros return from the enclosing function and
        // compile only where it returns void, and this one returns a vector.
        EXPECT_NE(control, nullptr);
        if (control != nullptr) {
            EXPECT_EQ(fresh->Read(control->controlId, values), MMSYSERR_NOERROR);
        }
        return values;
    }

    // Set only by a successful open in SetUp. When it stays null the test is skipped or failed
    // before its body runs.
    std::shared_ptr<AlsaMixer> mixer_;
};

TEST_F(AlsaServer, EnumerationListsThePulsePcmOnlyWhenTheSettingNamesIt) {
    std::unique_ptr<kavra::Backend> backend = CreateBackend();
    // Re-lists the backend on every call. The test relies on the same backend reflecting the
    // setting's value at the time of each call.
    const auto pulseDevices = [&] {
        std::vector<kavra::DeviceInfo> found;
        for (kavra::DeviceInfo& info : backend->Devices()) {
            if (info.interfaceName == "pulse") found.push_back(info);
        }
        return found;
    };
    {
        // The inner block confines the unset setting to the first listing.
        ScopedEnv unset(kPcmsVariable, nullptr);
        EXPECT_TRUE(pulseDevices().empty());
    }
    ScopedEnv named(kPcmsVariable, "pulse");
    const std::vector<kavra::DeviceInfo> devices = pulseDevices();
    // Exactly one playback and one capture entry for `pulse`, in that order.
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].dataFlow, KAVRADEVICE_DATAFLOW_RENDER);
    EXPECT_EQ(devices[1].dataFlow, KAVRADEVICE_DATAFLOW_CAPTURE);
    // A named PCM's GUID is keyed by its flow and the name prefixed with "pcm:". Cards use a
    // "card:" key, as in the GUID unit test.
    EXPECT_EQ(devices[0].guid, DeviceGuid(KAVRADEVICE_DATAFLOW_RENDER, "pcm:pulse"));
    EXPECT_EQ(devices[0].driverType, KAVRADEVICE_TYPE_EMULATED);
    EXPECT_EQ(devices[0].module, "pulse");
    // Both sides are served by the same mixer, which has the speakers destination.
    ASSERT_GE(devices[0].mixer, 0);
    EXPECT_EQ(devices[1].mixer, devices[0].mixer);
    const auto mixers = backend->Mixers();
    // The device's mixer field is an index into Mixers(). It is bounds-checked here before it is
    // used to index.
    ASSERT_LT(static_cast<std::size_t>(devices[0].mixer), mixers.size());
    EXPECT_NE(LineOfType(mixers[static_cast<std::size_t>(devices[0].mixer)]->Info(),
                         MIXERLINE_COMPONENTTYPE_DST_SPEAKERS),
              nullptr);
    // The same object on the next listing: a level written is read from the same handle.
    EXPECT_EQ(backend->Mixers()[static_cast<std::size_t>(devices[0].mixer)],
              mixers[static_cast<std::size_t>(devices[0].mixer)]);
}

// The server's control device must offer both destinations, each with a volume on the full
// 0..65535 scale and a mute.
TEST_F(AlsaServer, ThePulseControlHasSpeakersAndWaveInWithVolumeAndMute) {
    const kavra::MixerInfo& info = mixer_->Info();
    const auto* speakers = LineOfType(info, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS);
    const auto* waveIn = LineOfType(info, MIXERLINE_COMPONENTTYPE_DST_WAVEIN);
    ASSERT_NE(speakers, nullptr);
    ASSERT_NE(waveIn, nullptr);
    // In the layout convention of the unit tests, 0xFFFF0000 is the id of destination 0, and
    // Speakers is listed first.
    EXPECT_EQ(speakers->lineId, 0xFFFF0000u);
    EXPECT_EQ(speakers->channels, 2u);
    for (const auto* line : {speakers, waveIn}) {
        const auto* volume = ControlOn(info, line->lineId, MIXERCONTROL_CONTROLTYPE_VOLUME);
        ASSERT_NE(volume, nullptr) << line->name;
        EXPECT_EQ(volume->maximum, 65535u);
        EXPECT_NE(ControlOn(info, line->lineId, MIXERCONTROL_CONTROLTYPE_MUTE), nullptr) << line->name;
    }
}

// The parameter is one level per channel of the two-channel speakers line.
class AlsaServerVolume : public AlsaServer, public testing::WithParamInterface<std::vector<DWORD>> {};

TEST_P(AlsaServerVolume, AVolumeWrittenReadsBackScaled) {
    const kavra::MixerInfo& info = mixer_->Info();
    const auto* speakers = LineOfType(info, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS);
    ASSERT_NE(speakers, nullptr);
    const auto* volume = ControlOn(info, speakers->lineId, MIXERCONTROL_CONTROLTYPE_VOLUME);
    ASSERT_NE(volume, nullptr);
    // Unequal channel values, as in {40000, 20000}, check that the channels are written and read
    // separately.
    const std::vector<DWORD> written = GetParam();
    ASSERT_EQ(mixer_->Write(volume->controlId, written), MMSYSERR_NOERROR);
    // The server's range is 0..65536: a level comes back within a rounding step.
    const auto near = [&](const std::vector<DWORD>& read) {
        if (read.size() != written.size()) return false;
        for (std::size_t i = 0; i < read.size(); ++i) {
            // Written as read + 1 < written rather than read < written - 1 so that written == 0
            // cannot wrap around in unsigned arithmetic. A size mismatch already returned false.
            if (read[i] + 1 < written[i] || read[i] > written[i] + 1) return false;
        }
        return true;
    };
    std::vector<DWORD> read;
    ASSERT_EQ(mixer_->Read(volume->controlId, read), MMSYSERR_NOERROR);
    EXPECT_TRUE(near(read)) << read.size() << " values, first " << (read.empty() ? 0 : read[0]);
    // The server holds it: another client reads the same.
    const std::vector<DWORD> fresh = ReadFresh(MIXERCONTROL_CONTROLTYPE_VOLUME);
    EXPECT_TRUE(near(fresh)) << fresh.size() << " values, first " << (fresh.empty() ? 0 : fresh[0]);
}

// Covers both ends of the range, a mid value and channels set apart.
INSTANTIATE_TEST_SUITE_P(Levels, AlsaServerVolume,
                         testing::Values(std::vector<DWORD>{0, 0}, std::vector<DWORD>{12345, 12345},
                                         std::vector<DWORD>{40000, 20000}, std::vector<DWORD>{65535, 65535}));

TEST_F(AlsaServer, AMuteWrittenReadsBackAndAnotherClientSeesIt) {
    const kavra::MixerInfo& info = mixer_->Info();
    const auto* speakers = LineOfType(info, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS);
    ASSERT_NE(speakers, nullptr);
    const auto* mute = ControlOn(info, speakers->lineId, MIXERCONTROL_CONTROLTYPE_MUTE);
    ASSERT_NE(mute, nullptr);
    // Writes 1 then 0, so the server is left unmuted for the tests that follow.
    for (DWORD value : {1u, 0u}) {
        ASSERT_EQ(mixer_->Write(mute->controlId, {value}), MMSYSERR_NOERROR);
        std::vector<DWORD> read;
        ASSERT_EQ(mixer_->Read(mute->controlId, read), MMSYSERR_NOERROR);
        EXPECT_EQ(read, std::vector<DWORD>{value});
        EXPECT_EQ(ReadFresh(MIXERCONTROL_CONTROLTYPE_MUTE), std::vector<DWORD>{value});
    }
}

TEST_F(AlsaServer, BadValuesAreRefusedWithoutTouchingTheLevel) {
    const kavra::MixerInfo& info = mixer_->Info();
    const auto* speakers = LineOfType(info, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS);
    ASSERT_NE(speakers, nullptr);
    const auto* volume = ControlOn(info, speakers->lineId, MIXERCONTROL_CONTROLTYPE_VOLUME);
    const auto* mute = ControlOn(info, speakers->lineId, MIXERCONTROL_CONTROLTYPE_MUTE);
    ASSERT_NE(volume, nullptr);
    ASSERT_NE(mute, nullptr);
    // A known level is set first so the final read can show that each refused write left it alone.
    ASSERT_EQ(mixer_->Write(volume->controlId, {30000, 30000}), MMSYSERR_NOERROR);
    // 65536 is one past the control's maximum.
    EXPECT_EQ(mixer_->Write(volume->controlId, {65536, 0}), MMSYSERR_INVALPARAM);
    // One value for a two-channel control is refused.
    EXPECT_EQ(mixer_->Write(volume->controlId, {1000}), MMSYSERR_INVALPARAM);
    // A mute accepts only 0 or 1.
    EXPECT_EQ(mixer_->Write(mute->controlId, {2}), MMSYSERR_INVALPARAM);
    std::vector<DWORD> values;
    // An id that names no control gives MIXERR_INVALCONTROL for both read and write.
    EXPECT_EQ(mixer_->Read(0xDEAD, values), MIXERR_INVALCONTROL);
    EXPECT_EQ(mixer_->Write(0xDEAD, {0}), MIXERR_INVALCONTROL);
    ASSERT_EQ(mixer_->Read(volume->controlId, values), MMSYSERR_NOERROR);
    EXPECT_EQ(values, (std::vector<DWORD>{30000, 30000}));
}

// Not reaching a control device is an error code and a debug line naming
// ALSA's error, never a crash; the backend then lists the device without a mixer.
struct BadCase {
    // Test name suffix, taken by the name generator below.
    const char* name;
    // Passed as both arguments of AlsaMixer::Open.
    const char* device;
    const char* server;  // PULSE_SERVER while the case runs; null keeps the fixture's
    // Code Open must return.
    MMRESULT expected;
    // Substring that must appear somewhere in the debug output collected during the case.
    const char* line;
};

// Derives from AlsaServer, so the failure cases run only when a working server exists. Each case
// then breaks one thing on its own.
class AlsaServerErrors : public AlsaServer, public testing::WithParamInterface<BadCase> {};

TEST_P(AlsaServerErrors, GiveACodeAndALineNamingTheError) {
    const BadCase& c = GetParam();
    // Optional so that PULSE_SERVER is overridden only for cases that name a server.
    std::optional<ScopedEnv> server;
    if (c.server != nullptr) server.emplace("PULSE_SERVER", c.server);
    // Created just before Open so that Open's debug lines are among those All() returns.
    DebugLines lines;
    std::shared_ptr<AlsaMixer> mixer;
    EXPECT_EQ(AlsaMixer::Open(c.device, c.device, &mixer), c.expected);
    // A failed open leaves the out-pointer null.
    EXPECT_EQ(mixer, nullptr);
    EXPECT_NE(lines.All().find(c.line), std::string::npos) << lines.All();
}

// An unknown name and an absent card both give MMSYSERR_BADDEVICEID, while an unreachable server
// gives MMSYSERR_NODRIVER. For the absent card only the prefix up to ALSA's message is pinned.
INSTANTIATE_TEST_SUITE_P(
    Table, AlsaServerErrors,
    testing::Values(BadCase{"unknownName", "sorrel_no_such_control", nullptr, MMSYSERR_BADDEVICEID,
                            "alsa: snd_mixer_attach(sorrel_no_such_control): No such file or directory"},
                    BadCase{"cardNotThere", "hw:CARD=SorrelNoCard", nullptr, MMSYSERR_BADDEVICEID,
                            "alsa: snd_mixer_attach(hw:CARD=SorrelNoCard): "},
                    BadCase{"serverDown", "pulse", "unix:/nonexistent/sorrel/native", MMSYSERR_NODRIVER,
                            "alsa: snd_mixer_attach(pulse): Connection refused"}),
    [](const testing::TestParamInfo<BadCase>& info) { return std::string(info.param.name); });

TEST_F(AlsaServer, APcmWhoseControlDoesNotOpenIsListedWithoutAMixer) {
    // Names a real PCM and one that does not exist, with the server made unreachable.
    ScopedEnv named(kPcmsVariable, "pulse;sorrel_no_such_pcm");
    ScopedEnv server("PULSE_SERVER", "unix:/nonexistent/sorrel/native");
    DebugLines lines;
    std::unique_ptr<kavra::Backend> backend = CreateBackend();
    std::vector<kavra::DeviceInfo> pulse;
    for (kavra::DeviceInfo& info : backend->Devices()) {
        // The nonexistent PCM is left out of the listing entirely.
        EXPECT_NE(info.interfaceName, "sorrel_no_such_pcm");
        if (info.interfaceName == "pulse") pulse.push_back(info);
    }
    ASSERT_EQ(pulse.size(), 2u);
    // -1 in the mixer field means the device has no mixer. Both its entries are still listed.
    EXPECT_EQ(pulse[0].mixer, -1);
    // The debug output names the missing PCM in double quotes.
    EXPECT_NE(lines.All().find("\"sorrel_no_such_pcm\""), std::string::npos) << lines.All();
}

}  // namespace
