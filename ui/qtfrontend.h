#pragma once
// The harness's window on Qt: the front-end seam over MainWindow, the event loop,
// prompts, dialogs and choosers. Create it after the QApplication, on its thread.
#include <QFont>
#include <QObject>
#include <QPointer>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

#include "harness/frontend.h"
#include "ui/eventpump.h"
#include "ui/mainwindow.h"
#include "ui/screensaver.h"

namespace ui {

class TextPane;

class QtFrontEnd : public QObject, public IFrontEnd {
    Q_OBJECT
public:
    QtFrontEnd();
    ~QtFrontEnd() override;

    void AttachShell(CBrannock* shell) override;
    bool CreateMainWindow(const std::string& title) override;
    void ShowMainWindow() override;
    DWORD RunMessageLoop() override;
    void DestroyMainWindow() override;
    HWND MainWindow() override;
    HINSTANCE Instance() override;
    void BringToForeground() override;

    void PostCommand(int command) override;
    void PostClose() override;
    void PostQuit(DWORD value) override;
    bool IsQuitPending() override { return m_quitPending.load(); }

    void DispatchPending() override { m_pump.DispatchPending(); }
    void WaitForEvents() override { m_pump.WaitForEvents(); }
    void Wake() override { m_pump.Wake(); }
    bool TakeEscapePressed() override { return m_pump.TakeEscapePressed(); }

    void SetStatusText(int part, const std::string& text) override;
    void ShowStatusBar(bool show) override;
    void ShowToolbar(bool show) override;
    void CheckMenuItem(int command, bool checked) override;
    void EnableToolbar(bool enable) override;
    void SetWindowTitle(const std::string& title) override;
    void Repaint() override;
    void AcceptDroppedFiles(bool accept) override;
    void Minimize() override;

    int MenuCount() override;
    std::string MenuText(int index) override;
    bool MenuHasPopup(int index) override;
    bool AppendMenuCommand(const std::string& text, UINT command) override;
    int AppendMenuPopup(const std::string& text) override;
    bool AppendPopupItem(int index, const std::string& text, UINT command) override;
    bool AppendPopupSeparator(int index) override;
    void RemoveMenu(int index) override;

    int MessageBox(const std::string& text, const std::string& caption, UINT style) override;

    bool GetWindowPlacement(WindowRect& rect) override;
    void MoveWindow(int left, int top, int width, int height) override;
    bool DescribeFont(FontDescription& font) override;
    bool SetUserFont(const FontDescription& font) override;
    void RestoreOriginalFont() override;

    void TextPaneCommand(int command) override;
    bool ShowDialog(int command) override;
    void CloseTextPane() override;
    SorrelLogProc WindowLogProcedure() override;

    bool ChooseOpenSettingsFile(std::string& path) override;
    bool ChooseSaveSettingsFile(std::string& path) override;

    // For the entry point and the tests.
    ui::MainWindow* Window() const { return m_window.data(); }
    TextPane* Pane() const;
    CBrannock* Shell() const { return m_shell; }
    const EventPump& Pump() const { return m_pump; }
    bool ScreenSaverHeld() const { return m_screenSaver.Held(); }
    // While held, a quit request waits; ReleaseQuit delivers it and says whether there
    // was one. Lets the window be photographed after a run that quits (Snapshots).
    void HoldQuit();
    bool ReleaseQuit();
    bool QuitWaiting();

signals:
    // A run is over (the run engine gave the toolbar back).
    void runEnded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Find(int command);
    void ChangeFont();
    // The pane's font before the user's, given back when the window closes.
    void RememberOriginalFont();

    CBrannock* m_shell = nullptr;
    QPointer<ui::MainWindow> m_window;
    std::unique_ptr<ui::MainWindow> m_owned;  // kept (hidden) after the harness destroys it
    bool m_windowAlive = false;
    EventPump m_pump;
    ScreenSaverInhibitor m_screenSaver;
    std::atomic<bool> m_quitPending{false};
    bool m_quitReached = false;
    DWORD m_quitValue = 0;
    bool m_firstPaintSeen = false;
    bool m_toolbarDisabled = false;
    std::mutex m_holdMutex;
    bool m_quitHeld = false;            // guarded by m_holdMutex
    std::optional<DWORD> m_heldQuit;    // guarded by m_holdMutex
    std::optional<QFont> m_originalFont;
};

}  // namespace ui
