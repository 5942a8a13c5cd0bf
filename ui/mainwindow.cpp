/*
 * Builds the main window from the menu and toolbar tables, and turns every action into a
 * commandChosen signal carrying its command number. The toolbar, status bar and text pane are
 * plain children of a client widget. This window filters that widget's resize, key and wheel
 * events. Relayout places the children by hand: shown bars at the top and bottom, and the pane in
 * the rectangle TextPaneRect computes. Actions are also kept in two maps from command to action,
 * used by CheckCommand, EnableToolbar and the menu-editing methods. Closing is refused and only
 * signalled until SetDestroyed is called.
 */
#include "ui/mainwindow.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMimeData>
#include <QToolBar>
#include <QUrl>
#include <QWheelEvent>

#include "harness/shellflags.h"
#include "ui/commands.h"
#include "ui/images.h"
#include "ui/statusbar.h"
#include "ui/textpane.h"
#include "ui/windowlayout.h"

namespace ui {

MainWindow::MainWindow(const QString& title)
    : m_client(new QWidget(this)), m_toolbar(new QToolBar(m_client)), m_status(new StatusBar(m_client)) {
    setWindowTitle(title);
    setWindowIcon(ProgramIcon());
    setCentralWidget(m_client);
    // Filtering the client lets this window relayout on resize and pass keys and wheel turns on to
    // the pane.
    m_client->installEventFilter(this);
    BuildMenu();
    BuildToolbar();
    // Both bars start hidden; restoring the settings shows those whose flag is set.
    m_toolbar->hide();
    m_status->hide();
    resize(800, 600);
}

MainWindow::~MainWindow() = default;

TextPane* MainWindow::Pane() const { return m_pane.data(); }

QAction* MainWindow::CommandAction(const QString& text, int command, QObject* owner) {
    auto* action = new QAction(text, owner);
    // The command is captured by value, so each action reports its own number.
    connect(action, &QAction::triggered, this, [this, command] { emit commandChosen(command); });
    return action;
}

void MainWindow::BuildMenu() {
    QMenu* popup = nullptr;
    // Table entries are read in order. A popup entry opens a new menu that the following items
    // join, and an entry without text adds a separator. Every other entry becomes an action in the
    // current popup, so the table has to begin with a popup entry.
    for (const MenuEntry& entry : MainMenu()) {
        if (entry.popup) {
            popup = menuBar()->addMenu(QString::fromLatin1(entry.text));
            continue;
        }
        if (entry.text == nullptr) {
            popup->addSeparator();
            continue;
        }
        QAction* action = CommandAction(QString::fromLatin1(entry.text), entry.command, popup);
        if (entry.shortcut != nullptr) {
            action->setShortcut(QKeySequence(QString::fromLatin1(entry.shortcut)));
            // With a window context, the key works anywhere in this window, including while the
            // pane has focus.
            action->setShortcutContext(Qt::WindowShortcut);
        }
        // Only the two bar toggles carry a check mark. Restoring the settings sets it through
        // CheckCommand.
        if (entry.command == IDM_TOOLBAR || entry.command == IDM_STATUSBAR) action->setCheckable(true);
        popup->addAction(action);
        // operator[] overwrites, so if two entries share a command the map keeps the later action.
        m_menuActions[entry.command] = action;
    }
}

void MainWindow::BuildToolbar() {
    m_toolbar->setObjectName(QStringLiteral("ToolbarWindow32"));
    m_toolbar->setIconSize(QSize(kImageSize, kImageSize));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    for (const ToolbarEntry& entry : Toolbar()) {
        // A negative image index marks a separator.
        if (entry.image < 0) {
            m_toolbar->addSeparator();
            continue;
        }
        QAction* action = CommandAction(QString::fromLatin1(entry.tooltip), entry.command, m_toolbar);
        action->setIcon(QIcon(QPixmap::fromImage(ToolbarImage(entry.image))));
        action->setToolTip(QString::fromLatin1(entry.tooltip));
        m_toolbar->addAction(action);
        m_toolbarActions[entry.command] = action;
    }
}

TextPane* MainWindow::CreateTextPane() {
    // Only one pane is made. Later calls return the existing one and do not lay out again.
    if (m_pane != nullptr) return m_pane;
    m_pane = new TextPane(m_client);
    m_pane->lower();  // the bars it overlaps stay on top
    m_pane->show();
    m_pane->setFocus();
    Relayout();
    return m_pane;
}

// Bars are placed only while shown. Hidden bars keep their old geometry and are left out of the
// pane's rectangle. The status bar's parts are recomputed from the full client width on every
// pass.
void MainWindow::Relayout() {
    const int w = m_client->width();
    const int h = m_client->height();
    const bool statusShown = !m_status->isHidden();
    const bool toolbarShown = !m_toolbar->isHidden();
    const int statusHeight = m_status->sizeHint().height();
    const int toolbarHeight = m_toolbar->sizeHint().height();
    if (statusShown) {
        m_status->setGeometry(0, h - statusHeight, w, statusHeight);
        m_status->SetParts(w);
        m_status->raise();
    }
    if (toolbarShown) {
        m_toolbar->setGeometry(0, 0, w, toolbarHeight);
        m_toolbar->raise();
    }
    if (m_pane != nullptr) {
        // The pane's rectangle depends on which bars are shown and their hinted heights, so
        // showing or hiding a bar must be followed by Relayout.
        PaneRect r = TextPaneRect(w, h, toolbarShown, toolbarHeight, statusShown, statusHeight);
        m_pane->setGeometry(r.x, r.y, r.width, r.height);
    }
}

void MainWindow::ShowStatusBar(bool show) {
    m_status->setVisible(show);
    Relayout();
}

void MainWindow::ShowToolbar(bool show) {
    m_toolbar->setVisible(show);
    Relayout();
}

void MainWindow::CheckCommand(int command, bool checked) {
    if (QAction* action = MenuAction(command)) action->setChecked(checked);
}

void MainWindow::EnableToolbar(bool enable) {
    // Only the buttons RunDisabledButtons lists change. Other buttons and the menu items keep
    // their state.
    for (int command : RunDisabledButtons()) {
        if (QAction* action = ToolbarAction(command)) action->setEnabled(enable);
    }
    m_toolbar->update();
}

QAction* MainWindow::MenuAction(int command) const {
    auto it = m_menuActions.find(command);
    return it == m_menuActions.end() ? nullptr : it->second;
}

QAction* MainWindow::ToolbarAction(int command) const {
    auto it = m_toolbarActions.find(command);
    return it == m_toolbarActions.end() ? nullptr : it->second;
}

int MainWindow::MenuCount() const { return static_cast<int>(menuBar()->actions().size()); }

QString MainWindow::MenuText(int index) const {
    const auto actions = menuBar()->actions();
    // An index out of range gives an empty string rather than failing.
    return index >= 0 && index < actions.size() ? actions[index]->text() : QString();
}

bool MainWindow::MenuHasPopup(int index) const {
    const auto actions = menuBar()->actions();
    return index >= 0 && index < actions.size() && actions[index]->menu() != nullptr;
}

void MainWindow::AppendMenuCommand(const QString& text, int command) {
    QAction* action = CommandAction(text, command, menuBar());
    menuBar()->addAction(action);
    // emplace does not replace an existing entry. If the command already has an action, lookups
    // keep finding the older one, although the new action still emits commandChosen.
    m_menuActions.emplace(command, action);
}

int MainWindow::AppendMenuPopup(const QString& text) {
    menuBar()->addMenu(text);
    // The new popup is appended last, so its index is the count minus one.
    return MenuCount() - 1;
}

bool MainWindow::AppendPopupItem(int index, const QString& text, int command) {
    if (!MenuHasPopup(index)) return false;
    QMenu* popup = menuBar()->actions()[index]->menu();
    QAction* action = CommandAction(text, command, popup);
    popup->addAction(action);
    m_menuActions.emplace(command, action);
    return true;
}

bool MainWindow::AppendPopupSeparator(int index) {
    if (!MenuHasPopup(index)) return false;
    menuBar()->actions()[index]->menu()->addSeparator();
    return true;
}

// An index out of range is ignored. Map entries that point at the removed top-level action are
// erased. A popup menu is deleted only once control returns to the event loop.
void MainWindow::RemoveMenu(int index) {
    const auto actions = menuBar()->actions();
    if (index < 0 || index >= actions.size()) return;
    QAction* action = actions[index];
    menuBar()->removeAction(action);
    for (auto it = m_menuActions.begin(); it != m_menuActions.end();) {
        it = it->second == action ? m_menuActions.erase(it) : std::next(it);
    }
    if (QMenu* popup = action->menu()) popup->deleteLater();
}

void MainWindow::changeEvent(QEvent* event) {
    // The signal carries whether the window is active after the change.
    if (event->type() == QEvent::ActivationChange) emit activationChanged(isActiveWindow());
    QMainWindow::changeEvent(event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Before SetDestroyed, every close is ignored and only reported, so the window stays open
    // until the harness destroys it.
    if (m_destroyed) {
        event->accept();
        return;
    }
    // The harness decides: during a run it only asks the run to stop.
    event->ignore();
    emit closeRequested();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    // The drag is accepted only when every URL is a local file. A single remote URL refuses the
    // whole drag.
    if (!event->mimeData()->hasUrls()) return;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (!url.isLocalFile()) return;
    }
    event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    QStringList files;
    // Non-local URLs are skipped. If none remain, the drop is not accepted and nothing is
    // signalled.
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) files << url.toLocalFile();
    }
    if (files.isEmpty()) return;
    event->acceptProposedAction();
    emit filesDropped(files);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_client) {
        switch (event->type()) {
        case QEvent::Resize: Relayout(); break;
        case QEvent::KeyPress:
            // Keys that reach the window rather than the pane are the pane's too.
            if (m_pane != nullptr && m_pane->FocusProc(event) == 0) return true;
            break;
        case QEvent::Wheel:
            if (m_pane != nullptr) {
                auto* wheel = static_cast<QWheelEvent*>(event);
                // A purely horizontal turn has zero y and passes on unhandled. A positive y steps
                // up, and Shift or Control selects the second mode of WheelStep.
                if (wheel->angleDelta().y() != 0) {
                    m_pane->WheelStep(wheel->angleDelta().y() > 0,
                                      (wheel->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) != 0);
                    return true;
                }
            }
            break;
        default: break;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace ui
