// The multimedia table: wave devices and mixers of every backend, for the
// multimedia layer (sys/mm), which reaches this library by name rather than
// linking a second copy of its cards.
#include <algorithm>
#include <cstring>
#include <new>

#include "kavra/backend.h"
#include "sys/mmbase/guarded.h"
#include "sys/mmbase/mixerdefs.h"
#include "sys/mmbase/mmdriver.h"

namespace kavra {
namespace {

// The mixers of all backends in listing order, numbered from 0, and where each
// backend's own list starts.
struct MixerList {
    // The non-null mixers of every backend, flattened in the order of Backends().
    std::vector<std::shared_ptr<Mixer>> mixers;
    // Each backend paired with the index in mixers where its own mixers begin. A backend without
    // mixers still gets an entry, which starts where the next one does.
    std::vector<std::pair<Backend*, std::size_t>> firsts;

    // The number of the mixer serving a device, or MMDRIVER_NOMIXER.
    DWORD NumberOf(const ListedDevice& device) const {
        // A negative local index marks a device that has no mixer.
        if (device.info.mixer < 0) return MMDRIVER_NOMIXER;
        const auto local = static_cast<std::size_t>(device.info.mixer);
        for (std::size_t b = 0; b < firsts.size(); ++b) {
            if (firsts[b].first != device.backend) continue;
            // A backend's range ends where the next backend's starts, or at the total for the last
            // one. With firsts {(A,0),(B,2)} and three mixers, B's local mixer 0 is number 2, and
            // local 1 gives 3, which is out of range and yields MMDRIVER_NOMIXER.
            const std::size_t end = b + 1 < firsts.size() ? firsts[b + 1].second : mixers.size();
            const std::size_t number = firsts[b].second + local;
            return number < end ? static_cast<DWORD>(number) : MMDRIVER_NOMIXER;
        }
        return MMDRIVER_NOMIXER;
    }
};

// Rebuilt from Backends() on every call, so a mixer number means the same mixer only while the
// backends and their mixer lists stay unchanged.
MixerList ListMixers() {
    MixerList list;
    for (Backend* backend : Backends()) {
        list.firsts.emplace_back(backend, list.mixers.size());
        for (auto& mixer : backend->Mixers()) {
            if (mixer) list.mixers.push_back(std::move(mixer));
        }
    }
    return list;
}

// Any data flow other than capture maps to wave output.
std::uint32_t FlowOf(DWORD dataFlow) {
    return dataFlow == KAVRADEVICE_DATAFLOW_CAPTURE ? MMDRIVER_FLOW_WAVEIN : MMDRIVER_FLOW_WAVEOUT;
}

// Any flow other than wave input maps to render; the table functions reject other flows before
// calling this.
DWORD DataFlowOf(std::uint32_t flow) {
    return flow == MMDRIVER_FLOW_WAVEIN ? KAVRADEVICE_DATAFLOW_CAPTURE : KAVRADEVICE_DATAFLOW_RENDER;
}

template <std::size_t N>
void CopyName(char (&to)[N], const std::string& from) {
    std::memset(to, 0, N);
    std::memcpy(to, from.data(), std::min(from.size(), N - 1));
}

using sys::mm::Guarded;

// The shared_ptr keeps the mixer alive after the temporary list is gone; a number past the end
// gives null.
std::shared_ptr<Mixer> MixerAt(std::uint32_t mixer) {
    MixerList list = ListMixers();
    return mixer < list.mixers.size() ? list.mixers[mixer] : nullptr;
}

// Linear search by line id; the first match wins, and an unknown id gives null.
const MixerLineInfo* LineOf(const MixerInfo& info, DWORD lineId) {
    for (const MixerLineInfo& line : info.lines) {
        if (line.lineId == lineId) return &line;
    }
    return nullptr;
}

const MixerControlInfo* ControlOf(const MixerInfo& info, DWORD controlId) {
    for (const MixerControlInfo& control : info.controls) {
        if (control.controlId == controlId) return &control;
    }
    return nullptr;
}

// The size of a control's whole value set.
std::size_t ValueCount(const MixerInfo& info, const MixerControlInfo& control) {
    const MixerLineInfo* line = LineOf(info, control.lineId);
    // One value per channel unless the control is uniform or its line is not found, in which case
    // a single channel is counted.
    const std::size_t channels =
        (control.flags & MIXERCONTROL_CONTROLF_UNIFORM) != 0 || line == nullptr ? 1 : line->channels;
    // A multiple-item control holds one value per item, counting at least one item even when the
    // list is empty. A non-uniform control with 4 items on a 2-channel line needs 8 values.
    const std::size_t items =
        (control.flags & MIXERCONTROL_CONTROLF_MULTIPLE) != 0 ? std::max<std::size_t>(control.items.size(), 1) : 1;
    return channels * items;
}

// ---- The table's functions ----

std::uint32_t WaveDeviceCount(std::uint32_t flow) {
    // An unknown flow reports no devices rather than an error, because the count has no way to
    // signal failure.
    if (flow != MMDRIVER_FLOW_WAVEOUT && flow != MMDRIVER_FLOW_WAVEIN) return 0;
    // Any exception from listing also becomes 0.
    try {
        return static_cast<std::uint32_t>(ListDevices(DataFlowOf(flow)).size());
    } catch (...) {
        return 0;
    }
}

MMRESULT GetWaveDevice(std::uint32_t flow, std::uint32_t device, MMDRIVER_WAVEDEVICE* out) {
    // The caller must set cbStruct to the exact size of the record, which acts as a version check.
    if (out == nullptr || out->cbStruct != sizeof(MMDRIVER_WAVEDEVICE)) return MMSYSERR_INVALPARAM;
    if (flow != MMDRIVER_FLOW_WAVEOUT && flow != MMDRIVER_FLOW_WAVEIN) return MMSYSERR_INVALPARAM;
    return Guarded([&]() -> MMRESULT {
        std::vector<ListedDevice> devices = ListDevices(DataFlowOf(flow));
        // The device number is its position in the current listing, the same order KavraEnumerate
        // reports.
        if (device >= devices.size()) return MMSYSERR_BADDEVICEID;
        const ListedDevice& listed = devices[device];
        const WaveCaps& wave = listed.info.wave;
        *out = {};
        out->cbStruct = sizeof *out;
        // Resolves the device's backend-local mixer to its number in the flattened list, or
        // MMDRIVER_NOMIXER.
        out->dwMixer = ListMixers().NumberOf(listed);
        out->wMid = wave.manufacturerId;
        out->wPid = wave.productId;
        out->vDriverVersion = wave.driverVersion;
        out->dwFormats = wave.formats;
        out->dwSupport = wave.support;
        out->wChannels = wave.channels;
        CopyName(out->szName, listed.info.description);
        return MMSYSERR_NOERROR;
    });
}

std::uint32_t MixerCount() {
    try {
        return static_cast<std::uint32_t>(ListMixers().mixers.size());
    } catch (...) {
        return 0;
    }
}

MMRESULT GetMixer(std::uint32_t mixer, MMDRIVER_MIXER* out) {
    if (out == nullptr || out->cbStruct != sizeof(MMDRIVER_MIXER)) return MMSYSERR_INVALPARAM;
    return Guarded([&]() -> MMRESULT {
        std::shared_ptr<Mixer> found = MixerAt(mixer);
        if (!found) return MMSYSERR_BADDEVICEID;
        const MixerInfo& info = found->Info();
        *out = {};
        out->cbStruct = sizeof *out;
        out->wMid = info.manufacturerId;
        out->wPid = info.productId;
        out->vDriverVersion = info.driverVersion;
        out->cDestinations = info.destinations;
        out->cLines = static_cast<std::uint32_t>(info.lines.size());
        out->cControls = static_cast<std::uint32_t>(info.controls.size());
        CopyName(out->szName, info.name);
        return MMSYSERR_NOERROR;
    });
}

// index is a position in the mixer's line list, not a line id.
MMRESULT GetLine(std::uint32_t mixer, std::uint32_t index, MMDRIVER_LINE* out) {
    if (out == nullptr || out->cbStruct != sizeof(MMDRIVER_LINE)) return MMSYSERR_INVALPARAM;
    return Guarded([&]() -> MMRESULT {
        MixerList mixers = ListMixers();
        if (mixer >= mixers.mixers.size()) return MMSYSERR_BADDEVICEID;
        const MixerInfo& info = mixers.mixers[mixer]->Info();
        if (index >= info.lines.size()) return MIXERR_INVALLINE;
        const MixerLineInfo& line = info.lines[index];
        *out = {};
        out->cbStruct = sizeof *out;
        out->dwLineID = line.lineId;
        out->dwDestination = line.destination;
        // The backend's no-source marker is translated into the table's own marker.
        out->dwSource = line.source == kMixerNoSource ? MMDRIVER_NOSOURCE : line.source;
        out->dwComponentType = line.componentType;
        out->cChannels = line.channels;
        for (const MixerLineInfo& other : info.lines) {
            // Only a destination line, one without a source, gets connections: the number of
            // source lines that feed the same destination. A source line reports 0.
            if (line.source == kMixerNoSource && other.source != kMixerNoSource && other.destination == line.destination) {
                ++out->cConnections;
            }
        }
        for (const MixerControlInfo& control : info.controls) {
            if (control.lineId == line.lineId) ++out->cControls;
        }
        // The line serves the first device of its flow that this mixer serves.
        out->dwTargetFlow = MMDRIVER_NOTARGET;
        // A negative targetFlow means the line serves no device, and dwTargetDevice then stays 0
        // from the clearing above.
        if (line.targetFlow >= 0) {
            // The first device of that flow whose mixer number equals this mixer becomes the
            // target.
            for (const ListedDevice& device : ListDevices(static_cast<DWORD>(line.targetFlow))) {
                if (mixers.NumberOf(device) != mixer) continue;
                out->dwTargetFlow = FlowOf(device.info.dataFlow);
                out->dwTargetDevice = device.waveId;
                break;
            }
        }
        CopyName(out->szShortName, line.shortName);
        CopyName(out->szName, line.name);
        return MMSYSERR_NOERROR;
    });
}

// Takes a position in the control list, while GetItem, GetValues and SetValues take a control id.
MMRESULT GetControl(std::uint32_t mixer, std::uint32_t index, MMDRIVER_CONTROL* out) {
    if (out == nullptr || out->cbStruct != sizeof(MMDRIVER_CONTROL)) return MMSYSERR_INVALPARAM;
    return Guarded([&]() -> MMRESULT {
        std::shared_ptr<Mixer> found = MixerAt(mixer);
        if (!found) return MMSYSERR_BADDEVICEID;
        const MixerInfo& info = found->Info();
        if (index >= info.controls.size()) return MIXERR_INVALCONTROL;
        const MixerControlInfo& control = info.controls[index];
        *out = {};
        out->cbStruct = sizeof *out;
        out->dwControlID = control.controlId;
        out->dwLineID = control.lineId;
        out->dwControlType = control.controlType;
        out->fdwControl = control.flags;
        // Reports the item count only for multiple-item controls; other controls report 0 even if
        // they list items.
        out->cMultipleItems = (control.flags & MIXERCONTROL_CONTROLF_MULTIPLE) != 0
                                  ? static_cast<std::uint32_t>(control.items.size())
                                  : 0;
        out->dwMinimum = control.minimum;
        out->dwMaximum = control.maximum;
        out->cSteps = control.steps;
        CopyName(out->szShortName, control.shortName);
        CopyName(out->szName, control.name);
        return MMSYSERR_NOERROR;
    });
}

MMRESULT GetItem(std::uint32_t mixer, std::uint32_t controlId, std::uint32_t item, MMDRIVER_ITEM* out) {
    if (out == nullptr || out->cbStruct != sizeof(MMDRIVER_ITEM)) return MMSYSERR_INVALPARAM;
    return Guarded([&]() -> MMRESULT {
        std::shared_ptr<Mixer> found = MixerAt(mixer);
        if (!found) return MMSYSERR_BADDEVICEID;
        const MixerControlInfo* control = ControlOf(found->Info(), controlId);
        if (control == nullptr) return MIXERR_INVALCONTROL;
        // item is a position in the control's item list.
        if (item >= control->items.size()) return MMSYSERR_INVALPARAM;
        *out = {};
        out->cbStruct = sizeof *out;
        out->dwParam1 = control->items[item].param1;
        out->dwParam2 = control->items[item].param2;
        CopyName(out->szName, control->items[item].name);
        return MMSYSERR_NOERROR;
    });
}

MMRESULT GetValues(std::uint32_t mixer, std::uint32_t controlId, std::uint32_t count, std::uint32_t* values) {
    if (values == nullptr) return MMSYSERR_INVALPARAM;
    return Guarded([&]() -> MMRESULT {
        std::shared_ptr<Mixer> found = MixerAt(mixer);
        if (!found) return MMSYSERR_BADDEVICEID;
        const MixerControlInfo* control = ControlOf(found->Info(), controlId);
        if (control == nullptr) return MIXERR_INVALCONTROL;
        // count must equal the control's full value set exactly, neither fewer nor more values.
        if (count != ValueCount(found->Info(), *control)) return MMSYSERR_INVALPARAM;
        std::vector<DWORD> read(count);
        // The vector is presized to count; a backend that resizes it is caught by the check below,
        // so values is written only when the sizes agree.
        if (MMRESULT r = found->Read(controlId, read); r != MMSYSERR_NOERROR) return r;
        if (read.size() != count) return MMSYSERR_ERROR;
        std::copy(read.begin(), read.end(), values);
        return MMSYSERR_NOERROR;
    });
}

MMRESULT SetValues(std::uint32_t mixer, std::uint32_t controlId, std::uint32_t count, const std::uint32_t* values) {
    if (values == nullptr) return MMSYSERR_INVALPARAM;
    return Guarded([&]() -> MMRESULT {
        std::shared_ptr<Mixer> found = MixerAt(mixer);
        if (!found) return MMSYSERR_BADDEVICEID;
        const MixerControlInfo* control = ControlOf(found->Info(), controlId);
        if (control == nullptr) return MIXERR_INVALCONTROL;
        if (count != ValueCount(found->Info(), *control)) return MMSYSERR_INVALPARAM;
        // The values are copied into a vector, and the mixer's own result is returned unchanged.
        return found->Write(controlId, std::vector<DWORD>(values, values + count));
    });
}

// Entries follow the field order of MMDRIVER_TABLE. As a constant with static storage, the pointer
// handed out below stays valid for as long as the library is loaded.
constexpr MMDRIVER_TABLE kTable = {
    sizeof(MMDRIVER_TABLE), MMDRIVER_VERSION, &WaveDeviceCount, &GetWaveDevice, &MixerCount, &GetMixer,
    &GetLine,               &GetControl,      &GetItem,         &GetValues,     &SetValues,
};

}  // namespace
}  // namespace kavra

// Clears *table first, so a version mismatch leaves it null; only the exact MMDRIVER_VERSION is
// accepted.
extern "C" KAVRA_API MMRESULT KavraGetMultimediaDriver(std::uint32_t version, const MMDRIVER_TABLE** table) {
    if (table == nullptr) return MMSYSERR_INVALPARAM;
    *table = nullptr;
    if (version != MMDRIVER_VERSION) return MMSYSERR_NOTSUPPORTED;
    *table = &kavra::kTable;
    return MMSYSERR_NOERROR;
}
