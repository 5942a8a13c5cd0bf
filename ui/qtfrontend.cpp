/*
 * Implements the harness's front-end calls on top of Qt. It owns the main window, turns its
 * signals into shell calls, and runs the harness's loop by processing events until a quit is
 * reached. Calls that may come from case worker threads are queued onto the GUI thread. The quit
 * request is guarded by a mutex so it can be held during a run and released later. Window, menu,
 * status, font, find and dialog calls forward to MainWindow, its TextPane and the dialog classes,
 * and most do nothing once the window is gone.
 */
#include "ui/qtfrontend.h"

#include <QApplication>
#include <QThread>
#include <QToolBar>
#include <QWindow>

#include "harness/brannock.h"
#include "harness/filelog.h"
#include "ui/aboutdialog.h"
#include "ui/filelogdialog.h"
#include "ui/filtersdialog.h"
#include "ui/finddialog.h"
#include "ui/fontchooser.h"
#include "ui/fontmapping.h"
#include "ui/loggingdialog.h"
#include "ui/mainwindow.h"
#include "ui/prompter.h"
#include "ui/runoptionsdialog.h"
#include "ui/selecttestsdialog.h"
#include "ui/settingschooser.h"
#include "ui/statusbar.h"
#include "ui/textpane.h"
#include "ui/windowlog.h"

namespace ui {
namespace {

// Compares the current thread with the application's thread, so the application object must
// already exist.
bool OnGuiThread() { return QThread::currentThread() == QCoreApplication::instance()->thread(); }

}  // namespace

// The file log's setup hook points at FileLogDialog for exactly the front end's lifetime. The
// destructor also drops any screen-saver hold left by an unfinished run.
QtFrontEnd::QtFrontEnd() { SetFileLogSetupHook(&FileLogDialog::Hook); }

QtFrontEnd::~QtFrontEnd() {
    SetFileLogSetupHook(nullptr);
    m_screenSaver.Release();
}

void QtFrontEnd::AttachShell(CBrannock* shell) { m_shell = shell; }

// All per-window state is reset first, so a window created after an earlier one starts clean.
bool QtFrontEnd::CreateMainWindow(const std::string& title) {
    m_quitPending.store(false);
    m_quitReached = false;
    m_quitValue = 0;
    m_firstPaintSeen = false;
    m_originalFont.reset();
    m_owned = std::make_unique<ui::MainWindow>(QString::fromStdString(title));
    m_window = m_owned.get();
    m_windowAlive = true;
    connect(m_window, &ui::MainWindow::commandChosen, this, [this](int command) {
        if (m_shell != nullptr) m_shell->OnCommand(MainWindow(), command, nullptr, 0);
    });
    connect(m_window, &ui::MainWindow::closeRequested, this, [this] {
        if (m_shell != nullptr) m_shell->OnClose(MainWindow());
    });
    // The window getting and losing the focus is the module's business.
    connect(m_window, &ui::MainWindow::activationChanged, this, [this](bool active) {
        // Once DestroyMainWindow has run, activation changes of the hidden window no longer reach
        // the module.
        if (g_pTestModule == nullptr || !m_windowAlive) return;
        active ? g_pTestModule->OnSetFocus(nullptr) : g_pTestModule->OnKillFocus(nullptr);
    });
    connect(m_window, &ui::MainWindow::filesDropped, this, [this](const QStringList& files) {
        if (m_shell == nullptr) return;
        std::vector<std::string> names;
        for (const QString& file : files) names.push_back(file.toStdString());
        m_shell->OnDropFiles(std::move(names));
    });
    // Without a shell, or when OnCreate refuses, the window is deleted at once and false is
    // returned.
    if (m_shell == nullptr || !m_shell->OnCreate(MainWindow())) {
        m_windowAlive = false;
        m_window = nullptr;
        m_owned.reset();
        return false;
    }
    return true;
}

void QtFrontEnd::ShowMainWindow() {
    if (!m_windowAlive) return;
    // The first update follows the first paint; the expose that brings the first
    // paint is watched on the native window, created here before it is shown.
    m_window->winId();
    // winId() creates the native window, so windowHandle() is not null when the filter is
    // installed on it.
    m_window->windowHandle()->installEventFilter(this);
    m_window->show();
}

bool QtFrontEnd::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Expose && !m_firstPaintSeen && m_window != nullptr &&
        watched == m_window->windowHandle() && m_window->windowHandle()->isExposed()) {
        m_firstPaintSeen = true;
        // Queued: it runs once the expose has been painted.
        QMetaObject::invokeMethod(this, [this] {
            if (m_shell != nullptr) m_shell->HandleInitialUpdate();
        }, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

DWORD QtFrontEnd::RunMessageLoop() {
    while (!m_quitReached) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return m_quitValue;
}

void QtFrontEnd::DestroyMainWindow() {
    if (!m_windowAlive) return;
    m_windowAlive = false;
    // The object stays until the front end goes: this may run inside its own handlers.
    m_window->SetDestroyed();
    // The window is hidden rather than deleted. SetDestroyed lets any later close event through.
    m_window->hide();
}

// Returns null once the window is destroyed, even though the object still exists, so the shell
// treats it as gone.
HWND QtFrontEnd::MainWindow() { return m_windowAlive ? static_cast<QWidget*>(m_window.data()) : nullptr; }

// The application object serves as the instance handle.
HINSTANCE QtFrontEnd::Instance() { return QCoreApplication::instance(); }

void QtFrontEnd::BringToForeground() {
    // Called from case workers: the window is only touched on its own thread.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The window state is checked when the queued call runs, not when it was posted.
            if (!m_windowAlive) return;
            m_window->raise();
            m_window->activateWindow();
        },
        Qt::QueuedConnection);
}

