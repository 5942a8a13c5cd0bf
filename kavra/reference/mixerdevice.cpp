/*
 * Presents a card's MixerModel to the multimedia mixer API. A fixed table maps each control id to
 * a kind and a model line, and Layout builds the line and control records that Info reports. Read
 * and Write look a control up in that table, refuse volume ids while the card's settings turn
 * levels off, and translate between the API's value vectors and the model's LineLevel or recorded
 * source. Settings are loaded at every call, not cached. CardMixer keeps one mixer per card index
 * for the process, made on first request.
 */
#include "kavra/reference/mixerdevice.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <vector>

#include "kavra/reference/backend.h"
#include "kavra/reference/settings.h"
#include "sys/mmbase/mixerdefs.h"

namespace kavra::reference {
namespace {

// Line ids as Layout reports them; kPlaces reaches the model through MixerLine, not through these
// ids.
constexpr DWORD kSpeakersId = 0xFFFF0000;
constexpr DWORD kWaveInId = 0xFFFF0001;
constexpr DWORD kWaveOutId = 0x00000000;
constexpr DWORD kLineId = 0x00000001;
constexpr DWORD kMicrophoneId = 0x00010001;

enum class Kind { Volume, Mute, Multiplexer };

struct ControlPlace {
    DWORD controlId;
    Kind kind;
    MixerLine line;
    // 1 for the microphone, so its volume reads and writes a single value.
    DWORD channels;  // of the line
};

// Every control of the card: which model line it works on.
constexpr ControlPlace kPlaces[] = {
    {1, Kind::Volume, MixerLine::Speakers, 2},    {2, Kind::Mute, MixerLine::Speakers, 2},
    {3, Kind::Volume, MixerLine::WaveIn, 2},      {4, Kind::Mute, MixerLine::WaveIn, 2},
    {5, Kind::Multiplexer, MixerLine::WaveIn, 2}, {6, Kind::Volume, MixerLine::WaveOut, 2},
    {7, Kind::Mute, MixerLine::WaveOut, 2},       {8, Kind::Volume, MixerLine::Line, 2},
    {9, Kind::Mute, MixerLine::Line, 2},          {10, Kind::Volume, MixerLine::Microphone, 1},
    {11, Kind::Mute, MixerLine::Microphone, 1},
};

// Linear search over the table; a null result for an unknown id becomes MIXERR_INVALCONTROL in
// Read and Write.
const ControlPlace* PlaceOf(DWORD controlId) {
    for (const ControlPlace& place : kPlaces) {
        if (place.controlId == controlId) return &place;
    }
    return nullptr;
}

// Range and step count both equal kFullLevel, the model's own scale, so a written value goes to
// the model unchanged.
MixerControlInfo Volume(DWORD id, DWORD line) {
    MixerControlInfo c;
    c.controlId = id;
    c.lineId = line;
    c.controlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
    c.minimum = 0;
    c.maximum = kFullLevel;
    c.steps = kFullLevel;
    c.shortName = "Volume";
    c.name = "Volume";
    return c;
}

MixerControlInfo Mute(DWORD id, DWORD line) {
    MixerControlInfo c;
    c.controlId = id;
    c.lineId = line;
    c.controlType = MIXERCONTROL_CONTROLTYPE_MUTE;
    // Uniform: one value for all channels, which is why Write accepts exactly one value for a
    // mute.
    c.flags = MIXERCONTROL_CONTROLF_UNIFORM;
    c.minimum = 0;
    c.maximum = 1;
    c.steps = 1;
    c.shortName = "Mute";
    c.name = "Mute";
    return c;
}

// Without levels the card's mixer has no volume controls (a digital loopback's
// has none): mutes and the multiplexer stay.
MixerInfo Layout(int index, bool levels) {
    MixerInfo info;
    info.name = CardName(index);
    info.manufacturerId = kManufacturerId;
    info.productId = kMixerProductId;
    info.driverVersion = kDriverVersion;
    // Speakers is destination 0 and wave in destination 1; each source line below names its
    // destination and its index among that destination's sources.
    info.destinations = 2;
    const auto line = [](DWORD id, DWORD destination, DWORD source, DWORD type, DWORD channels, int flow,
                         const char* shortName, const char* name) {
        MixerLineInfo l;
        l.lineId = id;
        l.destination = destination;
        l.source = source;
        l.componentType = type;
        l.channels = channels;
        l.targetFlow = flow;
        l.shortName = shortName;
        l.name = name;
        return l;
    };
    const int render = static_cast<int>(KAVRADEVICE_DATAFLOW_RENDER);
    const int capture = static_cast<int>(KAVRADEVICE_DATAFLOW_CAPTURE);
    info.lines = {
        line(kSpeakersId, 0, kMixerNoSource, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, 2, render, "Speakers", "Speakers"),
        line(kWaveInId, 1, kMixerNoSource, MIXERLINE_COMPONENTTYPE_DST_WAVEIN, 2, capture, "Wave In", "Wave In"),
        line(kWaveOutId, 0, 0, MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, 2, render, "Wave", "Wave Out"),
        line(kLineId, 1, 0, MIXERLINE_COMPONENTTYPE_SRC_LINE, 2, -1, "Line In", "Line In"),
        line(kMicrophoneId, 1, 1, MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, 1, -1, "Mic", "Microphone"),
    };
    MixerControlInfo multiplexer;
    multiplexer.controlId = 5;
    multiplexer.lineId = kWaveInId;
    multiplexer.controlType = MIXERCONTROL_CONTROLTYPE_MUX;
    // Multiple: the value vector has one entry per item (line in, then microphone), not per
    // channel.
    multiplexer.flags = MIXERCONTROL_CONTROLF_UNIFORM | MIXERCONTROL_CONTROLF_MULTIPLE;
    multiplexer.minimum = 0;
    multiplexer.maximum = 1;
    multiplexer.steps = 1;
    multiplexer.items = {{kLineId, MIXERLINE_COMPONENTTYPE_SRC_LINE, "Line In"},
                         {kMicrophoneId, MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, "Microphone"}};
    multiplexer.shortName = "Source";
    multiplexer.name = "Recording Source";
    info.controls = {Volume(1, kSpeakersId),  Mute(2, kSpeakersId),     Volume(3, kWaveInId),
                     Mute(4, kWaveInId),      multiplexer,              Volume(6, kWaveOutId),
                     Mute(7, kWaveOutId),     Volume(8, kLineId),       Mute(9, kLineId),
                     Volume(10, kMicrophoneId), Mute(11, kMicrophoneId)};
    // Only volumes are removed, so mutes and the multiplexer keep the same ids in both layouts.
    if (!levels) {
        std::erase_if(info.controls,
                      [](const MixerControlInfo& c) { return c.controlType == MIXERCONTROL_CONTROLTYPE_VOLUME; });
    }
    return info;
}

class ReferenceMixer final : public Mixer {
public:
    explicit ReferenceMixer(int index) : index_(index), withLevels_(Layout(index, true)), withoutLevels_(Layout(index, false)) {}

