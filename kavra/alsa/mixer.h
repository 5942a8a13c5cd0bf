#pragma once
// A card's ALSA simple mixer (or a plug-in's control device, e.g. "pulse") as a
// kavra::Mixer, in the shape of the reference card's mixer so the multimedia layer
// and the cable wizard find the same lines:
//
//   destination speakers   from "Master", else "Speaker" (playback volume/switch)
//     source wave out      from "PCM"
//     source line, mic     from "Line", "Mic" where they play through
//   destination wave in    from "Capture" (capture volume/switch), present when
//                          anything records
//     source line, mic     from the capture side of "Line", "Mic"
//     multiplexer          from a capture enumeration ("Capture Source", ...)
//                          whose items name a line or microphone input, else from
//                          the capture switches of an exclusive capture group
//
// Elements a card lacks are absent lines. Destination line ids are 0xFFFF0000 |
// destination, a source's (source << 16) | destination; control ids count from 1
// line by line. Volumes are the element's raw range scaled to 0..65535; a mute is
// the inverse of the element's switch.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kavra/alsa/handles.h"
#include "kavra/backend.h"

namespace kavra::alsa {

// What the mixer uses of one simple element.
struct ElementRecord {
    std::string name;
    unsigned index = 0;
    bool playbackVolume = false;
    bool playbackSwitch = false;
    bool captureVolume = false;
    bool captureSwitch = false;
    bool playbackMono = false;
    bool captureMono = false;
    bool captureExclusive = false;               // its capture switch belongs to an exclusive group
    std::vector<std::string> captureEnumItems;   // the items of a capture enumeration
};

// Where a control's values live.
struct ControlBinding {
    enum class Kind { Volume, Mute, EnumMultiplexer, SwitchMultiplexer };
    DWORD controlId = 0;
    Kind kind = Kind::Volume;
    bool capture = false;  // the element's capture side, else its playback side
    DWORD channels = 1;
    std::string element;
    unsigned index = 0;
    // The multiplexer's items in order: the enumeration's item number, or the
    // element whose capture switch selects the item.
    std::vector<unsigned> enumItems;
    std::vector<std::pair<std::string, unsigned>> switchElements;
};

struct MixerLayout {
    MixerInfo info;
    std::vector<ControlBinding> bindings;
};

// The lines and controls a mixer with these elements shows.
MixerLayout LayoutOf(const std::string& mixerName, const std::vector<ElementRecord>& elements);

// The raw value nearest a level of 0..65535 in [minimum, maximum], and back.
long RawOf(DWORD level, long minimum, long maximum);
DWORD LevelOf(long raw, long minimum, long maximum);

class AlsaMixer final : public Mixer {
public:
    // Attaches to the control device `device` ("hw:CARD=PCH", "pulse"); an ALSA
    // error gives its MMRESULT and a debug line naming it.
    static MMRESULT Open(const std::string& device, const std::string& mixerName, std::shared_ptr<AlsaMixer>* mixer);

    const MixerInfo& Info() const override { return layout_.info; }
    MMRESULT Read(DWORD controlId, std::vector<DWORD>& values) override;
    MMRESULT Write(DWORD controlId, const std::vector<DWORD>& values) override;

    const std::string& Device() const { return device_; }
    // Any thread. Whether the control device failed under us (a server gone, a
    // card unplugged): the backend then opens it anew.
    bool Broken() const { return broken_.load(); }

private:
    AlsaMixer(std::string device, MixerHandle handle, MixerLayout layout);
    const ControlBinding* BindingOf(DWORD controlId) const;
    // The element a binding works on, after taking in changes made elsewhere; null with a debug line if gone.
    snd_mixer_elem_t* Element(const std::string& name, unsigned index);
    int VolumeRange(snd_mixer_elem_t* elem, bool capture, long* minimum, long* maximum) const;

    const std::string device_;
    std::mutex mutex_;  // alsa-lib's handles are not thread-safe
    MixerHandle handle_;
    const MixerLayout layout_;
    std::atomic<bool> broken_{false};
};

}  // namespace kavra::alsa
