/*
 * Implements the mixer calls on top of the sound library's MMDRIVER_TABLE. A call that needs lines
 * or controls first maps its object to a mixer number through MixerOf, then reads that mixer's
 * whole layout afresh through Open and ReadLayout. Queries are then answered from the copied
 * layout, while values go through the table's GetValues and SetValues. ShapeOf reconciles channel
 * counts: a caller passes one channel or the line's count, and the library keeps one value set for
 * a uniform control or one per channel. Flags are checked by SplitFlags before any table access,
 * and the work itself runs inside Guarded.
 */
#include "sys/mm/mixer.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "sys/mm/driverlink.h"
#include "sys/mmbase/guarded.h"

namespace {

// A mixer's lines and controls as the library describes them, read afresh for
// each call so that nothing here goes stale or needs a lock.
struct Layout {
    // The mixer number the layout was read for; later GetItem, GetValues and SetValues calls pass
    // it back.
    UINT mixer = 0;
    MMDRIVER_MIXER info{};
    std::vector<MMDRIVER_LINE> lines;
    std::vector<MMDRIVER_CONTROL> controls;

    // A linear search that returns the first line with this id, or null when there is none.
    const MMDRIVER_LINE* LineById(DWORD id) const {
        for (const MMDRIVER_LINE& line : lines) {
            if (line.dwLineID == id) return &line;
        }
        return nullptr;
    }
    const MMDRIVER_CONTROL* ControlById(DWORD id) const {
        for (const MMDRIVER_CONTROL& control : controls) {
            if (control.dwControlID == id) return &control;
        }
        return nullptr;
    }
};

// More than any card has; a table answering more is broken.
constexpr std::uint32_t kMaxEntries = 4096;

// Null when the library or its table could not be bound, and since Driver() binds once, null for
// the rest of the process.
const MMDRIVER_TABLE* Table() { return sys::mm::Driver().table; }

using sys::mm::Guarded;

// Zero-fills the destination and copies up to the first NUL within fromSize, at most N−1 bytes, so
// the result is always terminated; a 40-byte unterminated source gives 31 chars plus NUL in a
// 32-byte field.
template <std::size_t N>
void CopyName(char (&to)[N], const char* from, std::size_t fromSize) {
    std::memset(to, 0, N);
    std::memcpy(to, from, std::min(strnlen(from, fromSize), N - 1));
}

// Any failing call returns its code at once and leaves the layout partly filled; every caller then
// discards the layout.
MMRESULT ReadLayout(const MMDRIVER_TABLE& table, UINT mixer, Layout& layout) {
    layout.mixer = mixer;
    layout.info = {};
    layout.info.cbStruct = sizeof layout.info;
    if (MMRESULT r = table.GetMixer(mixer, &layout.info); r != MMSYSERR_NOERROR) return r;
    if (layout.info.cLines > kMaxEntries || layout.info.cControls > kMaxEntries) return MMSYSERR_ERROR;
    layout.lines.assign(layout.info.cLines, MMDRIVER_LINE{});
    for (std::uint32_t i = 0; i < layout.info.cLines; ++i) {
        layout.lines[i].cbStruct = sizeof(MMDRIVER_LINE);
        if (MMRESULT r = table.GetLine(mixer, i, &layout.lines[i]); r != MMSYSERR_NOERROR) return r;
    }
    layout.controls.assign(layout.info.cControls, MMDRIVER_CONTROL{});
    for (std::uint32_t i = 0; i < layout.info.cControls; ++i) {
        layout.controls[i].cbStruct = sizeof(MMDRIVER_CONTROL);
        if (MMRESULT r = table.GetControl(mixer, i, &layout.controls[i]); r != MMSYSERR_NOERROR) return r;
    }
    return MMSYSERR_NOERROR;
}

// Sets cbStruct after clearing, so the library sees the record size it is given.
MMRESULT WaveDevice(const MMDRIVER_TABLE& table, std::uint32_t flow, std::uint32_t id, MMDRIVER_WAVEDEVICE& device) {
    device = {};
    device.cbStruct = sizeof device;
    return table.GetWaveDevice(flow, id, &device);
}

// The mixer number an object stands for, by the object bits of the flags.
MMRESULT MixerOf(HMIXEROBJ object, DWORD objectBits, UINT& mixer) {
    const MMDRIVER_TABLE* table = Table();
    switch (objectBits) {
        case MIXER_OBJECTF_MIXER:
        case MIXER_OBJECTF_HMIXER:
            if (table == nullptr || object >= table->MixerCount()) return MMSYSERR_BADDEVICEID;
            mixer = static_cast<UINT>(object);
            return MMSYSERR_NOERROR;
        case MIXER_OBJECTF_WAVEOUT:
        case MIXER_OBJECTF_WAVEIN: {
            // A value above 32 bits is refused rather than truncated to some other device id.
            if (table == nullptr || object > std::numeric_limits<std::uint32_t>::max()) return MMSYSERR_BADDEVICEID;
            const std::uint32_t flow = objectBits == MIXER_OBJECTF_WAVEOUT ? MMDRIVER_FLOW_WAVEOUT : MMDRIVER_FLOW_WAVEIN;
            MMDRIVER_WAVEDEVICE device;
            if (MMRESULT r = WaveDevice(*table, flow, static_cast<std::uint32_t>(object), device); r != MMSYSERR_NOERROR) {
                return r;
            }
            // A wave device that belongs to no mixer.
            if (device.dwMixer == MMDRIVER_NOMIXER) return MMSYSERR_NODRIVER;
            mixer = device.dwMixer;
            return MMSYSERR_NOERROR;
        }
        case MIXER_OBJECTF_MIDIOUT:
        case MIXER_OBJECTF_MIDIIN:
        case MIXER_OBJECTF_AUX:
            return MMSYSERR_BADDEVICEID;  // there are no such devices
        case MIXER_OBJECTF_HWAVEOUT:
        case MIXER_OBJECTF_HWAVEIN:
        case MIXER_OBJECTF_HMIDIOUT:
        case MIXER_OBJECTF_HMIDIIN:
            return MMSYSERR_INVALHANDLE;  // nothing here opens such handles
        default:
            return MMSYSERR_INVALFLAG;
    }
}

// Splits flags into query and object bits; false when other bits are set or the
// query is above the highest one the call knows.
bool SplitFlags(DWORD flags, DWORD queryMask, DWORD highestQuery, DWORD& query, DWORD& objectBits) {
    // Any bit outside the query mask and the object mask fails; query values are compared as
    // numbers, not as separate bits.
    if ((flags & ~(queryMask | MIXER_OBJECTF_TYPEMASK)) != 0) return false;
    query = flags & queryMask;
    objectBits = flags & MIXER_OBJECTF_TYPEMASK;
    return query <= highestQuery;
}

// The table and the layout of the mixer an object stands for.
MMRESULT Open(HMIXEROBJ object, DWORD objectBits, const MMDRIVER_TABLE*& table, Layout& layout) {
    // MixerOf fails whenever Table() is null, and Table() never changes once bound, so the table
    // dereferenced below is non-null.
    UINT mixer = 0;
    if (MMRESULT r = MixerOf(object, objectBits, mixer); r != MMSYSERR_NOERROR) return r;
    table = Table();
    return ReadLayout(*table, mixer, layout);
}

// Keeps the caller's cbStruct. A destination line (NOSOURCE) reports source 0 and no SOURCE flag,
// and every line is reported active. Target stays zeroed unless the line has a target and that
// wave device can be read.
void FillLine(const MMDRIVER_TABLE& table, const MMDRIVER_LINE& from, MIXERLINEA& to) {
    const DWORD size = to.cbStruct;
    to = {};
    to.cbStruct = size;
    to.dwDestination = from.dwDestination;
    to.dwSource = from.dwSource == MMDRIVER_NOSOURCE ? 0 : from.dwSource;
    to.dwLineID = from.dwLineID;
    to.fdwLine = MIXERLINE_LINEF_ACTIVE | (from.dwSource == MMDRIVER_NOSOURCE ? 0 : MIXERLINE_LINEF_SOURCE);
    to.dwComponentType = from.dwComponentType;
    to.cChannels = from.cChannels;
    to.cConnections = from.cConnections;
    to.cControls = from.cControls;
    CopyName(to.szShortName, from.szShortName, sizeof from.szShortName);
    CopyName(to.szName, from.szName, sizeof from.szName);
    MMDRIVER_WAVEDEVICE device;
    if (from.dwTargetFlow != MMDRIVER_NOTARGET &&
        WaveDevice(table, from.dwTargetFlow, from.dwTargetDevice, device) == MMSYSERR_NOERROR) {
        to.Target.dwType = from.dwTargetFlow == MMDRIVER_FLOW_WAVEOUT ? MIXERLINE_TARGETTYPE_WAVEOUT
                                                                      : MIXERLINE_TARGETTYPE_WAVEIN;
        to.Target.dwDeviceID = from.dwTargetDevice;
        to.Target.wMid = device.wMid;
        to.Target.wPid = device.wPid;
        to.Target.vDriverVersion = device.vDriverVersion;
        CopyName(to.Target.szPname, device.szName, sizeof device.szName);
    }
}

// Unlike FillLine, this writes cbStruct as the record's own size; callers have already required
// cbmxctrl to equal it.
void FillControl(const MMDRIVER_CONTROL& from, MIXERCONTROLA& to) {
    to = {};
    to.cbStruct = sizeof to;
    to.dwControlID = from.dwControlID;
    to.dwControlType = from.dwControlType;
    to.fdwControl = from.fdwControl;
    to.cMultipleItems = from.cMultipleItems;
    CopyName(to.szShortName, from.szShortName, sizeof from.szShortName);
    CopyName(to.szName, from.szName, sizeof from.szName);
    to.Bounds.dwMinimum = from.dwMinimum;
    to.Bounds.dwMaximum = from.dwMaximum;
    to.Metrics.cSteps = from.cSteps;
}

bool IsMultiple(const MMDRIVER_CONTROL& control) { return (control.fdwControl & MIXERCONTROL_CONTROLF_MULTIPLE) != 0; }

// How a caller's details map onto a control's whole value set.
struct Shape {
    const MMDRIVER_CONTROL* control = nullptr;
    DWORD callerChannels = 0;
    DWORD nativeChannels = 0;  // 1 for a uniform control, else the line's
    DWORD items = 0;           // values per channel (1 unless MULTIPLE)
};

// For example, on a stereo line with a uniform volume control, the caller may give 1 or 2
// channels, while nativeChannels is 1 and items is 1. cMultipleItems must be 0 for a control
// without MULTIPLE and equal to the control's count for one with it. cbDetails must equal the
// record size exactly.
MMRESULT ShapeOf(const Layout& layout, const MIXERCONTROLDETAILS& details, DWORD recordSize, Shape& shape) {
    shape.control = layout.ControlById(details.dwControlID);
    if (shape.control == nullptr) return MIXERR_INVALCONTROL;
    const MMDRIVER_LINE* line = layout.LineById(shape.control->dwLineID);
    if (line == nullptr || line->cChannels == 0) return MMSYSERR_ERROR;  // the library contradicts itself
    if (details.cChannels != 1 && details.cChannels != line->cChannels) return MMSYSERR_INVALPARAM;
    const DWORD items = IsMultiple(*shape.control) ? shape.control->cMultipleItems : 0;
    if (details.cMultipleItems != items) return MMSYSERR_INVALPARAM;
    if (details.cbDetails != recordSize || details.paDetails == nullptr) return MMSYSERR_INVALPARAM;
    shape.callerChannels = details.cChannels;
    shape.nativeChannels = (shape.control->fdwControl & MIXERCONTROL_CONTROLF_UNIFORM) != 0 ? 1 : line->cChannels;
    // Turns 0 items into 1 so that the index arithmetic c × items + i works for single-valued
    // controls.
    shape.items = std::max<DWORD>(items, 1);
    return MMSYSERR_NOERROR;
}

// A value set checked against the control's units and bounds; booleans become 0 or 1.
MMRESULT CheckValues(const MMDRIVER_CONTROL& control, DWORD channels, DWORD items, std::vector<DWORD>& values) {
    const DWORD units = control.dwControlType & MIXERCONTROL_CT_UNITS_MASK;
    for (DWORD& value : values) {
        if (units == MIXERCONTROL_CT_UNITS_BOOLEAN) {
            value = value != 0 ? 1 : 0;
        } else if (units == MIXERCONTROL_CT_UNITS_UNSIGNED) {
            if (value < control.dwMinimum || value > control.dwMaximum) return MMSYSERR_INVALPARAM;
        } else if (units == MIXERCONTROL_CT_UNITS_SIGNED) {
            const auto v = static_cast<LONG>(value);
            if (v < static_cast<LONG>(control.dwMinimum) || v > static_cast<LONG>(control.dwMaximum)) {
                return MMSYSERR_INVALPARAM;
            }
        }
    }
    // Counts entries equal to 1 within each channel's run of items; with boolean units, the loop
    // above has already turned every nonzero into 1. With 3 items, [0,1,0] passes and [1,1,0]
    // fails.
    if (control.dwControlType == MIXERCONTROL_CONTROLTYPE_MUX) {
        // A multiplexer records exactly one source.
        for (DWORD c = 0; c < channels; ++c) {
            const auto first = values.begin() + static_cast<std::ptrdiff_t>(c * items);
            if (std::count(first, first + static_cast<std::ptrdiff_t>(items), 1u) != 1) return MMSYSERR_INVALPARAM;
        }
    }
    return MMSYSERR_NOERROR;
}

}  // namespace