    // The card's settings are read at each call: the mixer outlives sessions.
    const MixerInfo& Info() const override { return HasLevels() ? withLevels_ : withoutLevels_; }

    MMRESULT Read(DWORD controlId, std::vector<DWORD>& values) override {
        const ControlPlace* place = PlaceOf(controlId);
        // Volume controls are absent from the levels-off layout, so they are refused here too.
        if (place == nullptr || (place->kind == Kind::Volume && !HasLevels())) return MIXERR_INVALCONTROL;
        MixerModel& model = CardAt(index_)->Mixer();
        const LineLevel level = model.Level(place->line);
        switch (place->kind) {
            case Kind::Volume:
                // A mono line reports the larger of the model's two channels; for levels written
                // through Write they are equal.
                values = place->channels == 1 ? std::vector<DWORD>{std::max(level.left, level.right)}
                                              : std::vector<DWORD>{level.left, level.right};
                break;
            case Kind::Mute:
                values = {level.mute ? 1u : 0u};
                break;
            case Kind::Multiplexer: {
                const MixerLine recorded = model.Recorded();
                // One flag per multiplexer item, in Layout's item order.
                values = {recorded == MixerLine::Line ? 1u : 0u, recorded == MixerLine::Microphone ? 1u : 0u};
                break;
            }
        }
        return MMSYSERR_NOERROR;
    }