void QtFrontEnd::PostCommand(int command) {
    QMetaObject::invokeMethod(this, [this, command] {
        // Queued, so the command runs on the GUI thread after the events already waiting, even
        // when posted from a handler or a worker.
        if (m_shell != nullptr) m_shell->OnCommand(MainWindow(), command, nullptr, 0);
    }, Qt::QueuedConnection);
}

void QtFrontEnd::PostClose() {
    QMetaObject::invokeMethod(this, [this] {
        if (m_shell != nullptr && m_windowAlive) m_shell->OnClose(MainWindow());
    }, Qt::QueuedConnection);
}

void QtFrontEnd::HoldQuit() {
    std::lock_guard<std::mutex> lock(m_holdMutex);
    // While the hold is on, PostQuit stores the first value instead of quitting. For example,
    // PostQuit(3) then PostQuit(5) keeps 3, and ReleaseQuit later posts 3.
    m_quitHeld = true;
}

bool QtFrontEnd::QuitWaiting() {
    std::lock_guard<std::mutex> lock(m_holdMutex);
    return m_heldQuit.has_value();
}

bool QtFrontEnd::ReleaseQuit() {
    std::optional<DWORD> held;
    {
        std::lock_guard<std::mutex> lock(m_holdMutex);
        m_quitHeld = false;
        // swap empties the stored value under the lock. PostQuit is called only after the lock is
        // released because it takes the same mutex.
        held.swap(m_heldQuit);
    }
    if (held) PostQuit(*held);
    return held.has_value();
}

void QtFrontEnd::PostQuit(DWORD value) {
    {
        std::lock_guard<std::mutex> lock(m_holdMutex);
        if (m_quitHeld) {
            if (!m_heldQuit) m_heldQuit = value;
            return;
        }
    }
    // The first quit request decides the value; the loop ends once the events queued
    // before it have been handled.
    if (m_quitPending.exchange(true)) return;
    m_quitValue = value;
    QMetaObject::invokeMethod(this, [this] { m_quitReached = true; }, Qt::QueuedConnection);
}

void QtFrontEnd::SetStatusText(int part, const std::string& text) {
    if (!OnGuiThread()) {
        // From another thread, the text is copied into the queued lambda and the same call repeats
        // on the GUI thread.
        QMetaObject::invokeMethod(this, [this, part, text] { SetStatusText(part, text); }, Qt::QueuedConnection);
        return;
    }
    if (m_window != nullptr) m_window->Status()->SetPartText(part, QString::fromStdString(text));
}

void QtFrontEnd::ShowStatusBar(bool show) {
    if (m_window != nullptr) m_window->ShowStatusBar(show);
}

void QtFrontEnd::ShowToolbar(bool show) {
    if (m_window != nullptr) m_window->ShowToolbar(show);
}

