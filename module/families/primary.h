#pragma once
// Primary buffer tests: the primary format set and read back, with and without 3D, pan
// and volume of the primary buffer, several primary buffer objects at once (cases 36.1
// to 36.5).
#include "harness/contract.h"

DWORD Test_GetSetPrimaryFormat();
DWORD Test_GetSetPrimaryFormat3D();
DWORD Test_GetSetPanPrimaryAuto();
DWORD Test_GetSetVolumePrimaryAuto();
DWORD Test_MultiPrimary();