// 0 when the library is missing; this call does not go through Guarded.
UINT mixerGetNumDevs() {
    const MMDRIVER_TABLE* table = Table();
    return table != nullptr ? table->MixerCount() : 0;
}

// Copies at most size bytes, so a shorter caller record receives a leading part; only GetMixer is
// called, and no layout is read.
MMRESULT mixerGetDevCapsA(UINT mixer, MIXERCAPSA* caps, UINT size) {
    if (caps == nullptr) return MMSYSERR_INVALPARAM;
    return Guarded([&]() -> MMRESULT {
        const MMDRIVER_TABLE* table = Table();
        if (table == nullptr || mixer >= table->MixerCount()) return MMSYSERR_BADDEVICEID;
        MMDRIVER_MIXER info{};
        info.cbStruct = sizeof info;
        if (MMRESULT r = table->GetMixer(mixer, &info); r != MMSYSERR_NOERROR) return r;
        MIXERCAPSA record{};
        record.wMid = info.wMid;
        record.wPid = info.wPid;
        record.vDriverVersion = info.vDriverVersion;
        CopyName(record.szPname, info.szName, sizeof info.szName);
        record.cDestinations = info.cDestinations;
        std::memcpy(caps, &record, std::min<std::size_t>(size, sizeof record));
        return MMSYSERR_NOERROR;
    });
}

