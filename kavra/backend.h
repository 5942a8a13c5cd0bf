#pragma once
// A source of sound devices. Each backend lists its devices and creates device
// objects for them, and may list the mixers of its cards for the multimedia
// layer; the library lists the backends once, in backends.cpp.
#include <memory>
#include <string>
#include <vector>

#include "kavra/kavra.h"
#include "sys/mmbase/mmresult.h"

namespace kavra {

// What the multimedia layer's wave-device records say about a device.
struct WaveCaps {
    WORD manufacturerId = 0;
    WORD productId = 0;
    DWORD driverVersion = 0;  // major << 8 | minor
    DWORD formats = 0;        // WAVE_FORMAT_ bits
    DWORD support = 0;        // WAVECAPS_ bits (playback)
    WORD channels = 0;
};

struct DeviceInfo {
    GUID guid{};
    DWORD dataFlow = KAVRADEVICE_DATAFLOW_RENDER;
    std::string description;
    std::string module;
    std::string interfaceName;
    DWORD driverType = KAVRADEVICE_TYPE_STANDARD;
    WaveCaps wave;
    int mixer = -1;  // index into the backend's Mixers(); -1 when no mixer serves the device
};

// ---- Mixers ----
constexpr DWORD kMixerNoSource = 0xFFFFFFFF;

struct MixerLineInfo {
    DWORD lineId = 0;
    DWORD destination = 0;           // destination this line is or feeds
    DWORD source = kMixerNoSource;   // index among the destination's sources
    DWORD componentType = 0;         // MIXERLINE_COMPONENTTYPE_
    DWORD channels = 1;
    int targetFlow = -1;             // KAVRADEVICE_DATAFLOW_ of the card's device the line serves, -1 none
    std::string shortName;           // up to 15 characters
    std::string name;                // up to 63 characters
};

struct MixerItemInfo {
    DWORD param1 = 0;  // the multiplexer's: the line id of the source
    DWORD param2 = 0;  // and its component type
    std::string name;
};

struct MixerControlInfo {
    DWORD controlId = 0;
    DWORD lineId = 0;
    DWORD controlType = 0;  // MIXERCONTROL_CONTROLTYPE_
    DWORD flags = 0;        // MIXERCONTROL_CONTROLF_
    DWORD minimum = 0;
    DWORD maximum = 0;
    DWORD steps = 0;
    std::vector<MixerItemInfo> items;  // a MULTIPLE control's items
    std::string shortName;
    std::string name;
};

struct MixerInfo {
    std::string name;
    WORD manufacturerId = 0;
    WORD productId = 0;
    DWORD driverVersion = 0;
    DWORD destinations = 0;
    std::vector<MixerLineInfo> lines;        // destinations first, then the sources
    std::vector<MixerControlInfo> controls;  // line by line, in line order
};

// One card's mixer. A control's values are, for each channel (one for a uniform
// control, else its line's count), each item (one unless MULTIPLE): the set the
// multimedia layer reads and writes whole. Answers are MMRESULT codes.
class Mixer {
public:
    virtual ~Mixer() = default;
    // Any thread. The lines and controls; the same for the mixer's whole life.
    virtual const MixerInfo& Info() const = 0;
    // Any thread. values holds the control's whole value set.
    virtual MMRESULT Read(DWORD controlId, std::vector<DWORD>& values) = 0;
    virtual MMRESULT Write(DWORD controlId, const std::vector<DWORD>& values) = 0;
};

class Backend {
public:
    virtual ~Backend() = default;
    // Any thread. The devices present now, playback and capture sides alike.
    virtual std::vector<DeviceInfo> Devices() = 0;
    // Any thread. A device object for one of this backend's playback devices.
    virtual HRESULT CreateDevice(const GUID& guid, IKavra** kavra) = 0;
    // Any thread. A device object for one of this backend's capture devices.
    virtual HRESULT CreateCaptureDevice(const GUID& guid, IKavraCapture** capture) = 0;
    // Any thread. The mixers of this backend's cards now, for the multimedia
    // layer; DeviceInfo::mixer indexes this list. A backend without mixers lists none.
    virtual std::vector<std::shared_ptr<Mixer>> Mixers() { return {}; }
};

struct BackendEntry {
    const char* name;
    std::unique_ptr<Backend> (*create)();
};

// The backends in listing order; the first playback device listed is the default.
const std::vector<Backend*>& Backends();

// A device of one data flow with its wave device number: its position among the
// devices of that flow over all backends in listing order.
struct ListedDevice {
    Backend* backend;
    DeviceInfo info;
    DWORD waveId;
};
std::vector<ListedDevice> ListDevices(DWORD dataFlow);

}  // namespace kavra
