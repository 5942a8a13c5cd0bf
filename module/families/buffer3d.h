#pragma once
// 3D buffer tests: position, velocity, cone angles, cone orientation and outside volume
// of a 3D buffer, and the manual distance, position and velocity checks the operator
// judges.
#include "harness/contract.h"

DWORD Test_BufferPosition();
DWORD Test_BufferVelocity();
DWORD Test_BufferConeAngles();
DWORD Test_BufferConeOrientation();
DWORD Test_BufferConeOutsideVolume();
DWORD Test_BufferMinimumDistanceManual();
DWORD Test_BufferMaximumDistanceManual();
DWORD Test_BufferPositionManual();
DWORD Test_BufferVelocityManual();
