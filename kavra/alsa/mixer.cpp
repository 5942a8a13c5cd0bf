/*
 * Opens an ALSA simple mixer on a control device and copies what each simple element offers into
 * an ElementRecord. LayoutOf then turns those records into multimedia mixer lines and controls,
 * pairing each control with a ControlBinding that names its element, side and kind. Read and Write
 * find a control's binding by id, take the mixer's mutex and look the element up anew by name and
 * index on every call. Levels cross between the 0..65535 scale and each element's raw range
 * through RawOf and LevelOf. The layout is built once in Open and kept by the AlsaMixer.
 */
#include "kavra/alsa/mixer.h"

#include <algorithm>
#include <cctype>

#include "kavra/core/debug.h"
#include "sys/mmbase/mixerdefs.h"

namespace kavra::alsa {
namespace {

// Full scale of every volume level; RawOf and LevelOf map 0..65535 onto an element's own raw
// range.
constexpr DWORD kFullLevel = 65535;
// A destination's line id is this mask ORed with its index, so it cannot equal a source's id,
// whose high half holds a small ordinal. For example, destination 1 is 0xFFFF0001 and its first
// source is 0x00000001.
constexpr DWORD kDestinationBit = 0xFFFF0000;

struct SelemIdFree {
    void operator()(snd_mixer_selem_id_t* id) const { snd_mixer_selem_id_free(id); }
};
using SelemId = std::unique_ptr<snd_mixer_selem_id_t, SelemIdFree>;

// Only the text is lowered, so `word` must already be lower case. A match anywhere counts, so "Mic
// Boost" contains "mic".
bool Contains(const std::string& text, const char* word) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower.find(word) != std::string::npos;
}

// Only index 0 of a name is considered; "Mic",1 is never picked for a line.
const ElementRecord* Find(const std::vector<ElementRecord>& elements, const char* name) {
    for (const ElementRecord& element : elements) {
        if (element.name == name && element.index == 0) return &element;
    }
    return nullptr;
}

// Null counts as not playing, so a missing element fails the test.
bool Plays(const ElementRecord* element) {
    return element != nullptr && (element->playbackVolume || element->playbackSwitch);
}

bool Records(const ElementRecord* element) {
    return element != nullptr && (element->captureVolume || element->captureSwitch);
}

// The item of a capture enumeration that selects an input ("line", "mic").
int EnumItemFor(const ElementRecord& element, const char* word) {
    for (std::size_t i = 0; i < element.captureEnumItems.size(); ++i) {
        if (Contains(element.captureEnumItems[i], word)) return static_cast<int>(i);
    }
    return -1;
}

// Builds the lines and their controls in order.
class Builder {
public:
    // Writes straight into `layout_`. Line ids it returns are final, but control ids are
    // provisional until LayoutOf sorts and renumbers them.
    explicit Builder(MixerLayout& layout) : layout_(layout) {}

    DWORD Destination(DWORD type, DWORD channels, int flow, const char* shortName, const char* name) {
        // Destinations are indexed 0, 1, ... in call order. info.destinations is both the counter
        // and the final count.
        const DWORD destination = layout_.info.destinations++;
        return Add(kDestinationBit | destination, destination, kMixerNoSource, type, channels, flow, shortName, name);
    }

    DWORD Source(DWORD destination, DWORD type, DWORD channels, int flow, const char* shortName, const char* name) {
        // The ordinal is the number of sources already under this destination. Sources of one
        // destination are numbered 0, 1, 2 in the order added, whatever is added to other
        // destinations in between.
        DWORD source = 0;
        for (const MixerLineInfo& line : layout_.info.lines) {
            if (line.source != kMixerNoSource && line.destination == destination) ++source;
        }
        return Add((source << 16) | destination, destination, source, type, channels, flow, shortName, name);
    }

    DWORD Add(DWORD lineId, DWORD destination, DWORD source, DWORD type, DWORD channels, int flow,
              const char* shortName, const char* name) {
        MixerLineInfo line;
        line.lineId = lineId;
        line.destination = destination;
        line.source = source;
        line.componentType = type;
        line.channels = channels;
        line.targetFlow = flow;
        line.shortName = shortName;
        line.name = name;
        layout_.info.lines.push_back(line);
        return lineId;
    }

