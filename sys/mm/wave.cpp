/*
 * Answers wave-device counts and capability records from the sound library's driver table. Each
 * capability call checks the pointer and has Describe fetch the device's description. Fill then
 * copies the fields both record kinds share into a zeroed record, the call adds what only playback
 * records carry, and Deliver copies out no more than the caller's size.
 */
#include "sys/mm/wave.h"

#include <algorithm>
#include <cstring>

#include "sys/mm/driverlink.h"

namespace {

UINT Count(std::uint32_t flow) {
    const MMDRIVER_TABLE* table = sys::mm::Driver().table;
    // Without a loaded driver table there are no devices in either direction.
    return table != nullptr ? table->WaveDeviceCount(flow) : 0;
}

// The device's record as the library describes it.
MMRESULT Describe(std::uint32_t flow, UINT id, MMDRIVER_WAVEDEVICE& device) {
    const MMDRIVER_TABLE* table = sys::mm::Driver().table;
    if (table == nullptr) return MMSYSERR_BADDEVICEID;
    device = {};
    // The record is reset and carries its own size before the library fills it.
    device.cbStruct = sizeof device;
    return table->GetWaveDevice(flow, id, &device);
}

template <class Caps>
void Fill(const MMDRIVER_WAVEDEVICE& device, Caps& caps) {
    caps.wMid = device.wMid;
    caps.wPid = device.wPid;
    caps.vDriverVersion = device.vDriverVersion;
    // The description cut to what the record holds; always terminated.
    const std::size_t length = strnlen(device.szName, sizeof device.szName);
    // The copy stops one byte short of the field, so the terminator comes from the caller's
    // zero-initialised record.
    std::memcpy(caps.szPname, device.szName, std::min<std::size_t>(length, MAXPNAMELEN - 1));
    caps.dwFormats = device.dwFormats;
    caps.wChannels = static_cast<WORD>(device.wChannels);
}

// Whole record built first, then as much of it as the caller's size allows.
template <class Caps>
MMRESULT Deliver(const Caps& caps, void* out, UINT size) {
    // A size of 0 copies nothing and still reports success.
    std::memcpy(out, &caps, std::min<std::size_t>(size, sizeof caps));
    return MMSYSERR_NOERROR;
}

}  // namespace

UINT waveOutGetNumDevs() { return Count(MMDRIVER_FLOW_WAVEOUT); }
UINT waveInGetNumDevs() { return Count(MMDRIVER_FLOW_WAVEIN); }

MMRESULT waveOutGetDevCapsA(UINT id, WAVEOUTCAPSA* caps, UINT size) {
    if (caps == nullptr) return MMSYSERR_INVALPARAM;
    MMDRIVER_WAVEDEVICE device;
    if (MMRESULT result = Describe(MMDRIVER_FLOW_WAVEOUT, id, device); result != MMSYSERR_NOERROR) return result;
    WAVEOUTCAPSA record{};
    Fill(device, record);
    record.dwSupport = device.dwSupport;
    return Deliver(record, caps, size);
}

MMRESULT waveInGetDevCapsA(UINT id, WAVEINCAPSA* caps, UINT size) {
    if (caps == nullptr) return MMSYSERR_INVALPARAM;
    MMDRIVER_WAVEDEVICE device;
    if (MMRESULT result = Describe(MMDRIVER_FLOW_WAVEIN, id, device); result != MMSYSERR_NOERROR) return result;
    WAVEINCAPSA record{};
    Fill(device, record);
    return Deliver(record, caps, size);
}
