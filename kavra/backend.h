#pragma once
// A source of sound devices. Each backend lists its devices and creates device
// objects for them; the library lists the backends once, in backends.cpp.
#include <memory>
#include <string>
#include <vector>

#include "kavra/kavra.h"

namespace kavra {

struct DeviceInfo {
    GUID guid{};
    DWORD dataFlow = KAVRADEVICE_DATAFLOW_RENDER;
    std::string description;
    std::string module;
    std::string interfaceName;
    DWORD driverType = KAVRADEVICE_TYPE_STANDARD;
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
};

struct BackendEntry {
    const char* name;
    std::unique_ptr<Backend> (*create)();
};

// The backends in listing order; the first playback device listed is the default.
const std::vector<Backend*>& Backends();

}  // namespace kavra