    // The element's volume and switch on one side, as the line's volume and mute.
    void Controls(DWORD lineId, DWORD channels, const ElementRecord& element, bool capture) {
        const bool volume = capture ? element.captureVolume : element.playbackVolume;
        // A capture switch in an exclusive group is not offered as a mute, because LayoutOf offers
        // such switches as multiplexer items.
        const bool toggle = capture ? element.captureSwitch && !element.captureExclusive : element.playbackSwitch;
        if (volume) {
            MixerControlInfo& c = Add(lineId, MIXERCONTROL_CONTROLTYPE_VOLUME, 0, "Volume", "Volume");
            // Volumes are given 65535 steps over 0..65535, matching the scale RawOf and LevelOf
            // use.
            c.maximum = kFullLevel;
            c.steps = kFullLevel;
            Bind(ControlBinding::Kind::Volume, capture, channels, element);
        }
        if (toggle) {
            // Uniform, so one value covers every channel; the binding is made with 1 channel to
            // match.
            MixerControlInfo& c = Add(lineId, MIXERCONTROL_CONTROLTYPE_MUTE, MIXERCONTROL_CONTROLF_UNIFORM, "Mute", "Mute");
            c.maximum = 1;
            c.steps = 1;
            Bind(ControlBinding::Kind::Mute, capture, 1, element);
        }
    }

    // The caller fills in the binding's kind and element details; this sets only its control id
    // and marks it as capture.
    MixerControlInfo& Multiplexer(DWORD lineId, std::vector<MixerItemInfo> items, ControlBinding binding) {
        MixerControlInfo& c = Add(lineId, MIXERCONTROL_CONTROLTYPE_MUX,
                                  MIXERCONTROL_CONTROLF_UNIFORM | MIXERCONTROL_CONTROLF_MULTIPLE, "Source",
                                  "Recording Source");
        c.maximum = 1;
        c.steps = 1;
        c.items = std::move(items);
        binding.controlId = c.controlId;
        binding.capture = true;
        layout_.bindings.push_back(std::move(binding));
        return c;
    }

private:
    MixerControlInfo& Add(DWORD lineId, DWORD type, DWORD flags, const char* shortName, const char* name) {
        MixerControlInfo c;
        // Provisional ids count 1, 2, 3 in the order controls are added.
        c.controlId = static_cast<DWORD>(layout_.info.controls.size() + 1);
        c.lineId = lineId;
        c.controlType = type;
        c.flags = flags;
        c.shortName = shortName;
        c.name = name;
        layout_.info.controls.push_back(std::move(c));
        // The returned reference is invalidated by the next control added, so callers set maximum
        // and steps before adding another control.
        return layout_.info.controls.back();
    }

    void Bind(ControlBinding::Kind kind, bool capture, DWORD channels, const ElementRecord& element) {
        ControlBinding binding;
        // Right after Add, the vector's size equals the id of the control just added, so the
        // binding attaches to it.
        binding.controlId = static_cast<DWORD>(layout_.info.controls.size());
        binding.kind = kind;
        binding.capture = capture;
        binding.channels = channels;
        binding.element = element.name;
        binding.index = element.index;
        layout_.bindings.push_back(std::move(binding));
    }

    MixerLayout& layout_;
};

// Any element that is not mono is treated as 2 channels; Write still sets channels beyond left and
// right.
DWORD Channels(const ElementRecord& element, bool capture) {
    return (capture ? element.captureMono : element.playbackMono) ? 1 : 2;
}

}  // namespace

// Levels above 65535 are capped, and the result is rounded to the nearest raw step. Example with
// range 0..31: level 32768 gives 31 * 32768 / 65535 = 15.5 + 0.5, which becomes 16. An empty or
// inverted range always yields the minimum.
long RawOf(DWORD level, long minimum, long maximum) {
    if (maximum <= minimum) return minimum;
    const long double span = static_cast<long double>(maximum) - static_cast<long double>(minimum);
    return minimum + static_cast<long>(span * std::min<DWORD>(level, kFullLevel) / kFullLevel + 0.5L);
}

