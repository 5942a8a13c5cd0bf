// Not built yet: each case says so and reports NOT IMPL.
#include "module/families/primary.h"

#include "module/families/notbuilt.h"

DWORD Test_GetSetPrimaryFormat() { return NotBuilt("Test_GetSetPrimaryFormat"); }
DWORD Test_GetSetPrimaryFormat3D() { return NotBuilt("Test_GetSetPrimaryFormat3D"); }
DWORD Test_GetSetPanPrimaryAuto() { return NotBuilt("Test_GetSetPanPrimaryAuto"); }
DWORD Test_GetSetVolumePrimaryAuto() { return NotBuilt("Test_GetSetVolumePrimaryAuto"); }
DWORD Test_MultiPrimary() { return NotBuilt("Test_MultiPrimary"); }
