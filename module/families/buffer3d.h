#pragma once
// 3D buffer tests: position, velocity, cone angles, cone orientation and outside volume
// of a 3D buffer, and the manual distance, position and velocity checks the operator
// judges.
#include "harness/contract.h"
#include "module/support/space3d.h"

// A 3D buffer case: its worker, and whether it runs without an operator (the driver
// does not look at the flag).
struct TESTSTRUCT3D {
    Worker3D pfnWorker;
    DWORD fAutomatic;
};

// Builds the 3D scene, plays the tone looping, runs the worker and tears the scene
// down. PENDING without hardware buffers; FAIL when the scene cannot be built or
// anything fails while it plays.
DWORD Test_Buffer3DBufferCase(TESTSTRUCT3D test, BOOL allowFallback);

// The cone angles of two random draws: the smaller inside, the larger outside; equal
// draws widen the outside angle by one, so inside < outside always.
void OrderConeAngles(DWORD a, DWORD b, DWORD* inside, DWORD* outside);

HRESULT BufferPosition(ItKavra3DBuffer* buffer, ItKavra3DListener* listener);
HRESULT BufferVelocity(ItKavra3DBuffer* buffer, ItKavra3DListener* listener);
HRESULT BufferConeAngles(ItKavra3DBuffer* buffer, ItKavra3DListener* listener);
HRESULT BufferConeOrientation(ItKavra3DBuffer* buffer, ItKavra3DListener* listener);
HRESULT BufferConeOutsideVolume(ItKavra3DBuffer* buffer, ItKavra3DListener* listener);
HRESULT BufferMinimumDistanceManual(ItKavra3DBuffer* buffer, ItKavra3DListener* listener);
HRESULT BufferMaximumDistanceManual(ItKavra3DBuffer* buffer, ItKavra3DListener* listener);
HRESULT BufferPositionManual(ItKavra3DBuffer* buffer, ItKavra3DListener* listener);
HRESULT BufferVelocityManual(ItKavra3DBuffer* buffer, ItKavra3DListener* listener);

// The operator's routines: a case result (PASS or FAIL); they log their own FAIL lines.
DWORD MinimumDistanceManual(ItKavra3DBuffer* buffer, ItKavra3DListener* listener, float flMinDistance);
DWORD MaximumDistanceManual(ItKavra3DBuffer* buffer, ItKavra3DListener* listener, float flMaxDistance);
DWORD PositionManual(ItKavra3DBuffer* buffer, ItKavra3DListener* listener, float flRange);
DWORD VelocityManual(ItKavra3DBuffer* buffer, ItKavra3DListener* listener, float flRange);

DWORD Test_BufferPosition();
DWORD Test_BufferVelocity();
DWORD Test_BufferConeAngles();
DWORD Test_BufferConeOrientation();
DWORD Test_BufferConeOutsideVolume();
DWORD Test_BufferMinimumDistanceManual();
DWORD Test_BufferMaximumDistanceManual();
DWORD Test_BufferPositionManual();
DWORD Test_BufferVelocityManual();