// The reverse of RawOf, with the raw value clamped into range first. Example with range 0..31: raw
// 16 gives 16 * 65535 / 31 = 33824.5 + 0.5, which becomes 33825. With an empty range the level is
// full if raw reaches the maximum and 0 otherwise.
DWORD LevelOf(long raw, long minimum, long maximum) {
    if (maximum <= minimum) return raw >= maximum ? kFullLevel : 0;
    raw = std::clamp(raw, minimum, maximum);
    const long double span = static_cast<long double>(maximum) - static_cast<long double>(minimum);
    return static_cast<DWORD>((static_cast<long double>(raw) - minimum) * kFullLevel / span + 0.5L);
}

// Builds up to two destinations, Speakers and Wave In. Under Speakers go playable PCM, Line and
// Mic elements; under Wave In go recording Line and Mic. Each line gets volume and mute controls
// where its element allows them. Wave In also gets a recording-source multiplexer, backed either
// by a capture enumeration or by exclusive capture switches.
MixerLayout LayoutOf(const std::string& mixerName, const std::vector<ElementRecord>& elements) {
    MixerLayout layout;
    layout.info.name = mixerName;
    Builder build(layout);
    const int render = static_cast<int>(KAVRADEVICE_DATAFLOW_RENDER);
    const int capture = static_cast<int>(KAVRADEVICE_DATAFLOW_CAPTURE);

    // Master is used only if it plays. Otherwise Speaker is tried, and it too must play or there
    // is no Speakers destination.
    const ElementRecord* speakers = Plays(Find(elements, "Master")) ? Find(elements, "Master") : Find(elements, "Speaker");
    if (!Plays(speakers)) speakers = nullptr;
    const ElementRecord* pcm = Find(elements, "PCM");
    const ElementRecord* line = Find(elements, "Line");
    const ElementRecord* mic = Find(elements, "Mic");
    const ElementRecord* recorder = Find(elements, "Capture");
    if (!Records(recorder)) recorder = nullptr;
    const ElementRecord* choice = nullptr;  // a capture enumeration naming an input
    // The first element, in the order the mixer listed them, whose capture items mention line or
    // mic becomes the multiplexer's backing element.
    for (const ElementRecord& element : elements) {
        if (EnumItemFor(element, "line") >= 0 || EnumItemFor(element, "mic") >= 0) {
            choice = &element;
            break;
        }
    }
    // Line records if it has its own capture volume or switch, or if the enumeration offers a line
    // item; the same holds for the microphone.
    const bool lineRecords = Records(line) || (choice != nullptr && EnumItemFor(*choice, "line") >= 0);
    const bool micRecords = Records(mic) || (choice != nullptr && EnumItemFor(*choice, "mic") >= 0);

    // Destinations first, then the sources, as the lines are listed.
    DWORD speakersId = kMixerNoSource;
    DWORD waveInId = kMixerNoSource;
    if (speakers != nullptr) {
        speakersId = build.Destination(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, Channels(*speakers, false), render,
                                       "Speakers", "Speakers");
    }
    // Wave In exists as soon as anything can record. Without a Capture element it defaults to 2
    // channels.
    if (recorder != nullptr || lineRecords || micRecords) {
        waveInId = build.Destination(MIXERLINE_COMPONENTTYPE_DST_WAVEIN,
                                     recorder != nullptr ? Channels(*recorder, true) : 2, capture, "Wave In", "Wave In");
    }
    // A destination's controls follow it; the lines list stays destinations first,
    // so sources are added after every destination's controls.
    if (speakers != nullptr) build.Controls(speakersId, Channels(*speakers, false), *speakers, false);
    DWORD lineInId = kMixerNoSource;
    DWORD micInId = kMixerNoSource;
    if (waveInId != kMixerNoSource) {
        if (recorder != nullptr) build.Controls(waveInId, Channels(*recorder, true), *recorder, true);
        // The multiplexer's items name source lines, whose ids follow from their
        // order under wave in: line first, then the microphone.
        const DWORD destination = waveInId & 0xFFFF;
        // Example with Speakers as destination 0 and Wave In as 1: lineInId is 0x00000001, and
        // micInId is 0x00010001, or 0x00000001 when line cannot record.
        lineInId = lineRecords ? destination : kMixerNoSource;
        micInId = micRecords ? ((lineRecords ? 1u : 0u) << 16 | destination) : kMixerNoSource;
        std::vector<MixerItemInfo> items;
        ControlBinding binding;
        if (choice != nullptr) {
            binding.kind = ControlBinding::Kind::EnumMultiplexer;
            binding.element = choice->name;
            binding.index = choice->index;
            // Items and enumItems grow together, so item k of the control selects enumItems[k] of
            // the element.
            if (const int i = EnumItemFor(*choice, "line"); i >= 0 && lineRecords) {
                items.push_back({lineInId, MIXERLINE_COMPONENTTYPE_SRC_LINE, "Line In"});
                binding.enumItems.push_back(static_cast<unsigned>(i));
            }
            if (const int i = EnumItemFor(*choice, "mic"); i >= 0 && micRecords) {
                items.push_back({micInId, MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, "Microphone"});
                binding.enumItems.push_back(static_cast<unsigned>(i));
            }
        } else {
            binding.kind = ControlBinding::Kind::SwitchMultiplexer;
            // Only exclusive capture switches become items here; Controls leaves them out as
            // mutes.
            if (line != nullptr && line->captureSwitch && line->captureExclusive) {
                items.push_back({lineInId, MIXERLINE_COMPONENTTYPE_SRC_LINE, "Line In"});
                binding.switchElements.emplace_back(line->name, line->index);
            }
            if (mic != nullptr && mic->captureSwitch && mic->captureExclusive) {
                items.push_back({micInId, MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, "Microphone"});
                binding.switchElements.emplace_back(mic->name, mic->index);
            }
        }
        // With no items the multiplexer is not added and the prepared binding is dropped.
        if (!items.empty()) build.Multiplexer(waveInId, std::move(items), std::move(binding));
    }
    if (speakers != nullptr) {
        const DWORD d = speakersId & 0xFFFF;
        if (Plays(pcm)) {
            const DWORD id = build.Source(d, MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, Channels(*pcm, false), render, "Wave",
                                          "Wave Out");
            build.Controls(id, Channels(*pcm, false), *pcm, false);
        }
        if (Plays(line)) {
            // These sources get target flow -1, meaning no wave device lies behind them.
            const DWORD id = build.Source(d, MIXERLINE_COMPONENTTYPE_SRC_LINE, Channels(*line, false), -1, "Line In",
                                          "Line In");
            build.Controls(id, Channels(*line, false), *line, false);
        }
        if (Plays(mic)) {
            const DWORD id = build.Source(d, MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, Channels(*mic, false), -1, "Mic",
                                          "Microphone");
            build.Controls(id, Channels(*mic, false), *mic, false);
        }
    }
    if (waveInId != kMixerNoSource) {
        const DWORD d = waveInId & 0xFFFF;
        if (lineRecords) {
            const DWORD channels = line != nullptr ? Channels(*line, true) : 2;
            // The returned id is not kept because it equals lineInId, computed above from the same
            // ordering.
            build.Source(d, MIXERLINE_COMPONENTTYPE_SRC_LINE, channels, -1, "Line In", "Line In");
            if (line != nullptr) build.Controls(lineInId, channels, *line, true);
        }
        if (micRecords) {
            // Without a Mic element the microphone source defaults to 1 channel.
            const DWORD channels = mic != nullptr ? Channels(*mic, true) : 1;
            build.Source(d, MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, channels, -1, "Mic", "Microphone");
            if (mic != nullptr) build.Controls(micInId, channels, *mic, true);
        }
    }
    // Controls are listed line by line, in line order.
    std::stable_sort(layout.info.controls.begin(), layout.info.controls.end(),
                     [&](const MixerControlInfo& a, const MixerControlInfo& b) {
                         const auto at = [&](DWORD lineId) {
                             for (std::size_t i = 0; i < layout.info.lines.size(); ++i) {
                                 if (layout.info.lines[i].lineId == lineId) return i;
                             }
                             return layout.info.lines.size();
                         };
                         return at(a.lineId) < at(b.lineId);
                     });
    // The high bit marks a binding already moved, so a later pass cannot move it again. Example:
    // if order 3,1,2 becomes 1,2,3, old 3 is marked as new 1. Unmarked, that binding would then
    // match old 1 and wrongly become 2.
    for (std::size_t i = 0; i < layout.info.controls.size(); ++i) {
        const DWORD before = layout.info.controls[i].controlId;
        const DWORD after = static_cast<DWORD>(i + 1);
        layout.info.controls[i].controlId = after;
        for (ControlBinding& binding : layout.bindings) {
            if (binding.controlId == before) binding.controlId = after | 0x80000000;
        }
    }
    // Clears the marks once every binding holds its final id.
    for (ControlBinding& binding : layout.bindings) binding.controlId &= ~DWORD{0x80000000};
    return layout;
}

