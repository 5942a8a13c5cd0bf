#pragma once
// The wrapper library's logging levels and the creation of device objects through it.
#include "harness/contract.h"
#include "tkavra/tkavra.h"

// Debug-output level handed to the wrapper ("DPFDebugLevel" in the settings).
extern DWORD g_nDPFLevel;

// Critical 2, terse 3, terse-verbose 4, terse-verbose details 8, verbose 15, in
// that order; the first failure is returned.
HRESULT SetNormalLoggingLevels();
// SetNormalLoggingLevels, then the debug-output level g_nDPFLevel.
HRESULT SetLoggingLevels();

// A device object for `guid` (null: the default device) at cooperative `level`
// with `window`; the first failure is returned and *device is then null.
HRESULT CreateTKavraObject(const GUID* guid, ItKavra** device, HWND window, DWORD level);
HRESULT CreateTKavraCaptureObject(const GUID* guid, ItKavraCapture** capture);
