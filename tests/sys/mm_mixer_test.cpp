// The mixer API over the reference card: lines by every query, controls by every
// query, value round trips (uniform and per channel), mute, the multiplexer, each
// failure code, and writers on several threads.
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "mm_support.h"

namespace {

using mmt::Read;
using mmt::Write;

// Mixer 0 is the reference card, and every query in these tests goes to it.
constexpr UINT kMixer = 0;
// This is the volume maximum that the controls test checks on the wave-in volume. The reset-level
// checks expect every volume to read this value on both channels.
constexpr DWORD kFull = 65535;

// Each test starts and ends in the state ResetMixers writes: every volume at its maximum, every
// mute off, and each multiplexer on its first item. Tests can assume those levels, and nothing one
// test writes reaches the next.
class MixerApi : public testing::Test {
protected:
    void SetUp() override { mmt::ResetMixers(); }
    void TearDown() override { mmt::ResetMixers(); }

    // Queries the destination by index. A failed call is only recorded by EXPECT_EQ, and the
    // partly filled record is still returned, so the caller carries on with it.
    static MIXERLINEA Destination(DWORD index) {
        MIXERLINEA line{};
        line.cbStruct = sizeof line;
        line.dwDestination = index;
        EXPECT_EQ(mixerGetLineInfoA(kMixer, &line, MIXER_GETLINEINFOF_DESTINATION), MMSYSERR_NOERROR);
        return line;
    }
    // Like Destination, but the line is addressed by destination index plus the source's index
    // within that destination.
    static MIXERLINEA Source(DWORD destination, DWORD source) {
        MIXERLINEA line{};
        line.cbStruct = sizeof line;
        line.dwDestination = destination;
        line.dwSource = source;
        EXPECT_EQ(mixerGetLineInfoA(kMixer, &line, MIXER_GETLINEINFOF_SOURCE), MMSYSERR_NOERROR);
        return line;
    }
    // Lists every control of the line in one ALL query. The array is sized from the line's own
    // cControls, because the query rejects a smaller count, as the "too few controls asked" case
    // shows.
    static std::vector<MIXERCONTROLA> AllControls(const MIXERLINEA& line) {
        std::vector<MIXERCONTROLA> controls(line.cControls);
        MIXERLINECONTROLSA query{};
        query.cbStruct = sizeof query;
        query.dwLineID = line.dwLineID;
        query.cControls = line.cControls;
        query.cbmxctrl = sizeof(MIXERCONTROLA);
        query.pamxctrl = controls.data();
        EXPECT_EQ(mixerGetLineControlsA(kMixer, &query, MIXER_GETLINECONTROLSF_ALL), MMSYSERR_NOERROR);
        return controls;
    }
    // Finds the line by component type, then its volume control by type, and keeps only the
    // control id.
    static DWORD VolumeOf(DWORD componentType) {
        return mmt::ControlOf(kMixer, mmt::LineOfType(kMixer, componentType).dwLineID, MIXERCONTROL_CONTROLTYPE_VOLUME)
            .dwControlID;
    }
    // Reads channels × max(items, 1) values through mmt::Read. Items is nonzero only for the
    // multiplexer, which holds one value per item.
    static std::vector<DWORD> Values(DWORD controlId, DWORD channels, DWORD items = 0) {
        std::vector<DWORD> values;
        EXPECT_EQ(Read(kMixer, controlId, channels, values, items), MMSYSERR_NOERROR);
        return values;
    }
};

// The card has two destinations, speakers then wave in. Each is tied to device 0 of its wave
// class, with the connection and control counts listed in wants.
TEST_F(MixerApi, DestinationsServeTheCardsWaveDevices) {
    MIXERCAPSA caps{};
    ASSERT_EQ(mixerGetDevCapsA(kMixer, &caps, sizeof caps), MMSYSERR_NOERROR);
    EXPECT_EQ(caps.cDestinations, 2u);
    WAVEOUTCAPSA out{};
    ASSERT_EQ(waveOutGetDevCapsA(0, &out, sizeof out), MMSYSERR_NOERROR);
    EXPECT_STREQ(caps.szPname, out.szPname);  // the card's name

    struct Want {
        DWORD type, channels, connections, controls, target;
    };
    // The table is indexed by destination number. Wave in has one more source than the speakers,
    // and one more control, the multiplexer.
    const Want wants[] = {
        {MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, 2, 1, 2, MIXERLINE_TARGETTYPE_WAVEOUT},
        {MIXERLINE_COMPONENTTYPE_DST_WAVEIN, 2, 2, 3, MIXERLINE_TARGETTYPE_WAVEIN},
    };
    for (DWORD d = 0; d < 2; ++d) {
        const MIXERLINEA line = Destination(d);
        EXPECT_EQ(line.cbStruct, sizeof line);
        EXPECT_EQ(line.dwDestination, d);
        EXPECT_EQ(line.dwComponentType, wants[d].type);
        EXPECT_EQ(line.cChannels, wants[d].channels);
        EXPECT_EQ(line.cConnections, wants[d].connections);
        EXPECT_EQ(line.cControls, wants[d].controls);
        // Destinations carry only the active flag; the sources checked below add
        // MIXERLINE_LINEF_SOURCE.
        EXPECT_EQ(line.fdwLine, MIXERLINE_LINEF_ACTIVE);
        EXPECT_EQ(line.Target.dwType, wants[d].target);
        EXPECT_EQ(line.Target.dwDeviceID, 0u);
        EXPECT_GT(std::strlen(line.szName), 0u);
    }
}

TEST_F(MixerApi, EveryQueryFindsTheSameLine) {
    struct Want {
        DWORD destination, source, type, channels;
    };
    const Want sources[] = {
        {0, 0, MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, 2},
        {1, 0, MIXERLINE_COMPONENTTYPE_SRC_LINE, 2},
        {1, 1, MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, 1},
    };
    // Collects both destinations and the three sources, so each line can be looked up again by id
    // and by type.
    std::vector<MIXERLINEA> lines{Destination(0), Destination(1)};
    for (const Want& want : sources) {
        const MIXERLINEA line = Source(want.destination, want.source);
        EXPECT_EQ(line.dwDestination, want.destination);
        EXPECT_EQ(line.dwSource, want.source);
        EXPECT_EQ(line.dwComponentType, want.type);
        EXPECT_EQ(line.cChannels, want.channels);
        EXPECT_EQ(line.cConnections, 0u);
        EXPECT_EQ(line.cControls, 2u);
        EXPECT_EQ(line.fdwLine, MIXERLINE_LINEF_ACTIVE | MIXERLINE_LINEF_SOURCE);
        lines.push_back(line);
    }
    // The whole-record memcmp requires the by-id and by-type lookups to fill every byte exactly as
    // the index queries did, names and target included. Every record starts zeroed, so bytes no
    // call writes also compare equal. The by-type lookup works only because each component type
    // appears once on this card.
    for (const MIXERLINEA& line : lines) {
        MIXERLINEA byId{};
        byId.cbStruct = sizeof byId;
        byId.dwLineID = line.dwLineID;
        ASSERT_EQ(mixerGetLineInfoA(kMixer, &byId, MIXER_GETLINEINFOF_LINEID), MMSYSERR_NOERROR);
        EXPECT_EQ(std::memcmp(&byId, &line, sizeof line), 0) << "line id " << std::hex << line.dwLineID;
        const MIXERLINEA byType = mmt::LineOfType(kMixer, line.dwComponentType);
        EXPECT_EQ(std::memcmp(&byType, &line, sizeof line), 0) << "type " << std::hex << line.dwComponentType;
    }
    // Line ids are unique.
    for (std::size_t a = 0; a < lines.size(); ++a) {
        // Each pair is compared once, with a before b.
        for (std::size_t b = a + 1; b < lines.size(); ++b) EXPECT_NE(lines[a].dwLineID, lines[b].dwLineID);
    }
}

// The three wave-in controls, listed together, must be byte-identical to what the by-type and
// by-id queries return one at a time.
TEST_F(MixerApi, ControlsListedWholeMatchThoseAskedOneByOne) {
    const MIXERLINEA waveIn = Destination(1);
    const std::vector<MIXERCONTROLA> controls = AllControls(waveIn);
    ASSERT_EQ(controls.size(), 3u);
    // One flag per expected type. A duplicate type could still set all three, but the size
    // assertion above limits the list to three controls.
    bool volume = false, mute = false, mux = false;
    for (const MIXERCONTROLA& control : controls) {
        EXPECT_EQ(control.cbStruct, sizeof control);
        switch (control.dwControlType) {
            case MIXERCONTROL_CONTROLTYPE_VOLUME:
                volume = true;
                EXPECT_EQ(control.fdwControl, 0u);  // per channel
                EXPECT_EQ(control.Bounds.dwMinimum, 0u);
                EXPECT_EQ(control.Bounds.dwMaximum, kFull);
                EXPECT_GT(control.Metrics.cSteps, 0u);
                EXPECT_EQ(control.cMultipleItems, 0u);
                break;
            case MIXERCONTROL_CONTROLTYPE_MUTE:
                mute = true;
                EXPECT_EQ(control.fdwControl, MIXERCONTROL_CONTROLF_UNIFORM);
                break;
            case MIXERCONTROL_CONTROLTYPE_MUX:
                mux = true;
                // The multiplexer is uniform and multiple: it holds one value per item, shared by
                // every channel. Its item count equals the destination's connections, which is 2.
                EXPECT_EQ(control.fdwControl, MIXERCONTROL_CONTROLF_UNIFORM | MIXERCONTROL_CONTROLF_MULTIPLE);
                EXPECT_EQ(control.cMultipleItems, waveIn.cConnections);
                break;
            default:
                ADD_FAILURE() << "unexpected control type " << std::hex << control.dwControlType;
        }
        const MIXERCONTROLA byType = mmt::ControlOf(kMixer, waveIn.dwLineID, control.dwControlType);
        EXPECT_EQ(std::memcmp(&byType, &control, sizeof control), 0);

        MIXERCONTROLA byId{};
        MIXERLINECONTROLSA query{};
        query.cbStruct = sizeof query;
        // The by-id query writes the owning line's id back into dwLineID. Seeding a different
        // value lets the check below prove that the field was filled in, not just left unchanged.
        query.dwLineID = 0xDEAD;  // answered
        query.dwControlID = control.dwControlID;
        query.cControls = 1;
        query.cbmxctrl = sizeof byId;
        query.pamxctrl = &byId;
        ASSERT_EQ(mixerGetLineControlsA(kMixer, &query, MIXER_GETLINECONTROLSF_ONEBYID), MMSYSERR_NOERROR);
        EXPECT_EQ(query.dwLineID, waveIn.dwLineID);
        EXPECT_EQ(std::memcmp(&byId, &control, sizeof control), 0);
    }
    EXPECT_TRUE(volume && mute && mux);
}

// For each stereo line, a two-channel write reads back per channel, a one-channel read returns the
// larger channel, and a one-channel write sets both channels. Example: {1000, 50000} reads as
// {50000} on one channel, and a single 20000 reads back as {20000, 20000}.
TEST_F(MixerApi, VolumesRoundTripPerChannelAndUniformly) {
    for (DWORD type : {MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, MIXERLINE_COMPONENTTYPE_DST_WAVEIN,
                       MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, MIXERLINE_COMPONENTTYPE_SRC_LINE}) {
        SCOPED_TRACE(testing::Message() << "line type " << std::hex << type);
        const DWORD volume = VolumeOf(type);
        ASSERT_EQ(Write(kMixer, volume, 2, {1000, 50000}), MMSYSERR_NOERROR);
        EXPECT_EQ(Values(volume, 2), (std::vector<DWORD>{1000, 50000}));
        EXPECT_EQ(Values(volume, 1), (std::vector<DWORD>{50000}));  // the loudest channel
        ASSERT_EQ(Write(kMixer, volume, 1, {20000}), MMSYSERR_NOERROR);
        EXPECT_EQ(Values(volume, 2), (std::vector<DWORD>{20000, 20000}));
        ASSERT_EQ(Write(kMixer, volume, 1, {0}), MMSYSERR_NOERROR);
        EXPECT_EQ(Values(volume, 2), (std::vector<DWORD>{0, 0}));
    }
    // The microphone is mono: one channel either way.
    const DWORD microphone = VolumeOf(MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE);
    // With a single channel, the value 300 is written and read back unchanged.
    ASSERT_EQ(Write(kMixer, microphone, 1, {300}), MMSYSERR_NOERROR);
    EXPECT_EQ(Values(microphone, 1), (std::vector<DWORD>{300}));
}

TEST_F(MixerApi, LinesKeepTheirOwnLevels) {
    const DWORD waveOut = VolumeOf(MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT);
    // Only the wave-out source changes; every other stereo line must still hold the reset pair
    // {kFull, kFull}.
    ASSERT_EQ(Write(kMixer, waveOut, 2, {111, 222}), MMSYSERR_NOERROR);
    for (DWORD type : {MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, MIXERLINE_COMPONENTTYPE_DST_WAVEIN,
                       MIXERLINE_COMPONENTTYPE_SRC_LINE}) {
        EXPECT_EQ(Values(VolumeOf(type), 2), (std::vector<DWORD>{kFull, kFull})) << std::hex << type;
    }
}

// Mute and volume are separate controls on the line input, and writing either one leaves the other
// as it was.
TEST_F(MixerApi, MuteIsABooleanBesideTheVolume) {
    const MIXERLINEA line = mmt::LineOfType(kMixer, MIXERLINE_COMPONENTTYPE_SRC_LINE);
    const DWORD mute = mmt::ControlOf(kMixer, line.dwLineID, MIXERCONTROL_CONTROLTYPE_MUTE).dwControlID;
    const DWORD volume = VolumeOf(MIXERLINE_COMPONENTTYPE_SRC_LINE);
    ASSERT_EQ(Write(kMixer, volume, 2, {4000, 5000}), MMSYSERR_NOERROR);
    // Just after reset the mute reads 0, even though a volume write has already been made.
    EXPECT_EQ(Values(mute, 1), (std::vector<DWORD>{0}));
    ASSERT_EQ(Write(kMixer, mute, 1, {7}), MMSYSERR_NOERROR);  // any value but 0 is true
    EXPECT_EQ(Values(mute, 1), (std::vector<DWORD>{1}));
    EXPECT_EQ(Values(mute, 2), (std::vector<DWORD>{1, 1}));  // uniform: the same on each channel
    EXPECT_EQ(Values(volume, 2), (std::vector<DWORD>{4000, 5000}));
    ASSERT_EQ(Write(kMixer, volume, 1, {6000}), MMSYSERR_NOERROR);
    EXPECT_EQ(Values(mute, 1), (std::vector<DWORD>{1}));  // a volume write keeps the mute
    ASSERT_EQ(Write(kMixer, mute, 2, {0, 1}), MMSYSERR_NOERROR);  // uniform: the first channel counts
    EXPECT_EQ(Values(mute, 1), (std::vector<DWORD>{0}));
}

TEST_F(MixerApi, MultiplexerNamesItsSourcesAndSelectsExactlyOne) {
    const MIXERLINEA waveIn = mmt::LineOfType(kMixer, MIXERLINE_COMPONENTTYPE_DST_WAVEIN);
    const MIXERCONTROLA mux = mmt::ControlOf(kMixer, waveIn.dwLineID, MIXERCONTROL_CONTROLTYPE_MUX);
    ASSERT_EQ(mux.cMultipleItems, 2u);
    std::vector<MIXERCONTROLDETAILS_LISTTEXTA> items(2);
    // A list-text query for one channel and two items, each record a
    // MIXERCONTROLDETAILS_LISTTEXTA. Every item names a source by line id (dwParam1), component
    // type (dwParam2) and name.
    MIXERCONTROLDETAILS details = mmt::Details(mux.dwControlID, 1, 2, sizeof items[0], items.data());
    ASSERT_EQ(mixerGetControlDetailsA(kMixer, &details, MIXER_GETCONTROLDETAILSF_LISTTEXT), MMSYSERR_NOERROR);
    // SourceOf finds each wave-in source by type. The loop then checks that item i of the
    // multiplexer names sources[i], so the item order follows line input first, then microphone.
    const MIXERLINEA sources[] = {
        mmt::SourceOf(kMixer, MIXERLINE_COMPONENTTYPE_DST_WAVEIN, MIXERLINE_COMPONENTTYPE_SRC_LINE),
        mmt::SourceOf(kMixer, MIXERLINE_COMPONENTTYPE_DST_WAVEIN, MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE),
    };
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(items[i].dwParam1, sources[i].dwLineID);
        EXPECT_EQ(items[i].dwParam2, sources[i].dwComponentType);
        EXPECT_STREQ(items[i].szName, sources[i].szName);
    }
    EXPECT_EQ(Values(mux.dwControlID, 1, 2), (std::vector<DWORD>{1, 0}));  // the line input at start
    // Selects the microphone. Item values act as flags, and exactly one may be set.
    ASSERT_EQ(Write(kMixer, mux.dwControlID, 1, {0, 1}, 2), MMSYSERR_NOERROR);
    EXPECT_EQ(Values(mux.dwControlID, 1, 2), (std::vector<DWORD>{0, 1}));
    // Selecting none or both is rejected, and the last good choice {0, 1} must survive; this is
    // checked after the loop.
    for (const std::vector<DWORD>& bad : {std::vector<DWORD>{0, 0}, std::vector<DWORD>{1, 1}}) {
        EXPECT_EQ(Write(kMixer, mux.dwControlID, 1, bad, 2), MMSYSERR_INVALPARAM);
    }
    EXPECT_EQ(Values(mux.dwControlID, 1, 2), (std::vector<DWORD>{0, 1}));
}

