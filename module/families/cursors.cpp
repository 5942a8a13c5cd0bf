// Not built yet: each case says so and reports NOT IMPL.
#include "module/families/cursors.h"

#include "module/families/notbuilt.h"

DWORD Test_PlayPositionalDrift() { return NotBuilt("Test_PlayPositionalDrift"); }
DWORD Test_PlayWritePositionalDrift() { return NotBuilt("Test_PlayWritePositionalDrift"); }
DWORD Test_PlayCursorPosition() { return NotBuilt("Test_PlayCursorPosition"); }
DWORD Test_PlayCursorPositionReset() { return NotBuilt("Test_PlayCursorPositionReset"); }