MMRESULT mixerGetID(HMIXEROBJ object, UINT* mixerId, DWORD flags) {
    // Set before any check, so every failure leaves −1 behind.
    if (mixerId == nullptr) return MMSYSERR_INVALPARAM;
    *mixerId = static_cast<UINT>(-1);
    // Only object bits are allowed, since this call has no query.
    if ((flags & ~MIXER_OBJECTF_TYPEMASK) != 0) return MMSYSERR_INVALFLAG;
    return Guarded([&]() -> MMRESULT {
        UINT mixer = 0;
        if (MMRESULT r = MixerOf(object, flags, mixer); r != MMSYSERR_NOERROR) return r;
        *mixerId = mixer;
        return MMSYSERR_NOERROR;
    });
}

MMRESULT mixerGetLineInfoA(HMIXEROBJ object, MIXERLINEA* line, DWORD flags) {
    DWORD query = 0, objectBits = 0;
    if (!SplitFlags(flags, MIXER_GETLINEINFOF_QUERYMASK, MIXER_GETLINEINFOF_TARGETTYPE, query, objectBits)) {
        return MMSYSERR_INVALFLAG;
    }
    // TARGETTYPE passes SplitFlags as a known query but is answered as unsupported.
    if (query == MIXER_GETLINEINFOF_TARGETTYPE) return MMSYSERR_NOTSUPPORTED;
    if (line == nullptr || line->cbStruct != sizeof(MIXERLINEA)) return MMSYSERR_INVALPARAM;
    return Guarded([&]() -> MMRESULT {
        const MMDRIVER_TABLE* table = nullptr;
        Layout layout;
        if (MMRESULT r = Open(object, objectBits, table, layout); r != MMSYSERR_NOERROR) return r;
        // Reads the caller's record, which FillLine overwrites only after the search; any query
        // value not handled above matches by component type.
        auto matches = [&](const MMDRIVER_LINE& l) {
            switch (query) {
                case MIXER_GETLINEINFOF_DESTINATION:
                    return l.dwSource == MMDRIVER_NOSOURCE && l.dwDestination == line->dwDestination;
                case MIXER_GETLINEINFOF_SOURCE:
                    return l.dwSource != MMDRIVER_NOSOURCE && l.dwDestination == line->dwDestination &&
                           l.dwSource == line->dwSource;
                case MIXER_GETLINEINFOF_LINEID:
                    return l.dwLineID == line->dwLineID;
                default:
                    return l.dwComponentType == line->dwComponentType;
            }
        };
        // Destinations come first, so a component-type query finds a destination
        // before any source of the same type.
        auto found = std::find_if(layout.lines.begin(), layout.lines.end(), matches);
        if (found == layout.lines.end()) return MIXERR_INVALLINE;
        FillLine(*table, *found, *line);
        return MMSYSERR_NOERROR;
    });
}