// Clears *mixer first, so any failure leaves it null. MixerHandle owns the raw mixer from the
// first step, so every early return closes it. The simple element layer is registered with default
// options and loaded. Each simple element is then copied into a record, and the layout is built
// from those records once.
MMRESULT AlsaMixer::Open(const std::string& device, const std::string& mixerName, std::shared_ptr<AlsaMixer>* mixer) {
    if (mixer == nullptr) return MMSYSERR_INVALPARAM;
    mixer->reset();
    snd_mixer_t* raw = nullptr;
    if (int e = Report(snd_mixer_open(&raw, 0), "snd_mixer_open", device.c_str()); e < 0) return MmResultOf(e);
    MixerHandle handle(raw);
    if (int e = Report(snd_mixer_attach(raw, device.c_str()), "snd_mixer_attach", device.c_str()); e < 0) {
        return MmResultOf(e);
    }
    if (int e = Report(snd_mixer_selem_register(raw, nullptr, nullptr), "snd_mixer_selem_register", device.c_str());
        e < 0) {
        return MmResultOf(e);
    }
    if (int e = Report(snd_mixer_load(raw), "snd_mixer_load", device.c_str()); e < 0) return MmResultOf(e);
    std::vector<ElementRecord> elements;
    for (snd_mixer_elem_t* elem = snd_mixer_first_elem(raw); elem != nullptr; elem = snd_mixer_elem_next(elem)) {
        if (snd_mixer_elem_get_type(elem) != SND_MIXER_ELEM_SIMPLE) continue;
        ElementRecord record;
        record.name = snd_mixer_selem_get_name(elem);
        record.index = snd_mixer_selem_get_index(elem);
        record.playbackVolume = snd_mixer_selem_has_playback_volume(elem) != 0;
        record.playbackSwitch = snd_mixer_selem_has_playback_switch(elem) != 0;
        record.captureVolume = snd_mixer_selem_has_capture_volume(elem) != 0;
        record.captureSwitch = snd_mixer_selem_has_capture_switch(elem) != 0;
        record.playbackMono = snd_mixer_selem_is_playback_mono(elem) != 0;
        record.captureMono = snd_mixer_selem_is_capture_mono(elem) != 0;
        // Exclusivity is recorded only for elements that have a capture switch.
        record.captureExclusive = record.captureSwitch && snd_mixer_selem_has_capture_switch_exclusive(elem) != 0;
        if (snd_mixer_selem_is_enumerated(elem) != 0 && snd_mixer_selem_is_enum_capture(elem) != 0) {
            const int count = snd_mixer_selem_get_enum_items(elem);
            for (int i = 0; i < count; ++i) {
                char text[64] = {};
                // Passing one byte less than the buffer keeps its last byte zero. A failed item
                // name ends the item list at that point.
                if (snd_mixer_selem_get_enum_item_name(elem, static_cast<unsigned>(i), sizeof text - 1, text) < 0) break;
                record.captureEnumItems.emplace_back(text);
            }
        }
        elements.push_back(std::move(record));
    }
    // `device` is what was attached and is used for lookups and logs; `mixerName` is only the name
    // shown in the layout.
    mixer->reset(new AlsaMixer(device, std::move(handle), LayoutOf(mixerName, elements)));
    return MMSYSERR_NOERROR;
}

