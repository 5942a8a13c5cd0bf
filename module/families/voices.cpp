// Not built yet: each case says so and reports NOT IMPL.
#include "module/families/voices.h"

#include "module/families/notbuilt.h"

DWORD Test_vmHWBufferTime() { return NotBuilt("Test_vmHWBufferTime"); }
DWORD Test_vmHWBufferDistance() { return NotBuilt("Test_vmHWBufferDistance"); }
DWORD Test_vmHWBufferPriority() { return NotBuilt("Test_vmHWBufferPriority"); }
DWORD Test_vmNWBufferTime() { return NotBuilt("Test_vmNWBufferTime"); }
DWORD Test_vmNWBufferDistance() { return NotBuilt("Test_vmNWBufferDistance"); }
DWORD Test_vmNWBufferPriority() { return NotBuilt("Test_vmNWBufferPriority"); }