// ONEBYID and ONEBYTYPE need cControls to be 1; ALL needs it to equal the line's control count
// exactly.
MMRESULT mixerGetLineControlsA(HMIXEROBJ object, MIXERLINECONTROLSA* controls, DWORD flags) {
    DWORD query = 0, objectBits = 0;
    if (!SplitFlags(flags, MIXER_GETLINECONTROLSF_QUERYMASK, MIXER_GETLINECONTROLSF_ONEBYTYPE, query, objectBits)) {
        return MMSYSERR_INVALFLAG;
    }
    if (controls == nullptr || controls->cbStruct != sizeof(MIXERLINECONTROLSA) ||
        controls->cbmxctrl != sizeof(MIXERCONTROLA) || controls->pamxctrl == nullptr) {
        return MMSYSERR_INVALPARAM;
    }
    if (query != MIXER_GETLINECONTROLSF_ALL && controls->cControls != 1) return MMSYSERR_INVALPARAM;
    return Guarded([&]() -> MMRESULT {
        const MMDRIVER_TABLE* table = nullptr;
        Layout layout;
        if (MMRESULT r = Open(object, objectBits, table, layout); r != MMSYSERR_NOERROR) return r;
        if (query == MIXER_GETLINECONTROLSF_ONEBYID) {
            const MMDRIVER_CONTROL* control = layout.ControlById(controls->dwControlID);
            if (control == nullptr) return MIXERR_INVALCONTROL;
            // A query by id also reports the line that the control belongs to.
            controls->dwLineID = control->dwLineID;
            FillControl(*control, controls->pamxctrl[0]);
            return MMSYSERR_NOERROR;
        }
        const MMDRIVER_LINE* line = layout.LineById(controls->dwLineID);
        if (line == nullptr) return MIXERR_INVALLINE;
        std::vector<const MMDRIVER_CONTROL*> onLine;
        for (const MMDRIVER_CONTROL& control : layout.controls) {
            if (control.dwLineID != line->dwLineID) continue;
            if (query == MIXER_GETLINECONTROLSF_ONEBYTYPE && control.dwControlType != controls->dwControlType) continue;
            onLine.push_back(&control);
        }
        // A line with no matching control is INVALCONTROL, even for ALL.
        if (onLine.empty()) return MIXERR_INVALCONTROL;
        if (query == MIXER_GETLINECONTROLSF_ONEBYTYPE) {
            FillControl(*onLine.front(), controls->pamxctrl[0]);
            return MMSYSERR_NOERROR;
        }
        // A line with 3 controls and cControls 4 is refused and nothing is written; controls come
        // in the library's index order.
        if (controls->cControls != onLine.size()) return MMSYSERR_INVALPARAM;
        for (std::size_t i = 0; i < onLine.size(); ++i) FillControl(*onLine[i], controls->pamxctrl[i]);
        return MMSYSERR_NOERROR;
    });
}

