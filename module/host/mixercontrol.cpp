/*
 * Sets mixer lines through the multimedia mixer API. mixerSetControlDetailsEx finds a destination
 * line by component type and, if asked, a source among its connections. It then either selects
 * that source in the destination's multiplexer or writes a mute or volume control. SetMixer chains
 * these writes into the loopback routing for g_dwRecord and stores the names of failed steps in
 * g_gaps under g_gapsMutex; MixerGaps reads them back. The volume wrappers act on the mixer ids
 * that the mapping code stores in g_uintPlaybackMixer and g_uintRecordMixer.
 */
#include "module/host/mixercontrol.h"

#include <algorithm>
#include <mutex>
#include <string>

#include <vector>

#include "module/host/mixermap.h"
#include "sys/mm/mixer.h"

// Defaults to line in; SetMixer also turns a stored 0 into line in.
std::atomic<DWORD> g_dwRecord{MIXERLINE_COMPONENTTYPE_SRC_LINE};

namespace {

// What the last SetMixer found no control for.
std::mutex g_gapsMutex;
// Replaced whole at the end of each SetMixer; read only under g_gapsMutex.
std::string g_gaps;

}  // namespace

namespace {

// Every mixer call addresses the mixer by its id, so the UINT handed around is a mixer id.
constexpr DWORD kMixerObject = MIXER_OBJECTF_MIXER;

// ONEBYTYPE returns the first control of that type on the line into the single struct; false when
// the line has no such control or the call fails.
bool ControlOfType(UINT mixer, DWORD lineId, DWORD controlType, MIXERCONTROLA* control) {
    *control = MIXERCONTROLA{};
    control->cbStruct = sizeof(MIXERCONTROLA);
    MIXERLINECONTROLSA query{};
    query.cbStruct = sizeof query;
    query.dwLineID = lineId;
    query.dwControlType = controlType;
    query.cControls = 1;
    query.cbmxctrl = sizeof(MIXERCONTROLA);
    query.pamxctrl = control;
    return mixerGetLineControlsA(mixer, &query, kMixerObject | MIXER_GETLINECONTROLSF_ONEBYTYPE) == MMSYSERR_NOERROR;
}

// Selects `target` in the multiplexer: its item on, every other item off.
MMRESULT SelectInMultiplexer(UINT mixer, const MIXERCONTROLA& mux, const MIXERLINEA& target) {
    // A uniform control holds one value for all channels; otherwise each channel has its own. A
    // non-uniform stereo multiplexer with 4 items therefore needs 2 × 4 = 8 entries.
    const DWORD channels = (mux.fdwControl & MIXERCONTROL_CONTROLF_UNIFORM) != 0 ? 1 : target.cChannels;
    const DWORD items = mux.cMultipleItems;
    // Zero channels or items would give empty arrays, which the mixer calls cannot be given.
    if (channels == 0 || items == 0) return MMSYSERR_INVALPARAM;
    std::vector<MIXERCONTROLDETAILS_LISTTEXTA> texts(std::size_t{channels} * items);
    MIXERCONTROLDETAILS details{};
    details.cbStruct = sizeof details;
    details.dwControlID = mux.dwControlID;
    details.cChannels = channels;
    details.cMultipleItems = items;
    details.cbDetails = sizeof(MIXERCONTROLDETAILS_LISTTEXTA);
    details.paDetails = texts.data();
    // The list texts come first, because each item's dwParam1 holds the line id of the source it
    // stands for.
    MMRESULT mr = mixerGetControlDetailsA(mixer, &details, kMixerObject | MIXER_GETCONTROLDETAILSF_LISTTEXT);
    if (mr != MMSYSERR_NOERROR) return mr;
    std::vector<MIXERCONTROLDETAILS_BOOLEAN> values(texts.size());
    details.cbDetails = sizeof(MIXERCONTROLDETAILS_BOOLEAN);
    details.paDetails = values.data();
    mr = mixerGetControlDetailsA(mixer, &details, kMixerObject | MIXER_GETCONTROLDETAILSF_VALUE);
    if (mr != MMSYSERR_NOERROR) return mr;
    // Texts and values share the same index layout. The item whose line id is the target's becomes
    // 1 on every channel and all others become 0, so exactly one source stays selected.
    for (std::size_t i = 0; i < values.size(); ++i) values[i].fValue = texts[i].dwParam1 == target.dwLineID ? 1 : 0;
    return mixerSetControlDetails(mixer, &details, kMixerObject | MIXER_SETCONTROLDETAILSF_VALUE);
}

MMRESULT WriteControl(UINT mixer, const MIXERLINEA& target, DWORD controlType, DWORD value) {
    MIXERCONTROLA control{};
    if (!ControlOfType(mixer, target.dwLineID, controlType, &control)) return MIXERR_INVALCONTROL;
    MIXERCONTROLDETAILS details{};
    details.cbStruct = sizeof details;
    details.dwControlID = control.dwControlID;
    if (controlType == MIXERCONTROL_CONTROLTYPE_MUTE) {
        // The value is inverted: 0 asks for muted (fValue 1), and anything else asks for unmuted.
        // One channel writes a single value for the whole line.
        MIXERCONTROLDETAILS_BOOLEAN mute{value == 0 ? 1 : 0};
        details.cChannels = 1;
        details.cbDetails = sizeof mute;
        details.paDetails = &mute;
        return mixerSetControlDetails(mixer, &details, kMixerObject | MIXER_SETCONTROLDETAILSF_VALUE);
    }
    if (controlType == MIXERCONTROL_CONTROLTYPE_VOLUME) {
        const DWORD minimum = control.Bounds.dwMinimum;
        const DWORD maximum = control.Bounds.dwMaximum;
        // Integer arithmetic. With bounds 0 and 65535, 50 gives 65535/100 = 655, then × 50 =
        // 32750, while 100 would give only 65500. That is why 0 and 100 are forced to the exact
        // bounds.
        DWORD level = (minimum + maximum) / 100 * value;
        if (value == 0) level = minimum;
        if (value == 100) level = maximum;
        // Clamped to 1 or 2 to fit the two-entry levels array: a mono or zero-channel line writes
        // one value, and a 6-channel line writes two.
        const DWORD channels = target.cChannels == 0 ? 1 : (target.cChannels > 2 ? 2 : target.cChannels);
        MIXERCONTROLDETAILS_UNSIGNED levels[2] = {{level}, {level}};
        details.cChannels = channels;
        details.cbDetails = sizeof(MIXERCONTROLDETAILS_UNSIGNED);
        details.paDetails = levels;
        return mixerSetControlDetails(mixer, &details, kMixerObject | MIXER_SETCONTROLDETAILSF_VALUE);
    }
    // Control types other than mute and volume are refused, and the caller then returns 0.
    return MMSYSERR_INVALPARAM;
}

// The destination line of `destinationType`.
bool FindDestination(UINT mixer, DWORD destinationType, MIXERLINEA* destination) {
    *destination = MIXERLINEA{};
    destination->cbStruct = sizeof *destination;
    destination->dwComponentType = destinationType;
    // By component type, the mixer returns the first destination of that type.
    return mixerGetLineInfoA(mixer, destination, kMixerObject | MIXER_GETLINEINFOF_COMPONENTTYPE) == MMSYSERR_NOERROR;
}

// The source line of `sourceType` among the destination's connections.
bool FindSource(UINT mixer, const MIXERLINEA& destination, DWORD sourceType, MIXERLINEA* found) {
    // A linear scan in which the first matching source wins; sources whose info call fails are
    // skipped.
    for (DWORD source = 0; source < destination.cConnections; ++source) {
        MIXERLINEA line{};
        line.cbStruct = sizeof line;
        line.dwDestination = destination.dwDestination;
        line.dwSource = source;
        if (mixerGetLineInfoA(mixer, &line, kMixerObject | MIXER_GETLINEINFOF_SOURCE) == MMSYSERR_NOERROR &&
            line.dwComponentType == sourceType) {
            *found = line;
            return true;
        }
    }
    return false;
}

// Whether the destination of `destinationType` has a source line of `sourceType`.
bool HasSource(UINT mixer, DWORD destinationType, DWORD sourceType) {
    MIXERLINEA destination;
    MIXERLINEA line;
    // Lets SetMixer tell a source that is absent from a write that failed.
    return FindDestination(mixer, destinationType, &destination) && FindSource(mixer, destination, sourceType, &line);
}

}  // namespace

