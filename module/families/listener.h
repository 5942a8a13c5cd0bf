#pragma once
// 3D listener tests: orientation, position, rolloff, Doppler factor and velocity set,
// read back and refused when invalid.
#include "harness/contract.h"
#include "module/support/space3d.h"

// Builds the 3D scene, plays the tone looping, runs `worker` and tears the scene down.
// PENDING without hardware buffers; FAIL when the scene cannot be built or anything
// fails while it plays.
DWORD Test_Listener3DListenerCase(Worker3D worker, BOOL allowFallback);

HRESULT ListenerOrientation(ItKavra3DBuffer* buffer, ItKavra3DListener* listener);
HRESULT ListenerPosition(ItKavra3DBuffer* buffer, ItKavra3DListener* listener);
HRESULT ListenerRolloffFactor(ItKavra3DBuffer* buffer, ItKavra3DListener* listener);
HRESULT ListenerDopplerFactor(ItKavra3DBuffer* buffer, ItKavra3DListener* listener);
HRESULT ListenerVelocity(ItKavra3DBuffer* buffer, ItKavra3DListener* listener);

DWORD Test_ListenerOrientation();
DWORD Test_ListenerPosition();
DWORD Test_ListenerRolloffFactor();
DWORD Test_ListenerDopplerFactor();
DWORD Test_ListenerVelocity();
