#include "module/host/wizard.h"

#include "module/support/formats.h"

BOOL g_fLoopbackCable = FALSE;

// The cable detection is not built yet: no cable is ever reported detected, so
// the dispatcher warns and the loopback cases run without levels set for them.
HRESULT LaunchWizard(int) { return E_FAIL; }
