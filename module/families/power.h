#pragma once
// Loopback power tests: a buffer mixed in hardware must come out of the line output
// as loud as the same buffer mixed in software, in 2D over volume and pan settings
// and as 3D buffers over listener-relative positions (cases 90.1, 90.2). Both
// sounds are recorded through the loopback cable and measured.
#include "harness/contract.h"
#include "kavra/kavradefs.h"

// 1 when the RMS powers are equal within a tenth of `a` (the hardware sum).
int EqualRMSPower(double a, double b);
// 1 when the amplitudes are equal within a twentieth of `a` (the software value).
int EqualAmptitude(double a, double b);

// The embedded wave resource `resourceId`: its format, sample byte count and samples.
HRESULT GetWave(unsigned resourceId, tWAVEFORMATEX* format, DWORD* bytes, const BYTE** data);
// Three coordinates in -100 .. 100 from the module's seed, never all 0.
void GetRandomCoord(float* x, float* y, float* z);

DWORD PowerEqual2D();
DWORD RMSPowerEqual3D();

// Catalogue entry points.
DWORD Test_PowerEqual2D();
DWORD Test_RMSPowerEqual3D();
