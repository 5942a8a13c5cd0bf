#pragma once
// The platform sound library, loaded beside the program and bound by name once.
#include "kavra/kavra.h"

namespace tkavra {

struct KavraEntries {
    decltype(&KavraCreate) create = nullptr;
    decltype(&KavraEnumerateA) enumerateA = nullptr;
    decltype(&KavraEnumerateW) enumerateW = nullptr;
    decltype(&KavraCaptureCreate) captureCreate = nullptr;
    decltype(&KavraCaptureEnumerateA) captureEnumerateA = nullptr;
    decltype(&KavraCaptureEnumerateW) captureEnumerateW = nullptr;
    decltype(&KavraSetDebugLevel) setDebugLevel = nullptr;
    decltype(&KavraSetDebugProc) setDebugProc = nullptr;
};

// Any thread. The bound entry points, or null (with the reason logged as
// critical) when the library or one of its entry points is missing.
const KavraEntries* Kavra();

}  // namespace tkavra