void QtFrontEnd::CheckMenuItem(int command, bool checked) {
    if (m_window != nullptr) m_window->CheckCommand(command, checked);
}

void QtFrontEnd::EnableToolbar(bool enable) {
    // Disabling the toolbar also holds off the screen saver unless the shell's SF_SCREENSAVER flag
    // is set. Enabling always releases the hold.
    if (m_window != nullptr) m_window->EnableToolbar(enable);
    // The run engine disables the toolbar for exactly the length of a run.
    if (!enable && m_shell != nullptr && (m_shell->Flags() & SF_SCREENSAVER) == 0)
        m_screenSaver.Hold();
    else if (enable)
        m_screenSaver.Release();
    // runEnded fires only on a change from disabled to enabled, so enabling twice signals once.
    const bool ended = enable && m_toolbarDisabled;
    m_toolbarDisabled = !enable;
    if (ended) emit runEnded();
}

void QtFrontEnd::SetWindowTitle(const std::string& title) {
    if (m_window != nullptr) m_window->setWindowTitle(QString::fromStdString(title));
}

void QtFrontEnd::Repaint() {
    if (m_window != nullptr) m_window->update();
}

void QtFrontEnd::AcceptDroppedFiles(bool accept) {
    if (m_window != nullptr) m_window->setAcceptDrops(accept);
}

void QtFrontEnd::Minimize() {
    if (m_windowAlive) m_window->showMinimized();
}

// -1 and an empty string mean there is no window.
int QtFrontEnd::MenuCount() { return m_windowAlive ? m_window->MenuCount() : -1; }
std::string QtFrontEnd::MenuText(int index) { return m_windowAlive ? m_window->MenuText(index).toStdString() : std::string(); }
bool QtFrontEnd::MenuHasPopup(int index) { return m_windowAlive && m_window->MenuHasPopup(index); }

bool QtFrontEnd::AppendMenuCommand(const std::string& text, UINT command) {
    if (!m_windowAlive) return false;
    m_window->AppendMenuCommand(QString::fromStdString(text), static_cast<int>(command));
    return true;
}

int QtFrontEnd::AppendMenuPopup(const std::string& text) {
    return m_windowAlive ? m_window->AppendMenuPopup(QString::fromStdString(text)) : -1;
}

bool QtFrontEnd::AppendPopupItem(int index, const std::string& text, UINT command) {
    return m_windowAlive && m_window->AppendPopupItem(index, QString::fromStdString(text), static_cast<int>(command));
}

bool QtFrontEnd::AppendPopupSeparator(int index) { return m_windowAlive && m_window->AppendPopupSeparator(index); }

void QtFrontEnd::RemoveMenu(int index) {
    if (m_windowAlive) m_window->RemoveMenu(index);
}

int QtFrontEnd::MessageBox(const std::string& text, const std::string& caption, UINT style) {
    // Another thread must not touch the window pointer; its prompt gets no owner.
    QWidget* owner = OnGuiThread() && m_windowAlive ? m_window.data() : nullptr;
    return Prompt(owner, text, caption, style);
}

bool QtFrontEnd::GetWindowPlacement(WindowRect& rect) {
    if (m_window == nullptr) return false;
    // The normal (restored) position, as the client geometry the window is moved with.
    QRect r = m_window->isMaximized() || m_window->isMinimized() || m_window->isFullScreen()
                  ? m_window->normalGeometry()
                  : m_window->geometry();
    // When the restored geometry is unknown, it is empty, and the current geometry is used
    // instead.
    if (r.isEmpty()) r = m_window->geometry();
    // Converted to left, top, right and bottom. For example, left 100 with width 800 gives right
    // 900.
    rect = WindowRect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    return true;
}

void QtFrontEnd::MoveWindow(int left, int top, int width, int height) {
    // A zero or negative size is ignored.
    if (m_window == nullptr || width <= 0 || height <= 0) return;
    m_window->setGeometry(left, top, width, height);
}

TextPane* QtFrontEnd::Pane() const { return m_window != nullptr ? m_window->Pane() : nullptr; }

bool QtFrontEnd::DescribeFont(FontDescription& font) {
    TextPane* pane = Pane();
    if (pane == nullptr) return false;
    font = ui::DescribeFont(pane->TextFont());
    // An empty face name counts as failure.
    return !font.faceName.empty();
}