AlsaMixer::AlsaMixer(std::string device, MixerHandle handle, MixerLayout layout)
    : device_(std::move(device)), handle_(std::move(handle)), layout_(std::move(layout)) {}

// A linear search; after LayoutOf's renumbering each control id belongs to at most one binding.
const ControlBinding* AlsaMixer::BindingOf(DWORD controlId) const {
    for (const ControlBinding& binding : layout_.bindings) {
        if (binding.controlId == controlId) return &binding;
    }
    return nullptr;
}

// Looked up by name and index on every call rather than cached. If the element is no longer there,
// a debug line is logged and null returned. The selem id is freed on return by SelemId.
snd_mixer_elem_t* AlsaMixer::Element(const std::string& name, unsigned index) {
    snd_mixer_selem_id_t* raw = nullptr;
    if (snd_mixer_selem_id_malloc(&raw) < 0) return nullptr;
    SelemId id(raw);
    snd_mixer_selem_id_set_name(raw, name.c_str());
    snd_mixer_selem_id_set_index(raw, index);
    snd_mixer_elem_t* elem = snd_mixer_find_selem(handle_.get(), raw);
    if (elem == nullptr) Dpf(1, "alsa: the element \"%s\",%u of %s is gone", name.c_str(), index, device_.c_str());
    return elem;
}

