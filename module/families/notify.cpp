// Not built yet: each case says so and reports NOT IMPL.
#include "module/families/notify.h"

#include "module/families/notbuilt.h"

DWORD Test_BufferMultiNotify() { return NotBuilt("Test_BufferMultiNotify"); }
DWORD Test_BufferRandomMultiNotify() { return NotBuilt("Test_BufferRandomMultiNotify"); }
DWORD Test_BufferRandomSingleNotify() { return NotBuilt("Test_BufferRandomSingleNotify"); }
DWORD Test_BufferNotifyHead() { return NotBuilt("Test_BufferNotifyHead"); }
DWORD Test_BufferNotifyEnd() { return NotBuilt("Test_BufferNotifyEnd"); }
DWORD Test_CaptureBufferMultiNotify() { return NotBuilt("Test_CaptureBufferMultiNotify"); }
DWORD Test_CaptureBufferRandomMultiNotify() { return NotBuilt("Test_CaptureBufferRandomMultiNotify"); }
DWORD Test_CaptureBufferRandomSingleNotify() { return NotBuilt("Test_CaptureBufferRandomSingleNotify"); }
DWORD Test_CaptureBufferNotifyHead() { return NotBuilt("Test_CaptureBufferNotifyHead"); }
DWORD Test_CaptureBufferNotifyEnd() { return NotBuilt("Test_CaptureBufferNotifyEnd"); }
