#pragma once
// Loopback power tests: a tone played through the cable comes back at the right level
// and balance, in 2D and from 3D hardware and software buffers alike (cases 90.1, 90.2).
#include "harness/contract.h"

DWORD Test_PowerEqual2D();
DWORD Test_RMSPowerEqual3D();
