// Not built yet: each case says so and reports NOT IMPL.
#include "module/families/power.h"

#include "module/families/notbuilt.h"

DWORD Test_PowerEqual2D() { return NotBuilt("Test_PowerEqual2D"); }
DWORD Test_RMSPowerEqual3D() { return NotBuilt("Test_RMSPowerEqual3D"); }
