// Not built yet: each case says so and reports NOT IMPL.
#include "module/families/capture.h"

#include "module/families/notbuilt.h"

DWORD Test_CaptureEnumerate() { return NotBuilt("Test_CaptureEnumerate"); }
DWORD Test_CaptureGetCaps() { return NotBuilt("Test_CaptureGetCaps"); }
DWORD Test_CaptureGetCapsAll() { return NotBuilt("Test_CaptureGetCapsAll"); }
DWORD Test_CaptureCreateBuffer() { return NotBuilt("Test_CaptureCreateBuffer"); }
DWORD Test_CaptureBufferGetCaps() { return NotBuilt("Test_CaptureBufferGetCaps"); }
DWORD Test_CaptureBufferGetFormat() { return NotBuilt("Test_CaptureBufferGetFormat"); }
DWORD Test_CaptureBufferGetStatus() { return NotBuilt("Test_CaptureBufferGetStatus"); }
DWORD Test_CaptureBufferLockMultipleSections() { return NotBuilt("Test_CaptureBufferLockMultipleSections"); }
DWORD Test_CaptureBufferStopStart() { return NotBuilt("Test_CaptureBufferStopStart"); }
DWORD Test_CaptureBufferCursor() { return NotBuilt("Test_CaptureBufferCursor"); }
DWORD Test_CaptureVerifyCaptureManual() { return NotBuilt("Test_CaptureVerifyCaptureManual"); }