// The raw range of an element's volume on one side; an error is reported and returned.
int AlsaMixer::VolumeRange(snd_mixer_elem_t* elem, bool capture, long* minimum, long* maximum) const {
    const int e = capture ? snd_mixer_selem_get_capture_volume_range(elem, minimum, maximum)
                          : snd_mixer_selem_get_playback_volume_range(elem, minimum, maximum);
    return Report(e, "snd_mixer_selem_get_volume_range", device_.c_str());
}

MMRESULT AlsaMixer::Read(DWORD controlId, std::vector<DWORD>& values) {
    // Unknown ids are rejected before the lock is taken.
    const ControlBinding* binding = BindingOf(controlId);
    if (binding == nullptr) return MIXERR_INVALCONTROL;
    std::lock_guard<std::mutex> lock(mutex_);
    // Takes in what other programs changed since the last call; never waits.
    if (int e = Report(snd_mixer_handle_events(handle_.get()), "snd_mixer_handle_events", device_.c_str()); e < 0) {
        // Once event handling fails, the mixer is flagged as broken and the error is returned
        // without reading.
        broken_ = true;
        return MmResultOf(e);
    }
    const bool capture = binding->capture;
    switch (binding->kind) {
        case ControlBinding::Kind::Volume: {
            snd_mixer_elem_t* elem = Element(binding->element, binding->index);
            if (elem == nullptr) return MMSYSERR_NODRIVER;
            long minimum = 0;
            long maximum = 0;
            int e = VolumeRange(elem, capture, &minimum, &maximum);
            if (e < 0) return MmResultOf(e);
            // One 0..65535 level per bound channel: index 0 is front left, and index 1, when
            // present, is front right.
            values.assign(binding->channels, 0);
            for (DWORD ch = 0; ch < binding->channels; ++ch) {
                const auto channel = ch == 0 ? SND_MIXER_SCHN_FRONT_LEFT : SND_MIXER_SCHN_FRONT_RIGHT;
                long raw = 0;
                e = capture ? snd_mixer_selem_get_capture_volume(elem, channel, &raw)
                            : snd_mixer_selem_get_playback_volume(elem, channel, &raw);
                if (Report(e, "snd_mixer_selem_get_volume", device_.c_str()) < 0) return MmResultOf(e);
                values[ch] = LevelOf(raw, minimum, maximum);
            }
            return MMSYSERR_NOERROR;
        }
        case ControlBinding::Kind::Mute: {
            snd_mixer_elem_t* elem = Element(binding->element, binding->index);
            if (elem == nullptr) return MMSYSERR_NODRIVER;
            int on = 0;
            const int e = capture ? snd_mixer_selem_get_capture_switch(elem, SND_MIXER_SCHN_FRONT_LEFT, &on)
                                  : snd_mixer_selem_get_playback_switch(elem, SND_MIXER_SCHN_FRONT_LEFT, &on);
            if (Report(e, "snd_mixer_selem_get_switch", device_.c_str()) < 0) return MmResultOf(e);
            // Inverted: a switch that is on, letting sound through, reads as mute 0, and an off
            // switch reads as 1.
            values = {on != 0 ? 0u : 1u};
            return MMSYSERR_NOERROR;
        }
        case ControlBinding::Kind::EnumMultiplexer: {
            snd_mixer_elem_t* elem = Element(binding->element, binding->index);
            if (elem == nullptr) return MMSYSERR_NODRIVER;
            unsigned item = 0;
            const int e = snd_mixer_selem_get_enum_item(elem, SND_MIXER_SCHN_FRONT_LEFT, &item);
            if (Report(e, "snd_mixer_selem_get_enum_item", device_.c_str()) < 0) return MmResultOf(e);
            values.clear();
            // One value per item, with 1 for the item the element now selects. A selection outside
            // this control's items gives all zeros.
            for (unsigned mine : binding->enumItems) values.push_back(mine == item ? 1u : 0u);
            return MMSYSERR_NOERROR;
        }
        case ControlBinding::Kind::SwitchMultiplexer: {
            values.clear();
            for (const auto& [name, index] : binding->switchElements) {
                snd_mixer_elem_t* elem = Element(name, index);
                if (elem == nullptr) return MMSYSERR_NODRIVER;
                int on = 0;
                const int e = snd_mixer_selem_get_capture_switch(elem, SND_MIXER_SCHN_FRONT_LEFT, &on);
                if (Report(e, "snd_mixer_selem_get_capture_switch", device_.c_str()) < 0) return MmResultOf(e);
                // One value per switch, in item order: 1 where the capture switch is on.
                values.push_back(on != 0 ? 1u : 0u);
            }
            return MMSYSERR_NOERROR;
        }
    }
    // Reached only if the kind matches none of the cases above.
    return MMSYSERR_ERROR;
}

