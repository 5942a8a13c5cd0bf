#pragma once
// The wrapper library's entry points, bound by name at start-up from libtkavra.so
// beside the program; all module code calls the wrapper through this table.
#include "tkavra/tkavra.h"

extern LPFNTKAVRACREATE fptKavraCreate;
extern LPFNTKAVRAENUMERATEA fptKavraEnumerateA;
extern LPFNTKAVRAENUMERATEW fptKavraEnumerateW;
extern LPFNTKAVRACAPTURECREATE fptKavraCaptureCreate;
extern LPFNTKAVRAENUMERATEA fptKavraCaptureEnumerateA;
extern LPFNTKAVRAENUMERATEW fptKavraCaptureEnumerateW;
extern LPFNSETLOGGINGPROC fptSetLoggingProc;
extern LPFNTKAVRASETLEVEL fptSetCriticalLoggingLevel;
extern LPFNTKAVRASETLEVEL fptSetTerseLoggingLevel;
extern LPFNTKAVRASETLEVEL fptSetTerseVerboseLoggingLevel;
extern LPFNTKAVRASETLEVEL fptSetTerseVerboseDetailsLoggingLevel;
extern LPFNTKAVRASETLEVEL fptSetVerboseLoggingLevel;
extern LPFNTKAVRASETLEVEL fptSetDPFLoggingLevel;

// Loads the wrapper (once; it stays loaded) and fills the table. The generic failure
// (0x80004005), with the
// table left empty, when the library or any entry point is missing.
HRESULT LoadFunctionsNotLinkToLib();
HRESULT LoadFunctionsNotLinkToLib(const char* libraryName);
