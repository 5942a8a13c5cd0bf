#pragma once
// The harness's top-level window: menu bar, toolbar, four-part status bar and the
// text pane laid out by hand so the pane overlaps the bars as the harness expects.
// It only signals what the user does; the front end routes it to the harness.
// GUI thread only.
#include <QMainWindow>
#include <QPointer>
#include <map>

#include "ui/textpanehost.h"

class QToolBar;

namespace ui {

class StatusBar;
class TextPane;

class MainWindow : public QMainWindow, public ITextPaneHost {
    Q_OBJECT
public:
    explicit MainWindow(const QString& title);
    ~MainWindow() override;

    TextPane* CreateTextPane() override;
    TextPane* Pane() const;
    QToolBar* ToolBar() const { return m_toolbar; }
    StatusBar* Status() const { return m_status; }
    QWidget* Client() const { return m_client; }

    void ShowStatusBar(bool show);
    void ShowToolbar(bool show);
    void CheckCommand(int command, bool checked);
    void EnableToolbar(bool enable);
    // The menu or toolbar action of a command (null when there is none).
    QAction* MenuAction(int command) const;
    QAction* ToolbarAction(int command) const;
    // Lays out the client area again (OnSize).
    void Relayout();

    // Menu-bar editing for the module's and the harness's own items.
    int MenuCount() const;
    QString MenuText(int index) const;
    bool MenuHasPopup(int index) const;
    void AppendMenuCommand(const QString& text, int command);
    int AppendMenuPopup(const QString& text);
    bool AppendPopupItem(int index, const QString& text, int command);
    bool AppendPopupSeparator(int index);
    void RemoveMenu(int index);

    // Once the harness destroyed the window, a close request is no longer refused.
    void SetDestroyed() { m_destroyed = true; }

signals:
    void commandChosen(int command);
    void closeRequested();
    void filesDropped(const QStringList& files);
    void activationChanged(bool active);

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildMenu();
    void BuildToolbar();
    QAction* CommandAction(const QString& text, int command, QObject* owner);

    QWidget* m_client;
    QToolBar* m_toolbar;
    StatusBar* m_status;
    QPointer<TextPane> m_pane;
    std::map<int, QAction*> m_menuActions;
    std::map<int, QAction*> m_toolbarActions;
    bool m_destroyed = false;
};

}  // namespace ui