void QtFrontEnd::RememberOriginalFont() {
    // Only the first font is kept until a restore, so several changes in a row still restore the
    // font the pane had before any of them.
    if (!m_originalFont && Pane() != nullptr) m_originalFont = Pane()->TextFont();
}

bool QtFrontEnd::SetUserFont(const FontDescription& description) {
    TextPane* pane = Pane();
    // An empty face name is refused before anything changes.
    if (pane == nullptr || description.faceName.empty()) return false;
    const QFont font = FontFromDescription(description);
    RememberOriginalFont();
    pane->SetTextFont(&font, true);
    return true;
}

void QtFrontEnd::RestoreOriginalFont() {
    if (!m_originalFont) return;
    if (TextPane* pane = Pane()) pane->SetTextFont(&*m_originalFont, true);
    // After a restore, the original is forgotten, so the next change records the font current at
    // that time.
    m_originalFont.reset();
}

void QtFrontEnd::ChangeFont() {
    TextPane* pane = Pane();
    if (pane == nullptr) return;
    // The original is recorded before the chooser opens, so it stays recorded even if the chooser
    // is cancelled.
    RememberOriginalFont();
    FontChooser chooser(m_window, pane->TextFont());
    if (chooser.exec() != QDialog::Accepted) return;
    const QFont font = chooser.ChosenFont();
    pane->SetTextFont(&font, true);
}

void QtFrontEnd::TextPaneCommand(int command) {
    TextPane* pane = Pane();
    switch (command) {
    case IDM_COPY:
        if (pane != nullptr) pane->Copy();
        break;
    case IDM_CLEAR:
        if (pane != nullptr) pane->DeleteAll();
        break;
    case IDM_FIND:
    case IDM_FINDNEXT: Find(command); break;
    default: break;
    }
}

void QtFrontEnd::Find(int command) {
    if (m_shell == nullptr) return;
    // IDM_FIND always asks for the search text. Find Next asks only when no text exists yet, and
    // it stops if that dialog is cancelled.
    if (command == IDM_FIND || m_shell->SearchText().empty()) {
        if (!m_shell->SearchDialog()) return;
    }
    TextPane* pane = Pane();
    if (pane == nullptr) return;
    // Case matching follows SF_MATCHCASE. A miss is reported through MessageBox, so a headless
    // session logs it instead of showing it.
    if (!pane->Search(m_shell->SearchText(), (m_shell->Flags() & SF_MATCHCASE) != 0))
        MessageBox("String not found.", "Error!", MB_ICONINFORMATION);
}

// Each dialog is modal and owned by the main window, and the result is true only when it is
// accepted. IDM_FONT always returns true. Unknown commands, or a missing shell or window, return
// false.
bool QtFrontEnd::ShowDialog(int command) {
    if (m_shell == nullptr || !m_windowAlive) return false;
    QWidget* owner = m_window.data();
    switch (command) {
    case IDM_SELECTTESTS: return SelectTestsDialog(owner, *m_shell).exec() == QDialog::Accepted;
    case IDM_LOGGING: return LoggingDialog(owner, *m_shell).exec() == QDialog::Accepted;
    case IDM_RUNOPTIONS: return RunOptionsDialog(owner, *m_shell).exec() == QDialog::Accepted;
    case IDM_FILTERS: return FiltersDialog(owner, *m_shell).exec() == QDialog::Accepted;
    case IDM_FIND: return FindDialog(owner, *m_shell).exec() == QDialog::Accepted;
    case IDM_ABOUT:
        return AboutDialog(owner, QString::fromStdString(m_shell->ModuleName())).exec() == QDialog::Accepted;
    case IDM_FONT: ChangeFont(); return true;
    default: return false;
    }
}

void QtFrontEnd::CloseTextPane() {
    // The pane frees its text; the widget goes with the window.
    if (TextPane* pane = Pane()) pane->DeleteAll();
}

// Text log messages are routed to TextLogMsgProc.
SorrelLogProc QtFrontEnd::WindowLogProcedure() { return &TextLogMsgProc; }

bool QtFrontEnd::ChooseOpenSettingsFile(std::string& path) { return ChooseSettingsToLoad(m_window.data(), path); }
bool QtFrontEnd::ChooseSaveSettingsFile(std::string& path) { return ChooseSettingsToSave(m_window.data(), path); }

}  // namespace ui
