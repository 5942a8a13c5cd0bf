#pragma once
// Capture tests: capture devices and their caps, capture buffers, their caps, format,
// status, locks, stop and start and cursors, and the manual recording check (cases 200
// to 220.1 and 300).
#include "harness/contract.h"
#include "sys/mm/acm.h"
#include "tkavra/tkavra.h"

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

// Capture device enumeration: each logs the device's description and module, opens a
// capture object for it (a failure ORs the FAIL bit into the DWORD `context` points
// at) and always goes on.
BOOL CaptureEnumerateCallback(const GUID* guid, const char* description, const char* module, void* context);
BOOL CaptureEnumerateCallbackW(const GUID* guid, const wchar_t* description, const wchar_t* module, void* context);
// Stops the compression format enumeration at the first ADPCM format (tag 2).
BOOL AcmAppDriverFormatEnumCallback(HACMDRIVERID driver, tACMFORMATDETAILSA* details, DWORD_PTR instance,
                                    DWORD support);