    MMRESULT Write(DWORD controlId, const std::vector<DWORD>& values) override {
        const ControlPlace* place = PlaceOf(controlId);
        if (place == nullptr || (place->kind == Kind::Volume && !HasLevels())) return MIXERR_INVALCONTROL;
        MixerModel& model = CardAt(index_)->Mixer();
        // Volume and mute share a line's record: one write at a time keeps both.
        std::lock_guard<std::mutex> lock(mutex_);
        switch (place->kind) {
            case Kind::Volume: {
                if (values.size() != place->channels) return MMSYSERR_INVALPARAM;
                // Values above full are refused here rather than left to SetLevel's clamp.
                if (std::any_of(values.begin(), values.end(), [](DWORD v) { return v > kFullLevel; })) {
                    return MMSYSERR_INVALPARAM;
                }
                // The fault: the write is taken, the level stays.
                if (IgnoresWrites()) return MMSYSERR_NOERROR;
                LineLevel level = model.Level(place->line);
                // For a mono line front and back are the same element, so both model channels take
                // its one value.
                level.left = values.front();
                level.right = values.back();
                model.SetLevel(place->line, level);
                return MMSYSERR_NOERROR;
            }
            case Kind::Mute: {
                if (values.size() != 1 || values[0] > 1) return MMSYSERR_INVALPARAM;
                LineLevel level = model.Level(place->line);
                level.mute = values[0] != 0;
                model.SetLevel(place->line, level);
                return MMSYSERR_NOERROR;
            }
            case Kind::Multiplexer: {
                // Exactly one item set: {1,0} selects the line input, {0,1} the microphone; {1,1}
                // and {0,0} are refused.
                if (values.size() != 2 || values[0] > 1 || values[1] > 1 || values[0] + values[1] != 1) {
                    return MMSYSERR_INVALPARAM;
                }
                model.SetRecorded(values[0] != 0 ? MixerLine::Line : MixerLine::Microphone);
                return MMSYSERR_NOERROR;
            }
        }
        return MMSYSERR_ERROR;
    }

private:
    // Mixer faults are read at each write: the mixer has no session to hold them.
    bool IgnoresWrites() const {
        return LoadSettings().card[static_cast<std::size_t>(index_)].faults.mixerIgnoresWrites;
    }
    // Read by Info, Read and Write, so turning levels off hides and refuses the volume controls
    // from the next call on.
    bool HasLevels() const { return LoadSettings().card[static_cast<std::size_t>(index_)].mixerLevels; }

    const int index_;
    const MixerInfo withLevels_;
    const MixerInfo withoutLevels_;
    std::mutex mutex_;
};

}  // namespace

std::shared_ptr<Mixer> CardMixer(int index) {
    // Function-local statics guarded by this mutex, so two first calls for the same index make a
    // single mixer.
    static std::mutex mutex;
    static std::array<std::shared_ptr<Mixer>, kMaxCards> mixers;
    std::lock_guard<std::mutex> lock(mutex);
    // at throws std::out_of_range for an index outside 0..kMaxCards-1.
    auto& mixer = mixers.at(static_cast<std::size_t>(index));
    if (!mixer) mixer = std::make_shared<ReferenceMixer>(index);
    return mixer;
}

}  // namespace kavra::reference
