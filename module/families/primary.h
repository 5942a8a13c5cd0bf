#pragma once
// Primary buffer tests: the primary format set and read back, with and without 3D, pan
// and volume of the primary buffer, several primary buffer objects at once (cases 36.1
// to 36.5).
#include "harness/contract.h"

// Sets every supported table format on the primary buffer and reads it back; with
// f3D a listener set beforehand must read back unchanged afterwards. PASS or FAIL.
DWORD GetSetPrimaryFormat(BOOL f3D);
// Sweep the primary buffer's pan (right, then left) or volume (up, then down) while
// a recorded sound loops, reading every value back. PASS when both sweeps complete,
// FAIL on a failure once the sound plays, ABORTED when the harness asks, PENDING when
// the sound could not be started. fManual asks the operator about each sweep.
DWORD GetSetPanPrimary(BOOL fManual);
DWORD GetSetVolumePrimary(BOOL fManual);

// Catalogue entry points.
DWORD Test_GetSetPrimaryFormat();
DWORD Test_GetSetPrimaryFormat3D();
DWORD Test_GetSetPanPrimaryAuto();
DWORD Test_GetSetVolumePrimaryAuto();
// Eight primary buffer objects on one device object, played one after another.
DWORD Test_MultiPrimary();