// Each bad input gets its own code, and none of them changes anything.
TEST_F(MixerApi, BadInputsAnswerTheirOwnCodes) {
    const MIXERLINEA speakers = mmt::LineOfType(kMixer, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS);
    const MIXERLINEA waveIn = mmt::LineOfType(kMixer, MIXERLINE_COMPONENTTYPE_DST_WAVEIN);
    const DWORD volume = VolumeOf(MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT);
    const DWORD microphone = VolumeOf(MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE);
    const DWORD mux = mmt::ControlOf(kMixer, waveIn.dwLineID, MIXERCONTROL_CONTROLTYPE_MUX).dwControlID;

    // Each helper builds a valid request, lets the case's change function spoil one field, and
    // then calls the API. The default mixer is number 0, and passing 1 or 5 addresses a mixer past
    // the single card.
    auto lineInfo = [](DWORD flags, std::function<void(MIXERLINEA&)> change, HMIXEROBJ mixer = kMixer) {
        MIXERLINEA line{};
        line.cbStruct = sizeof line;
        change(line);
        return mixerGetLineInfoA(mixer, &line, flags);
    };
    // Starts from a valid query for the speakers' volume. cControls follows the flag: the
    // speakers' full count for ALL, and 1 otherwise. That way only the field a case changes is
    // wrong.
    auto lineControls = [&](DWORD flags, std::function<void(MIXERLINECONTROLSA&)> change, HMIXEROBJ mixer = kMixer) {
        std::vector<MIXERCONTROLA> controls(4);
        MIXERLINECONTROLSA query{};
        query.cbStruct = sizeof query;
        query.dwLineID = speakers.dwLineID;
        query.dwControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
        query.cControls = flags == MIXER_GETLINECONTROLSF_ALL ? speakers.cControls : 1;
        query.cbmxctrl = sizeof(MIXERCONTROLA);
        query.pamxctrl = controls.data();
        change(query);
        return mixerGetLineControlsA(mixer, &query, flags);
    };
    // Details of the wave-out volume, one channel, changed by the case.
    auto getDetails = [&](DWORD flags, std::function<void(MIXERCONTROLDETAILS&)> change, HMIXEROBJ mixer = kMixer) {
        // Eight list-text records leave more room than any case asks for, so a call that writes
        // despite a bad field stays inside owned memory.
        std::vector<MIXERCONTROLDETAILS_LISTTEXTA> room(8);
        MIXERCONTROLDETAILS details = mmt::Details(volume, 1, 0, sizeof(DWORD), room.data());
        change(details);
        return mixerGetControlDetailsA(mixer, &details, flags);
    };
    auto setDetails = [&](DWORD flags, std::vector<DWORD> values, std::function<void(MIXERCONTROLDETAILS&)> change,
                          HMIXEROBJ mixer = kMixer) {
        // Padded to eight values for the same reason. Unless the case changes them, the details
        // still name one channel of the wave-out volume.
        values.resize(8, 0);
        MIXERCONTROLDETAILS details = mmt::Details(volume, 1, 0, sizeof(DWORD), values.data());
        change(details);
        return mixerSetControlDetails(mixer, &details, flags);
    };
    // A change that does nothing, for cases that vary only the flags or the mixer.
    auto keep = [](auto&) {};
    MIXERCAPSA caps{};

    struct Case {
        const char* what;
        std::function<MMRESULT()> call;
        MMRESULT want;
    };
    // Each case names itself, makes one call and states the code it expects. The loop below
    // reports any mismatch under that name.
    const Case cases[] = {
        // Mixer numbers and objects.
        {"caps of a mixer past the list", [&] { return mixerGetDevCapsA(1, &caps, sizeof caps); }, MMSYSERR_BADDEVICEID},
        {"caps into null", [&] { return mixerGetDevCapsA(0, nullptr, sizeof caps); }, MMSYSERR_INVALPARAM},
        {"line of a mixer past the list", [&] { return lineInfo(0, keep, 1); }, MMSYSERR_BADDEVICEID},
        {"line of a wave-in past the list", [&] { return lineInfo(MIXER_OBJECTF_WAVEIN, keep, 1); },
         MMSYSERR_BADDEVICEID},
        {"line of a wave-out handle", [&] { return lineInfo(MIXER_OBJECTF_HWAVEOUT, keep); }, MMSYSERR_INVALHANDLE},
        {"controls of a mixer past the list", [&] { return lineControls(0, keep, 5); }, MMSYSERR_BADDEVICEID},
        {"details of a mixer past the list", [&] { return getDetails(0, keep, 5); }, MMSYSERR_BADDEVICEID},
        {"write to a mixer past the list", [&] { return setDetails(0, {1}, keep, 5); }, MMSYSERR_BADDEVICEID},
        // Line queries.
        {"line into null", [] { return mixerGetLineInfoA(kMixer, nullptr, 0); }, MMSYSERR_INVALPARAM},
        {"line record size", [&] { return lineInfo(0, [](MIXERLINEA& l) { l.cbStruct = sizeof l - 8; }); }, MMSYSERR_INVALPARAM},
        {"line query 5", [&] { return lineInfo(5, keep); }, MMSYSERR_INVALFLAG},
        {"line flag bits", [&] { return lineInfo(0x100, keep); }, MMSYSERR_INVALFLAG},
        {"line by target type", [&] { return lineInfo(MIXER_GETLINEINFOF_TARGETTYPE, keep); }, MMSYSERR_NOTSUPPORTED},
        {"destination 2", [&] { return lineInfo(0, [](MIXERLINEA& l) { l.dwDestination = 2; }); }, MIXERR_INVALLINE},
        {"source 1 of the speakers",
         [&] {
             // dwDestination stays 0, the speakers, which have a single source, so source index 1
             // is past its end.
             return lineInfo(MIXER_GETLINEINFOF_SOURCE, [](MIXERLINEA& l) { l.dwSource = 1; });
         },
         MIXERR_INVALLINE},
        {"source 2 of wave in",
         [&] {
             // Wave in has two sources, at indexes 0 and 1, so index 2 is past its end.
             return lineInfo(MIXER_GETLINEINFOF_SOURCE, [](MIXERLINEA& l) {
                 l.dwDestination = 1;
                 l.dwSource = 2;
             });
         },
         MIXERR_INVALLINE},
        {"unknown line id",
         [&] { return lineInfo(MIXER_GETLINEINFOF_LINEID, [](MIXERLINEA& l) { l.dwLineID = 0x12345; }); },
         MIXERR_INVALLINE},
        {"absent component type",
         [&] {
             // A component type for which the card has no line.
             return lineInfo(MIXER_GETLINEINFOF_COMPONENTTYPE,
                             [](MIXERLINEA& l) { l.dwComponentType = MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC; });
         },
         MIXERR_INVALLINE},
        // Control queries.
        {"controls into null", [] { return mixerGetLineControlsA(kMixer, nullptr, 0); }, MMSYSERR_INVALPARAM},
        {"controls record size", [&] { return lineControls(0, [](MIXERLINECONTROLSA& q) { q.cbStruct = sizeof q - 8; }); },
         MMSYSERR_INVALPARAM},
        {"control record size", [&] { return lineControls(0, [](MIXERLINECONTROLSA& q) { q.cbmxctrl = 144; }); },
         MMSYSERR_INVALPARAM},
        {"no control array",
         [&] { return lineControls(0, [](MIXERLINECONTROLSA& q) { q.pamxctrl = nullptr; }); }, MMSYSERR_INVALPARAM},
        {"too few controls asked", [&] { return lineControls(0, [](MIXERLINECONTROLSA& q) { q.cControls = 1; }); },
         MMSYSERR_INVALPARAM},
        {"two controls by type",
         [&] {
             // A by-type query returns exactly one control, so a count of 2 is rejected.
             return lineControls(MIXER_GETLINECONTROLSF_ONEBYTYPE, [](MIXERLINECONTROLSA& q) { q.cControls = 2; });
         },
         MMSYSERR_INVALPARAM},
        {"control query 3", [&] { return lineControls(3, keep); }, MMSYSERR_INVALFLAG},
        {"controls of an unknown line",
         [&] { return lineControls(0, [](MIXERLINECONTROLSA& q) { q.dwLineID = 0x12345; }); }, MIXERR_INVALLINE},
        {"unknown control id",
         [&] {
             // No control of this card has id 999.
             return lineControls(MIXER_GETLINECONTROLSF_ONEBYID, [](MIXERLINECONTROLSA& q) { q.dwControlID = 999; });
         },
         MIXERR_INVALCONTROL},
        {"multiplexer of the speakers",
         [&] {
             // The multiplexer exists only on the wave-in destination.
             return lineControls(MIXER_GETLINECONTROLSF_ONEBYTYPE,
                                 [](MIXERLINECONTROLSA& q) { q.dwControlType = MIXERCONTROL_CONTROLTYPE_MUX; });
         },
         MIXERR_INVALCONTROL},
        // Reading details.
        {"details into null", [] { return mixerGetControlDetailsA(kMixer, nullptr, 0); }, MMSYSERR_INVALPARAM},
        {"details record size", [&] { return getDetails(0, [](MIXERCONTROLDETAILS& d) { d.cbStruct = sizeof d - 8; }); },
         MMSYSERR_INVALPARAM},
        {"details query 2", [&] { return getDetails(2, keep); }, MMSYSERR_INVALFLAG},
        {"unknown control", [&] { return getDetails(0, [](MIXERCONTROLDETAILS& d) { d.dwControlID = 999; }); },
         MIXERR_INVALCONTROL},
        {"no channel", [&] { return getDetails(0, [](MIXERCONTROLDETAILS& d) { d.cChannels = 0; }); },
         MMSYSERR_INVALPARAM},
        {"three channels", [&] { return getDetails(0, [](MIXERCONTROLDETAILS& d) { d.cChannels = 3; }); },
         MMSYSERR_INVALPARAM},
        {"two channels of the mono microphone",
         [&] {
             // The microphone volume has one channel, so asking for two is rejected, just as three
             // channels are rejected on a stereo line.
             return getDetails(0, [&](MIXERCONTROLDETAILS& d) {
                 d.dwControlID = microphone;
                 d.cChannels = 2;
             });
         },
         MMSYSERR_INVALPARAM},
        {"value record size", [&] { return getDetails(0, [](MIXERCONTROLDETAILS& d) { d.cbDetails = 8; }); },
         MMSYSERR_INVALPARAM},
        {"no value array", [&] { return getDetails(0, [](MIXERCONTROLDETAILS& d) { d.paDetails = nullptr; }); },
         MMSYSERR_INVALPARAM},
        {"items of a volume", [&] { return getDetails(0, [](MIXERCONTROLDETAILS& d) { d.cMultipleItems = 2; }); },
         MMSYSERR_INVALPARAM},
        {"one item of the multiplexer",
         [&] {
             // The multiplexer has two items, so asking for one is rejected.
             return getDetails(0, [&](MIXERCONTROLDETAILS& d) {
                 d.dwControlID = mux;
                 d.cMultipleItems = 1;
             });
         },
         MMSYSERR_INVALPARAM},
        {"list text of a volume",
         [&] {
             // Even with the right list-text record size, a volume has no items to name.
             return getDetails(MIXER_GETCONTROLDETAILSF_LISTTEXT,
                               [](MIXERCONTROLDETAILS& d) { d.cbDetails = sizeof(MIXERCONTROLDETAILS_LISTTEXTA); });
         },
         MMSYSERR_INVALPARAM},
        {"list text in value records",
         [&] {
             // The multiplexer has items, but getDetails left cbDetails at sizeof(DWORD), which is
             // not the list-text record size.
             return getDetails(MIXER_GETCONTROLDETAILSF_LISTTEXT, [&](MIXERCONTROLDETAILS& d) {
                 d.dwControlID = mux;
                 d.cMultipleItems = 2;
             });
         },
         MMSYSERR_INVALPARAM},
        // Writing details.
        {"write from null", [] { return mixerSetControlDetails(kMixer, nullptr, 0); }, MMSYSERR_INVALPARAM},
        {"write record size",
         [&] { return setDetails(0, {1}, [](MIXERCONTROLDETAILS& d) { d.cbStruct = sizeof d + 8; }); }, MMSYSERR_INVALPARAM},
        {"custom write", [&] { return setDetails(MIXER_SETCONTROLDETAILSF_CUSTOM, {1}, keep); }, MMSYSERR_NOTSUPPORTED},
        {"write query 2", [&] { return setDetails(2, {1}, keep); }, MMSYSERR_INVALFLAG},
        {"write to an unknown control",
         [&] { return setDetails(0, {1}, [](MIXERCONTROLDETAILS& d) { d.dwControlID = 999; }); },
         MIXERR_INVALCONTROL},
        {"volume above its maximum", [&] { return setDetails(0, {kFull + 1}, keep); }, MMSYSERR_INVALPARAM},
        {"one channel of two above its maximum",
         [&] { return setDetails(0, {5, kFull + 1}, [](MIXERCONTROLDETAILS& d) { d.cChannels = 2; }); },
         MMSYSERR_INVALPARAM},
        {"no source selected",
         [&] {
             // Exactly one item of the multiplexer must be selected; this case selects none, and
             // the next selects two.
             return setDetails(0, {0, 0}, [&](MIXERCONTROLDETAILS& d) {
                 d.dwControlID = mux;
                 d.cMultipleItems = 2;
             });
         },
         MMSYSERR_INVALPARAM},
        {"two sources selected",
         [&] {
             return setDetails(0, {1, 1}, [&](MIXERCONTROLDETAILS& d) {
                 d.dwControlID = mux;
                 d.cMultipleItems = 2;
             });
         },
         MMSYSERR_INVALPARAM},
    };
    // Runs every case in order; each EXPECT prints the case's name if the code is wrong.
    for (const Case& c : cases) EXPECT_EQ(c.call(), c.want) << c.what;

    // Nothing moved: every line still at full level, the line input recorded.
    for (DWORD type : {MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, MIXERLINE_COMPONENTTYPE_DST_WAVEIN,
                       MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, MIXERLINE_COMPONENTTYPE_SRC_LINE}) {
        // No rejected call changed a level: every stereo volume still holds the reset pair.
        EXPECT_EQ(Values(VolumeOf(type), 2), (std::vector<DWORD>{kFull, kFull})) << std::hex << type;
    }
    // The multiplexer also still selects its first item.
    EXPECT_EQ(Values(mux, 1, 2), (std::vector<DWORD>{1, 0}));
}

