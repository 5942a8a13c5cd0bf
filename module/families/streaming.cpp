// Not built yet: each case says so and reports NOT IMPL.
#include "module/families/streaming.h"

#include "module/families/notbuilt.h"

DWORD Test_PlayInPrimaryBuffer() { return NotBuilt("Test_PlayInPrimaryBuffer"); }
DWORD Test_PlayStreamInSecondaryBuffer() { return NotBuilt("Test_PlayStreamInSecondaryBuffer"); }
DWORD Test_PlayCyclePrimaryFormat() { return NotBuilt("Test_PlayCyclePrimaryFormat"); }
DWORD Test_PlayCycleSecondaryFormat() { return NotBuilt("Test_PlayCycleSecondaryFormat"); }
DWORD Test_PlayInPrimaryBufferRandom() { return NotBuilt("Test_PlayInPrimaryBufferRandom"); }
DWORD Test_PlayStreamInSecondaryBufferRandom() { return NotBuilt("Test_PlayStreamInSecondaryBufferRandom"); }