MMRESULT mixerGetControlDetailsA(HMIXEROBJ object, MIXERCONTROLDETAILS* details, DWORD flags) {
    DWORD query = 0, objectBits = 0;
    if (!SplitFlags(flags, MIXER_GETCONTROLDETAILSF_QUERYMASK, MIXER_GETCONTROLDETAILSF_LISTTEXT, query, objectBits)) {
        return MMSYSERR_INVALFLAG;
    }
    if (details == nullptr || details->cbStruct != sizeof(MIXERCONTROLDETAILS)) return MMSYSERR_INVALPARAM;
    return Guarded([&]() -> MMRESULT {
        const MMDRIVER_TABLE* table = nullptr;
        Layout layout;
        if (MMRESULT r = Open(object, objectBits, table, layout); r != MMSYSERR_NOERROR) return r;
        const bool text = query == MIXER_GETCONTROLDETAILSF_LISTTEXT;
        Shape shape;
        // Value records of every kind share the UNSIGNED record size, a single DWORD.
        const DWORD recordSize = text ? sizeof(MIXERCONTROLDETAILS_LISTTEXTA) : sizeof(MIXERCONTROLDETAILS_UNSIGNED);
        if (MMRESULT r = ShapeOf(layout, *details, recordSize, shape); r != MMSYSERR_NOERROR) return r;
        const MMDRIVER_CONTROL& control = *shape.control;

        if (text) {
            if (!IsMultiple(control)) return MMSYSERR_INVALPARAM;  // no items to name
            auto* out = static_cast<MIXERCONTROLDETAILS_LISTTEXTA*>(details->paDetails);
            for (DWORD i = 0; i < shape.items; ++i) {
                MMDRIVER_ITEM item{};
                item.cbStruct = sizeof item;
                if (MMRESULT r = table->GetItem(layout.mixer, control.dwControlID, i, &item); r != MMSYSERR_NOERROR) {
                    return r;
                }
                for (DWORD c = 0; c < shape.callerChannels; ++c) {
                    // The same item text is repeated for each caller channel, laid out channel by
                    // channel.
                    MIXERCONTROLDETAILS_LISTTEXTA& record = out[c * shape.items + i];
                    record.dwParam1 = item.dwParam1;
                    record.dwParam2 = item.dwParam2;
                    CopyName(record.szName, item.szName, sizeof item.szName);
                }
            }
            return MMSYSERR_NOERROR;
        }

        // Read in the library's shape: one set of items for a uniform control, one set per channel
        // otherwise.
        std::vector<DWORD> values(std::size_t{shape.nativeChannels} * shape.items);
        if (MMRESULT r = table->GetValues(layout.mixer, control.dwControlID, static_cast<std::uint32_t>(values.size()),
                                          values.data());
            r != MMSYSERR_NOERROR) {
            return r;
        }
        auto* out = static_cast<DWORD*>(details->paDetails);
        for (DWORD c = 0; c < shape.callerChannels; ++c) {
            for (DWORD i = 0; i < shape.items; ++i) {
                DWORD value = 0;
                // With equal counts, values are copied directly; a uniform control gives each
                // caller channel the single set; one caller channel on a non-uniform stereo
                // control gets the larger of left and right, so 30000 and 45000 report 45000.
                if (shape.callerChannels == shape.nativeChannels) {
                    value = values[c * shape.items + i];
                } else if (shape.nativeChannels == 1) {
                    value = values[i];  // a uniform control: the same on every channel
                } else {
                    for (DWORD n = 0; n < shape.nativeChannels; ++n) value = std::max(value, values[n * shape.items + i]);
                }
                out[c * shape.items + i] = value;
            }
        }
        return MMSYSERR_NOERROR;
    });
}

