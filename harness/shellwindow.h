#pragma once
// The harness's main window as the test module may use it.
#include <string>

#include "harness/messagebox.h"

// GUI thread only. The main window, or null when there is none.
HWND ShellMainWindow();
// Any thread. Asks for the main window to come to the foreground.
void ShellBringToForeground();
// Any thread. A modal message box (answered by itself in a headless session);
// IDOK when there is no window to show it.
int ShellMessageBox(const std::string& text, const std::string& caption, UINT style);
