// Not built yet: each case says so and reports NOT IMPL.
#include "module/families/listener.h"

#include "module/families/notbuilt.h"

DWORD Test_ListenerOrientation() { return NotBuilt("Test_ListenerOrientation"); }
DWORD Test_ListenerPosition() { return NotBuilt("Test_ListenerPosition"); }
DWORD Test_ListenerRolloffFactor() { return NotBuilt("Test_ListenerRolloffFactor"); }
DWORD Test_ListenerDopplerFactor() { return NotBuilt("Test_ListenerDopplerFactor"); }
DWORD Test_ListenerVelocity() { return NotBuilt("Test_ListenerVelocity"); }