int mixerSetControlDetailsEx(UINT mixer, DWORD destinationType, DWORD sourceType, DWORD controlType, DWORD value) {
    // Without a mapped mixer nothing is called and the request counts as failed.
    if (mixer == kNoMixer) return 0;
    MIXERLINEA destination;
    if (!FindDestination(mixer, destinationType, &destination)) return 0;
    // Where the destination records one source at a time, "mute the others" means
    // "select this one"; a destination without a multiplexer mutes line by line.
    MIXERCONTROLA mux{};
    // With a multiplexer the value is ignored, and the named source is selected whether the
    // request is mute or unmute.
    const bool select = sourceType != 0 && controlType == MIXERCONTROL_CONTROLTYPE_MUTE &&
                        ControlOfType(mixer, destination.dwLineID, MIXERCONTROL_CONTROLTYPE_MUX, &mux);

    // A sourceType of 0 addresses the destination line itself.
    MIXERLINEA target = destination;
    if (sourceType != 0 && !FindSource(mixer, destination, sourceType, &target)) return 0;
    const MMRESULT mr = select ? SelectInMultiplexer(mixer, mux, target) : WriteControl(mixer, target, controlType, value);
    return mr == MMSYSERR_NOERROR ? 1 : 0;
}

int SetMixer(BOOL setLevels) {
    // A stored 0 becomes line in and is written back, so later readers of g_dwRecord see the same
    // source.
    DWORD record = g_dwRecord.load();
    if (record == 0) {
        record = MIXERLINE_COMPONENTTYPE_SRC_LINE;
        g_dwRecord = record;
    }
    // Line in pairs with microphone as the other source; any other record value pairs with line
    // in.
    const DWORD other =
        record == MIXERLINE_COMPONENTTYPE_SRC_LINE ? MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE : MIXERLINE_COMPONENTTYPE_SRC_LINE;
    constexpr DWORD kWaveIn = MIXERLINE_COMPONENTTYPE_DST_WAVEIN;
    constexpr DWORD kSpeakers = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
    constexpr DWORD kMute = MIXERCONTROL_CONTROLTYPE_MUTE;
    constexpr DWORD kVolume = MIXERCONTROL_CONTROLTYPE_VOLUME;
    const UINT play = g_uintPlaybackMixer;
    const UINT rec = g_uintRecordMixer;

    // Every step runs whatever the one before answered, so the card ends up as
    // close to the routing as it can; any failure is reported, and named.
    int ok = 1;
    std::vector<std::string> gaps;
    // ok is ANDed with each result, so one failed step makes the whole call 0. Gaps are kept once
    // per name.
    auto step = [&ok, &gaps](int result, const std::string& what) {
        ok &= result;
        if (result == 0 && std::find(gaps.begin(), gaps.end(), what) == gaps.end()) gaps.push_back(what);
    };
    const char* recordName = record == MIXERLINE_COMPONENTTYPE_SRC_LINE ? "line in" : "microphone";
    const std::string otherOff = std::string("recording: ") + (record == MIXERLINE_COMPONENTTYPE_SRC_LINE
                                                                    ? "switching the microphone off"
                                                                    : "switching the line in off");
    // On a wave-in with a multiplexer this "mute" selects the other source. The selection of the
    // record source further down replaces it; running that step before this one would leave the
    // wrong source selected.
    step(mixerSetControlDetailsEx(rec, kWaveIn, other, kMute, 0), otherOff);

    // A speakers destination without a line or microphone source has nothing to
    // silence there: not a failure.
    for (DWORD input : {MIXERLINE_COMPONENTTYPE_SRC_LINE, MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE}) {
        // A failed mute still counts as done when the playback mixer exists but its speakers have
        // no such source. Without a playback mixer HasSource is not asked, and the gap is folded
        // into "no mixer" below.
        const int muted = mixerSetControlDetailsEx(play, kSpeakers, input, kMute, 0);
        step(muted != 0 || (play != kNoMixer && !HasSource(play, kSpeakers, input)) ? 1 : 0,
             input == MIXERLINE_COMPONENTTYPE_SRC_LINE ? "playback: the line in's switch"
                                                       : "playback: the microphone's switch");
    }
    // Value 1 unmutes the speakers' own line.
    step(mixerSetControlDetailsEx(play, kSpeakers, 0, kMute, 1), "playback: the speakers' switch");
    if (setLevels) step(mixerSetControlDetailsEx(play, kSpeakers, 0, kVolume, 100), "playback: the speakers' volume");
    step(mixerSetControlDetailsEx(play, kSpeakers, MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, kMute, 1),
         "playback: the wave output's switch");
    if (setLevels) {
        step(mixerSetControlDetailsEx(play, kSpeakers, MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, kVolume, 100),
             "playback: the wave output's volume");
    }

    step(mixerSetControlDetailsEx(rec, kWaveIn, 0, kMute, 1), "recording: the switch");
    if (setLevels) step(mixerSetControlDetailsEx(rec, kWaveIn, 0, kVolume, 100), "recording: the volume");
    const std::string recordSwitch = std::string("recording: the ") + recordName + "'s selection or switch";
    const std::string recordVolume = std::string("recording: the ") + recordName + "'s volume";
    // Must come after the other source's step, since both may act on the same multiplexer and the
    // last selection stands.
    step(mixerSetControlDetailsEx(rec, kWaveIn, record, kMute, 1), recordSwitch);
    if (setLevels) step(mixerSetControlDetailsEx(rec, kWaveIn, record, kVolume, 100), recordVolume);
    // A side without a mixer is one gap, not each of its controls.
    std::string said;
    // Each missing side is moved to the front, playback first and then recording. With both sides
    // missing the text starts "recording: no mixer, playback: no mixer".
    for (const char* side : {"playback: ", "recording: "}) {
        // The first letter of the prefix picks the mixer: 'p' playback, otherwise record.
        if ((side[0] == 'p' ? play : rec) != kNoMixer) continue;
        std::erase_if(gaps, [side](const std::string& gap) { return gap.rfind(side, 0) == 0; });
        gaps.insert(gaps.begin(), std::string(side) + "no mixer");
    }
    // Gaps are joined with ", ", so no failed step leaves an empty string.
    for (const std::string& gap : gaps) said += (said.empty() ? "" : ", ") + gap;
    {
        std::lock_guard<std::mutex> lock(g_gapsMutex);
        g_gaps = said;
    }
    return ok;
}

