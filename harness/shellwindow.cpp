/*
 * Sends main-window lookups, foreground requests and message boxes to the current shell's front
 * end. With no shell registered it returns null or IDOK instead.
 */
#include "harness/shellwindow.h"

#include "harness/brannock.h"

HWND ShellMainWindow() { return g_pShell != nullptr ? g_pShell->FrontEnd().MainWindow() : nullptr; }

void ShellBringToForeground() {
    if (g_pShell != nullptr) g_pShell->FrontEnd().BringToForeground();
}

int ShellMessageBox(const std::string& text, const std::string& caption, UINT style) {
    return g_pShell != nullptr ? g_pShell->FrontEnd().MessageBox(text, caption, style) : IDOK;
}
