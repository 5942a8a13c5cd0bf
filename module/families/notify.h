#pragma once
// Position notification tests on playback and capture buffers: several, random and
// single positions, the head and the end of the buffer, signalled in order as the cursor
// passes them.
#include "harness/contract.h"

DWORD Test_BufferMultiNotify();
DWORD Test_BufferRandomMultiNotify();
DWORD Test_BufferRandomSingleNotify();
DWORD Test_BufferNotifyHead();
DWORD Test_BufferNotifyEnd();
DWORD Test_CaptureBufferMultiNotify();
DWORD Test_CaptureBufferRandomMultiNotify();
DWORD Test_CaptureBufferRandomSingleNotify();
DWORD Test_CaptureBufferNotifyHead();
DWORD Test_CaptureBufferNotifyEnd();
