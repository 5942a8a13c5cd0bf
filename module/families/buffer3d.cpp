// Not built yet: each case says so and reports NOT IMPL.
#include "module/families/buffer3d.h"

#include "module/families/notbuilt.h"

DWORD Test_BufferPosition() { return NotBuilt("Test_BufferPosition"); }
DWORD Test_BufferVelocity() { return NotBuilt("Test_BufferVelocity"); }
DWORD Test_BufferConeAngles() { return NotBuilt("Test_BufferConeAngles"); }
DWORD Test_BufferConeOrientation() { return NotBuilt("Test_BufferConeOrientation"); }
DWORD Test_BufferConeOutsideVolume() { return NotBuilt("Test_BufferConeOutsideVolume"); }
DWORD Test_BufferMinimumDistanceManual() { return NotBuilt("Test_BufferMinimumDistanceManual"); }
DWORD Test_BufferMaximumDistanceManual() { return NotBuilt("Test_BufferMaximumDistanceManual"); }
DWORD Test_BufferPositionManual() { return NotBuilt("Test_BufferPositionManual"); }
DWORD Test_BufferVelocityManual() { return NotBuilt("Test_BufferVelocityManual"); }
