#pragma once
// The harness's main window as the module's tests need it: the owner of device
// objects' cooperative levels, and the window brought forward between attempts.
#include "harness/contract.h"

// GUI thread. Remembers the main window for the case workers.
void CacheMainWindow();
// Any thread. The main window, or null when there is none (yet).
HWND MainWindowHandle();
// Any thread. Asks for the main window to come to the foreground.
void BringMainWindowToForeground();
