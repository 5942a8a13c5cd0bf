#pragma once
// Everything the harness asks of a window goes through this seam. The Qt front end
// implements it for the real window; tests use a scripted double. Unless a method
// says otherwise it is called on the user-interface thread only.
#include <string>

#include "harness/messagebox.h"
#include "plugins/sorrel_plugin.h"

struct WindowRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// A font request as the settings store it.
struct FontDescription {
    std::string faceName;
    int height = -13;
    int weight = 400;
    DWORD styleAndCharset = 0;      // italic<<24 | underline<<16 | strike-out<<8 | character set
    DWORD precisionAndFamily = 16908593;    // output<<24 | clipping<<16 | quality<<8 | pitch-and-family
};

class CBrannock;

class IFrontEnd {
public:
    virtual ~IFrontEnd() = default;

    // The harness the window serves (null once it is gone).
    virtual void AttachShell(CBrannock* shell) = 0;

    // Window lifetime. CreateMainWindow creates the window and calls the shell's
    // OnCreate from inside; false when the window could not be made.
    virtual bool CreateMainWindow(const std::string& title) = 0;
    // Shows the window; after its first paint the front end calls
    // CBrannock::HandleInitialUpdate once, as a queued event.
    virtual void ShowMainWindow() = 0;
    // Runs events until the quit request; returns its value.
    virtual DWORD RunMessageLoop() = 0;
    virtual void DestroyMainWindow() = 0;
    virtual HWND MainWindow() = 0;
    virtual HINSTANCE Instance() = 0;
    // Any thread: asks for the main window to come to the foreground.
    virtual void BringToForeground() {}

    // Queued requests to the window.
    virtual void PostCommand(int command) = 0;
    virtual void PostClose() = 0;
    virtual void PostQuit(DWORD value) = 0;
    virtual bool IsQuitPending() = 0;

    // Dispatches every event waiting now (never blocks).
    virtual void DispatchPending() = 0;
    // Blocks until an event arrives or Wake is called (a Wake before the call counts).
    virtual void WaitForEvents() = 0;
    // Any thread: ends the current or next WaitForEvents.
    virtual void Wake() = 0;
    // Any thread: whether Esc was pressed since the previous call (clears the latch).
    virtual bool TakeEscapePressed() = 0;

    // Window parts.
    virtual void SetStatusText(int part, const std::string& text) = 0;
    virtual void ShowStatusBar(bool show) = 0;
    virtual void ShowToolbar(bool show) = 0;
    virtual void CheckMenuItem(int command, bool checked) = 0;
    virtual void EnableToolbar(bool enable) = 0;
    virtual void SetWindowTitle(const std::string& title) = 0;
    virtual void Repaint() = 0;
    virtual void AcceptDroppedFiles(bool accept) = 0;
    virtual void Minimize() = 0;

    // Menu bar, for InstallMenuItem. Indices count top-level entries.
    virtual int MenuCount() = 0;                       // -1 when there is no menu bar
    virtual std::string MenuText(int index) = 0;
    virtual bool MenuHasPopup(int index) = 0;
    virtual bool AppendMenuCommand(const std::string& text, UINT command) = 0;
    virtual int AppendMenuPopup(const std::string& text) = 0;  // index, -1 on failure
    virtual bool AppendPopupItem(int index, const std::string& text, UINT command) = 0;
    virtual bool AppendPopupSeparator(int index) = 0;
    virtual void RemoveMenu(int index) = 0;

    // Any thread: modal prompts; answers IDOK, IDYES or IDNO. Headless sessions answer
    // by themselves (OK; No for yes/no questions).
    virtual int MessageBox(const std::string& text, const std::string& caption, UINT style) = 0;

    // Window placement and the text pane's font, for the settings.
    virtual bool GetWindowPlacement(WindowRect& rect) = 0;
    virtual void MoveWindow(int left, int top, int width, int height) = 0;
    virtual bool DescribeFont(FontDescription& font) = 0;
    virtual bool SetUserFont(const FontDescription& font) = 0;
    virtual void RestoreOriginalFont() = 0;

    // Text pane and dialogs (the front end owns them).
    virtual void TextPaneCommand(int command) = 0;     // copy, clear, find, find next
    // Shows a dialog (212, 213, 214, 217, 219, 220); true when closed with OK.
    virtual bool ShowDialog(int command) = 0;
    virtual void CloseTextPane() = 0;
    // The "Window" destination's procedure (the text pane's log destination).
    virtual SorrelLogProc WindowLogProcedure() = 0;

    // File choosers for the settings commands; false when cancelled.
    virtual bool ChooseOpenSettingsFile(std::string& path) = 0;
    virtual bool ChooseSaveSettingsFile(std::string& path) = 0;
};
