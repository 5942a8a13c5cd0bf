#include "module/host/shellwindow.h"

#include <atomic>

#include "harness/shellwindow.h"

namespace {

// Read by case workers; the window is only asked on the GUI thread (see CacheMainWindow).
std::atomic<HWND> g_hwndMain{nullptr};

}  // namespace

void CacheMainWindow() { g_hwndMain.store(ShellMainWindow()); }

HWND MainWindowHandle() { return g_hwndMain.load(); }

void BringMainWindowToForeground() { ShellBringToForeground(); }
