#pragma once
// The loopback cable wizard as the dispatcher calls it before a loopback case.
#include "harness/contract.h"
#include "kavra/kavradefs.h"

// Set once a cable was detected; the wizard then does not run again.
extern BOOL g_fLoopbackCable;

// 0 when the cable was detected and clipping avoided, else E_FAIL.
HRESULT LaunchWizard(int unused);