// Volume and mute of one line share its record in the card: writers on two
// threads must not undo each other, while a third reads.
TEST_F(MixerApi, WritersOnSeveralThreadsKeepEachOthersChanges) {
    // Volume and mute both belong to the wave-out source line.
    const MIXERLINEA line = mmt::LineOfType(kMixer, MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT);
    const DWORD volume = mmt::ControlOf(kMixer, line.dwLineID, MIXERCONTROL_CONTROLTYPE_VOLUME).dwControlID;
    const DWORD mute = mmt::ControlOf(kMixer, line.dwLineID, MIXERCONTROL_CONTROLTYPE_MUTE).dwControlID;
    constexpr int kRounds = 300;
    std::vector<MMRESULT> volumeResults, muteResults, readResults;
    // Each thread pushes only into its own results vector, and the vectors are read only after
    // every join, so none is shared while the threads run.
    std::thread volumes([&] {
        // Round i writes {i, 2i}, so any consistent pair keeps channel 1 at exactly twice channel
        // 0.
        for (int i = 1; i <= kRounds; ++i) volumeResults.push_back(Write(kMixer, volume, 2, {DWORD(i), DWORD(2 * i)}));
    });
    std::thread mutes([&] {
        // Alternates 1, 0, 1, …, so the last round, 300, leaves 300 % 2.
        for (int i = 1; i <= kRounds; ++i) muteResults.push_back(Write(kMixer, mute, 1, {DWORD(i % 2)}));
    });
    std::thread reader([&] {
        for (int i = 0; i < kRounds; ++i) {
            std::vector<DWORD> values;
            readResults.push_back(Read(kMixer, volume, 2, values));
            // A pair that breaks the 2× relation is torn, except the reset pair {kFull, kFull},
            // which can be read before the first volume write lands. Example: {5, 10} passes,
            // while {5, 8} is recorded as an error.
            if (values.size() == 2 && values[1] != 2 * values[0] && values[0] != kFull) {
                readResults.push_back(MMSYSERR_ERROR);  // a torn pair
            }
        }
    });
    volumes.join();
    mutes.join();
    reader.join();
    // Every call on every thread must have succeeded, and the reader's list must hold no torn-pair
    // entry.
    for (const auto* results : {&volumeResults, &muteResults, &readResults}) {
        for (MMRESULT r : *results) ASSERT_EQ(r, MMSYSERR_NOERROR);
    }
    // Once all threads have joined, the last writes stand: the volume is {300, 600} from round
    // 300, and the mute is 0.
    EXPECT_EQ(Values(volume, 2), (std::vector<DWORD>{kRounds, 2 * kRounds}));
    EXPECT_EQ(Values(mute, 1), (std::vector<DWORD>{kRounds % 2}));
}

}  // namespace
