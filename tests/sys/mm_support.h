#pragma once
// Helpers for the multimedia layer's tests. These binaries link only sorrel_sys:
// the sound devices live in libkavra.so beside them, which the multimedia layer
// and the wrapper library (libtkavra.so) both load at run time, as in the
// program. The clock runs fast (SORREL_TIME_FACTOR=5 unless the environment
// says otherwise).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kavra/kavra.h"
#include "sys/library.h"
#include "tests/common/scopedenv.h"
#include "sys/mm/mixer.h"
#include "sys/mm/wave.h"
#include "tkavra/tkavra.h"

namespace mmt {

using testenv::Ref;
using testenv::Releaser;
using testenv::Reference;
using testenv::ScopedEnv;

// The sound libraries as the program loads them: by name, beside the program.
struct Libraries {
    sys::Library tkavra;
    sys::Library kavra;
    decltype(&tKavraCreate) create = nullptr;
    decltype(&tKavraCaptureCreate) captureCreate = nullptr;
    decltype(&tKavraEnumerateA) enumerate = nullptr;
    decltype(&tKavraCaptureEnumerateA) captureEnumerate = nullptr;
    decltype(&KavraGetDeviceDescriptionA) describe = nullptr;
    std::string problem;  // empty when everything bound
};
const Libraries& Libs();

// A device listed by the sound library (the default entry left out).
struct Listed {
    GUID guid;
    std::string description;
    DWORD waveId;  // from the private description
};
std::vector<Listed> PlaybackDevices();
std::vector<Listed> CaptureDevices();

// ---- Mixer helpers (mixer numbers as objects) ----
MIXERLINEA LineOfType(UINT mixer, DWORD componentType);
// The source of the given type feeding the destination of the given type.
MIXERLINEA SourceOf(UINT mixer, DWORD destinationType, DWORD sourceType);
MIXERCONTROLA ControlOf(UINT mixer, DWORD lineId, DWORD controlType);
MIXERCONTROLDETAILS Details(DWORD controlId, DWORD channels, DWORD items, DWORD recordSize, void* records);
// A control's values through the details calls, channels x items.
MMRESULT Read(UINT mixer, DWORD controlId, DWORD channels, std::vector<DWORD>& values, DWORD items = 0);
MMRESULT Write(UINT mixer, DWORD controlId, DWORD channels, const std::vector<DWORD>& values, DWORD items = 0);
// Every line of every mixer back to full volume, unmuted, the line input recorded.
void ResetMixers();

// ---- Sound through the wrapper library ----
// A session on the first playback device playing a looping 1 kHz stereo sine at
// the given peak (fraction of full scale).
struct Tone {
    Ref<ItKavra> kavra;
    Ref<ItKavraBuffer> buffer;
};
Tone PlayTone(double peak);
// Peak amplitude of 1 kHz in a 200 ms recording of the first capture device (both
// channels, 48 kHz stereo 16-bit), the first 50 ms left out, taken in the loudest
// 10 ms window so that output a starved card dropped does not count.
struct Heard {
    double left = 0.0;
    double right = 0.0;
    double peak = 0.0;  // largest sample, to see clipping
};
Heard Hear();

constexpr double kToneHz = 1000.0;

}  // namespace mmt