MMRESULT mixerSetControlDetails(HMIXEROBJ object, const MIXERCONTROLDETAILS* details, DWORD flags) {
    DWORD query = 0, objectBits = 0;
    if (!SplitFlags(flags, MIXER_SETCONTROLDETAILSF_QUERYMASK, MIXER_SETCONTROLDETAILSF_CUSTOM, query, objectBits)) {
        return MMSYSERR_INVALFLAG;
    }
    // Like TARGETTYPE for line info, CUSTOM is a known query that is refused.
    if (query == MIXER_SETCONTROLDETAILSF_CUSTOM) return MMSYSERR_NOTSUPPORTED;
    if (details == nullptr || details->cbStruct != sizeof(MIXERCONTROLDETAILS)) return MMSYSERR_INVALPARAM;
    return Guarded([&]() -> MMRESULT {
        const MMDRIVER_TABLE* table = nullptr;
        Layout layout;
        if (MMRESULT r = Open(object, objectBits, table, layout); r != MMSYSERR_NOERROR) return r;
        Shape shape;
        if (MMRESULT r = ShapeOf(layout, *details, sizeof(MIXERCONTROLDETAILS_UNSIGNED), shape);
            r != MMSYSERR_NOERROR) {
            return r;
        }
        const auto* in = static_cast<const DWORD*>(details->paDetails);
        // Copies the caller's const buffer so that CheckValues can turn booleans into 0 or 1
        // before anything is stored.
        std::vector<DWORD> given(in, in + std::size_t{shape.callerChannels} * shape.items);
        if (MMRESULT r = CheckValues(*shape.control, shape.callerChannels, shape.items, given); r != MMSYSERR_NOERROR) {
            return r;
        }
        // One channel given for several sets them all; several given for a
        // uniform control: the first one counts.
        std::vector<DWORD> values(std::size_t{shape.nativeChannels} * shape.items);
        for (DWORD c = 0; c < shape.nativeChannels; ++c) {
            const DWORD from = shape.callerChannels == shape.nativeChannels ? c : 0;
            for (DWORD i = 0; i < shape.items; ++i) values[c * shape.items + i] = given[from * shape.items + i];
        }
        // Stores the values in the library's shape, and the library's status is returned
        // unchanged.
        return table->SetValues(layout.mixer, shape.control->dwControlID, static_cast<std::uint32_t>(values.size()),
                                values.data());
    });
}
