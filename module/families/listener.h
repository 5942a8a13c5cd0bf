#pragma once
// 3D listener tests: orientation, position, rolloff, Doppler factor and velocity set,
// read back and refused when invalid.
#include "harness/contract.h"

DWORD Test_ListenerOrientation();
DWORD Test_ListenerPosition();
DWORD Test_ListenerRolloffFactor();
DWORD Test_ListenerDopplerFactor();
DWORD Test_ListenerVelocity();