// Values are checked before any element is touched. Unlike Read, this does not take in pending
// events first.
MMRESULT AlsaMixer::Write(DWORD controlId, const std::vector<DWORD>& values) {
    const ControlBinding* binding = BindingOf(controlId);
    if (binding == nullptr) return MIXERR_INVALCONTROL;
    const bool capture = binding->capture;
    std::lock_guard<std::mutex> lock(mutex_);
    switch (binding->kind) {
        case ControlBinding::Kind::Volume: {
            // A mono volume takes exactly 1 value and a stereo one 2, each at most 65535.
            if (values.size() != binding->channels) return MMSYSERR_INVALPARAM;
            if (std::any_of(values.begin(), values.end(), [](DWORD v) { return v > kFullLevel; })) {
                return MMSYSERR_INVALPARAM;
            }
            snd_mixer_elem_t* elem = Element(binding->element, binding->index);
            if (elem == nullptr) return MMSYSERR_NODRIVER;
            long minimum = 0;
            long maximum = 0;
            int e = VolumeRange(elem, capture, &minimum, &maximum);
            if (e < 0) return MmResultOf(e);
            const DWORD loudest = *std::max_element(values.begin(), values.end());
            // Left and right as given; any further channel of the element follows the louder.
            for (int ch = 0; ch <= SND_MIXER_SCHN_LAST; ++ch) {
                const auto channel = static_cast<snd_mixer_selem_channel_id_t>(ch);
                const bool has = capture ? snd_mixer_selem_has_capture_channel(elem, channel) != 0
                                         : snd_mixer_selem_has_playback_channel(elem, channel) != 0;
                if (!has) continue;
                // Example, stereo {40000, 20000}: left gets 40000, right 20000, and any other
                // channel 40000. For mono {30000}, front and back are the same value, so every
                // channel gets 30000.
                const DWORD level = channel == SND_MIXER_SCHN_FRONT_LEFT    ? values.front()
                                    : channel == SND_MIXER_SCHN_FRONT_RIGHT ? values.back()
                                                                            : loudest;
                const long raw = RawOf(level, minimum, maximum);
                e = capture ? snd_mixer_selem_set_capture_volume(elem, channel, raw)
                            : snd_mixer_selem_set_playback_volume(elem, channel, raw);
                if (Report(e, "snd_mixer_selem_set_volume", device_.c_str()) < 0) return MmResultOf(e);
            }
            return MMSYSERR_NOERROR;
        }
        case ControlBinding::Kind::Mute: {
            if (values.size() != 1 || values[0] > 1) return MMSYSERR_INVALPARAM;
            snd_mixer_elem_t* elem = Element(binding->element, binding->index);
            if (elem == nullptr) return MMSYSERR_NODRIVER;
            // The inverse of Read's mapping: mute 1 turns every channel's switch off.
            const int on = values[0] != 0 ? 0 : 1;
            const int e = capture ? snd_mixer_selem_set_capture_switch_all(elem, on)
                                  : snd_mixer_selem_set_playback_switch_all(elem, on);
            if (Report(e, "snd_mixer_selem_set_switch", device_.c_str()) < 0) return MmResultOf(e);
            return MMSYSERR_NOERROR;
        }
        case ControlBinding::Kind::EnumMultiplexer:
        case ControlBinding::Kind::SwitchMultiplexer: {
            const std::size_t items = binding->kind == ControlBinding::Kind::EnumMultiplexer
                                          ? binding->enumItems.size()
                                          : binding->switchElements.size();
            // One source records at a time.
            if (values.size() != items || std::any_of(values.begin(), values.end(), [](DWORD v) { return v > 1; }) ||
                std::count(values.begin(), values.end(), 1u) != 1) {
                return MMSYSERR_INVALPARAM;
            }
            const auto chosen = static_cast<std::size_t>(std::find(values.begin(), values.end(), 1u) - values.begin());
            if (binding->kind == ControlBinding::Kind::EnumMultiplexer) {
                snd_mixer_elem_t* elem = Element(binding->element, binding->index);
                if (elem == nullptr) return MMSYSERR_NODRIVER;
                const int e = snd_mixer_selem_set_enum_item(elem, SND_MIXER_SCHN_FRONT_LEFT, binding->enumItems[chosen]);
                if (Report(e, "snd_mixer_selem_set_enum_item", device_.c_str()) < 0) return MmResultOf(e);
                // A stereo enumeration: the other channel follows; a mono one refuses it.
                snd_mixer_selem_set_enum_item(elem, SND_MIXER_SCHN_FRONT_RIGHT, binding->enumItems[chosen]);
                return MMSYSERR_NOERROR;
            }
            // The chosen switch on last: in an exclusive group that turns the others off anyway.
            for (std::size_t i = 0; i <= items; ++i) {
                const std::size_t at = i < items ? i : chosen;
                if (i < items && i == chosen) continue;
                snd_mixer_elem_t* elem = Element(binding->switchElements[at].first, binding->switchElements[at].second);
                if (elem == nullptr) return MMSYSERR_NODRIVER;
                const int e = snd_mixer_selem_set_capture_switch_all(elem, at == chosen ? 1 : 0);
                if (Report(e, "snd_mixer_selem_set_capture_switch", device_.c_str()) < 0) return MmResultOf(e);
            }
            return MMSYSERR_NOERROR;
        }
    }
    return MMSYSERR_ERROR;
}

}  // namespace kavra::alsa