std::string MixerGaps() {
    std::lock_guard<std::mutex> lock(g_gapsMutex);
    return g_gaps;
}

int SetPlaybackVolume(DWORD percent) {
    return mixerSetControlDetailsEx(g_uintPlaybackMixer, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, 0,
                                    MIXERCONTROL_CONTROLTYPE_VOLUME, percent);
}

// Checks for the control without writing anything.
bool HasPlaybackVolume() {
    const UINT mixer = g_uintPlaybackMixer;
    MIXERLINEA speakers;
    MIXERCONTROLA control;
    return mixer != kNoMixer && FindDestination(mixer, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, &speakers) &&
           ControlOfType(mixer, speakers.dwLineID, MIXERCONTROL_CONTROLTYPE_VOLUME, &control);
}

int SetRecordingVolume(DWORD percent) {
    const int destination = mixerSetControlDetailsEx(g_uintRecordMixer, MIXERLINE_COMPONENTTYPE_DST_WAVEIN, 0,
                                                     MIXERCONTROL_CONTROLTYPE_VOLUME, percent);
    // Uses g_dwRecord as stored: a 0 here addresses the destination line a second time instead of
    // line in.
    const int source = mixerSetControlDetailsEx(g_uintRecordMixer, MIXERLINE_COMPONENTTYPE_DST_WAVEIN, g_dwRecord.load(),
                                                MIXERCONTROL_CONTROLTYPE_VOLUME, percent);
    // Both writes run whatever the first one returned; the result is 1 only when both succeeded.
    return destination & source;
}
