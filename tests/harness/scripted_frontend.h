/*
 * Public fields are either presets that tests set before or during a run, or state the window
 * calls record for checks afterwards. The event queue, quit flag, wake flag and status list are
 * guarded by mutex_, while escape_, waits and foregroundRequests are atomics that any thread may
 * touch. Other recorded fields are written without a lock and belong to the user-interface thread.
 */
#pragma once
// A window stand-in for the harness tests: an event queue the message loop drains,
// a menu bar model, recorded status texts and titles, scripted prompt answers.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "harness/brannock.h"
#include "harness/frontend.h"

class ScriptedFrontEnd : public IFrontEnd {
public:
    // A popup entry collects items through AppendPopupItem; a command entry carries only its
    // command id.
    struct Menu {
        std::string text;
        bool popup = false;
        UINT command = 0;
        std::vector<std::pair<std::string, UINT>> items;  // "" = separator
    };
    struct Prompt {
        std::string text;
        std::string caption;
        UINT style;
    };

    ScriptedFrontEnd();

    void AttachShell(CBrannock* shell) override { shell_ = shell; }
    bool CreateMainWindow(const std::string& title) override;
    void ShowMainWindow() override;
    DWORD RunMessageLoop() override;
    void DestroyMainWindow() override { windowAlive_ = false; }
    // The object's own address serves as the window handle while the window is alive; it is
    // nullptr before creation and after DestroyMainWindow.
    HWND MainWindow() override { return windowAlive_ ? this : nullptr; }
    HINSTANCE Instance() override { return nullptr; }
    void BringToForeground() override { ++foregroundRequests; }

    void PostCommand(int command) override;
    void PostClose() override;
    void PostQuit(DWORD value) override;
    bool IsQuitPending() override;
    void DispatchPending() override;
    void WaitForEvents() override;
    void Wake() override;
    // exchange reads and clears in one step, so each press is reported to exactly one caller.
    bool TakeEscapePressed() override { return escape_.exchange(false); }

    void SetStatusText(int part, const std::string& text) override;
    void ShowStatusBar(bool show) override { statusBarShown = show; }
    void ShowToolbar(bool show) override { toolbarShown = show; }
    void CheckMenuItem(int, bool) override {}
    // Appends on every call instead of keeping the current state, so a whole run shows as {false,
    // true}.
    void EnableToolbar(bool enable) override { toolbarEnabled.push_back(enable); }
    void SetWindowTitle(const std::string& title) override { this->title = title; }
    void Repaint() override {}
    void AcceptDroppedFiles(bool) override {}
    void Minimize() override {}

    // menuBarMissing makes the count -1 while the menus themselves stay in place.
    int MenuCount() override { return menuBarMissing ? -1 : static_cast<int>(menus.size()); }
    std::string MenuText(int index) override { return menus.at(static_cast<std::size_t>(index)).text; }
    bool MenuHasPopup(int index) override { return menus.at(static_cast<std::size_t>(index)).popup; }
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
    void RestoreOriginalFont() override { userFont = false; }

    void TextPaneCommand(int command) override { textCommands.push_back(command); }
    bool ShowDialog(int command) override;
    void CloseTextPane() override {}
    SorrelLogProc WindowLogProcedure() override { return windowProcedure; }
    bool ChooseOpenSettingsFile(std::string& path) override;
    bool ChooseSaveSettingsFile(std::string& path) override;

    // Test controls (any thread).
    void PressEscape() { escape_.store(true); }
    // Queued like any event and run by whichever thread next dispatches.
    void PostAction(std::function<void()> action);
    // Copies the matching texts under the lock, so a caller may read them while another thread
    // adds more.
    std::vector<std::string> StatusTexts(int part);

    // Recorded state (user-interface thread).
    std::vector<Menu> menus;
    bool menuBarMissing = false;
    bool failItemAppend = false;
    std::string title;
    std::vector<bool> toolbarEnabled;
    bool statusBarShown = false;
    bool toolbarShown = false;
    std::vector<Prompt> prompts;
    // Yes/no prompts are answered no unless a test changes this.
    int yesNoAnswer = IDNO;
    WindowRect placement{10, 20, 810, 620};
    bool userFont = false;
    FontDescription font;
    std::vector<int> textCommands;
    std::vector<int> dialogs;
    std::vector<int> dispatchedCommands;
    std::function<bool(int)> dialogHandler;
    SorrelLogProc windowProcedure = nullptr;
    bool failCreate = false;
    // The first paint (and so the first update) comes after this many other events
    // were handled, or as soon as nothing else waits; 0: at once when shown.
    int exposeAfterEvents = 0;
    std::string chosenFile;  // the choosers' answer; empty = cancelled
    std::atomic<int> waits{0};
    std::atomic<int> foregroundRequests{0};

private:
    // value holds the command id for kCommand and the exit value for kQuit; action is used only by
    // kAction.
    struct Event {
        enum Kind { kCommand, kClose, kQuit, kInitialUpdate, kAction } kind;
        int value = 0;
        std::function<void()> action = nullptr;
    };
    void Push(Event event);
    void Handle(Event& event);

    CBrannock* shell_ = nullptr;
    bool windowAlive_ = false;
    int exposeCountdown_ = 0;  // user-interface thread
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Event> events_;
    // Set by Wake and cleared by the WaitForEvents call it releases.
    bool woken_ = false;
    bool quitPending_ = false;
    DWORD quitValue_ = 0;
    std::atomic<bool> escape_{false};
    // Pairs of status part and text, appended in call order.
    std::vector<std::pair<int, std::string>> status_;
};
