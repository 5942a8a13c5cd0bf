#pragma once
// Support for the front-end QtTests: the whole program on the real Qt window with the
// fixture module, driven by steps; answering modal dialogs; reading the text pane.
#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "fixture.h"
#include "ui/mainwindow.h"
#include "ui/qtfrontend.h"
#include "ui/textpane.h"

namespace uitest {

// Runs the action on the next modal dialog of type T that opens (watched from the
// GUI thread's event loop, so it also works while another dialog's exec() waits).
template <typename T>
void WhenModal(std::function<void(T*)> action) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        action(dialog);
    });
    timer->start();
}

// Presses a dialog's OK or Cancel (its button box's, or the button with that number).
void ClickOk(QDialog* dialog);
void ClickCancel(QDialog* dialog);

// The whole program with the fixture module on a fresh Qt front end. Steps run in
// order once the window is up and the initial update is done; each step starts after
// the previous one returned. A watchdog ends a program that hangs.
class Program {
public:
    explicit Program(std::string commandLine = "", TestModuleFactory factory = NewFixtureModule);
    ~Program();

    Program& Then(std::function<void()> step);
    // Waits, without blocking the event loop, until the condition holds.
    Program& Until(std::function<bool()> condition);
    // Runs the program to its end; returns the exit code.
    DWORD Run();
    bool TimedOut() const { return m_timedOut; }

    ui::QtFrontEnd& FrontEnd() { return *m_frontEnd; }
    CBrannock& Shell() { return *m_frontEnd->Shell(); }
    ui::MainWindow& Window() { return *m_frontEnd->Window(); }
    ui::TextPane& Pane() { return *m_frontEnd->Pane(); }
    // The menu command, as the user chooses it.
    void Choose(int command);

private:
    bool Started();
    void Next();
    void Stop(DWORD value);

    std::string m_commandLine;
    TestModuleFactory m_factory;
    std::unique_ptr<ui::QtFrontEnd> m_frontEnd;
    std::deque<std::function<bool()>> m_steps;
    bool m_timedOut = false;
};

// The pane's lines joined by LF.
std::string PaneText(const ui::TextPane& pane);
// The first line containing the text, or -1.
long FindLine(const ui::TextPane& pane, const std::string& text);

// A settings section for the fixture module naming the selected cases.
std::string Section(const std::vector<std::string>& cases, const std::string& extra = "");

extern const char* const kPassing;
extern const char* const kFailing;
extern const char* const kDeep;

}  // namespace uitest
