#pragma once
// Capture tests: capture devices and their caps, capture buffers, their caps, format,
// status, locks, stop and start and cursors, and the manual recording check (cases 200
// to 220.1 and 300).
#include "harness/contract.h"

DWORD Test_CaptureEnumerate();
DWORD Test_CaptureGetCaps();
DWORD Test_CaptureGetCapsAll();
DWORD Test_CaptureCreateBuffer();
DWORD Test_CaptureBufferGetCaps();
DWORD Test_CaptureBufferGetFormat();
DWORD Test_CaptureBufferGetStatus();
DWORD Test_CaptureBufferLockMultipleSections();
DWORD Test_CaptureBufferStopStart();
DWORD Test_CaptureBufferCursor();
DWORD Test_CaptureVerifyCaptureManual();
