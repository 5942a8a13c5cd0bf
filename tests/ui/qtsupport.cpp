/*
 * Drives the whole program under test from inside its own event loop. Run queues the first Next
 * and a watchdog, then enters RunBrannock. Next runs the queued steps in order, one per event-loop
 * pass, and retries every few milliseconds until the window and its Help menu exist and the front
 * step reports done. Stop clears the remaining steps, closes modal dialogs, sets the shell's abort
 * flag and posts a quit with an exit code. The rest are helpers that press dialog buttons, read
 * the text pane and build settings sections.
 */
#include "qtsupport.h"

#include <QDialogButtonBox>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include "harness/startup.h"
#include "ui/dialogcontrols.h"

namespace uitest {
namespace {

// The watchdog ends a hung program after 60 s. The two distinct exit codes tell a timeout apart
// from a failed check.
constexpr int kWatchdogMs = 60000;
constexpr int kRetryMs = 5;
constexpr DWORD kTimedOutExit = 0xDEAD;
constexpr DWORD kFailedExit = 0xFA11;

// Prefers the button box's standard button and falls back to the push button with the given
// control id.
QAbstractButton* DialogButton(QDialog* dialog, QDialogButtonBox::StandardButton which, int id) {
    if (auto* box = dialog->findChild<QDialogButtonBox*>()) {
        if (QAbstractButton* button = box->button(which)) return button;
    }
    return ui::FindControl<QPushButton>(dialog, id);
}

}  // namespace

const char* const kPassing = "Fixture Root\\Automatic\\Passing case";
const char* const kFailing = "Fixture Root\\Automatic\\Failing case";
const char* const kDeep = "Fixture Root\\Nested\\Deeper\\Deep case";

void ClickOk(QDialog* dialog) { DialogButton(dialog, QDialogButtonBox::Ok, 1)->click(); }
void ClickCancel(QDialog* dialog) { DialogButton(dialog, QDialogButtonBox::Cancel, 2)->click(); }

Program::Program(std::string commandLine, TestModuleFactory factory)
    : m_commandLine(std::move(commandLine)), m_factory(factory), m_frontEnd(std::make_unique<ui::QtFrontEnd>()) {}

Program::~Program() = default;

Program& Program::Then(std::function<void()> step) {
    m_steps.push_back([step] {
        step();
        return true;
    });
    return *this;
}

Program& Program::Until(std::function<bool()> condition) {
    m_steps.push_back(std::move(condition));
    return *this;
}

void Program::Choose(int command) {
    QAction* action = Window().MenuAction(command);
    QVERIFY2(action != nullptr, "no menu item for the command");
    action->trigger();
}

// Steps wait until the shell, the window and the "&Help" menu all exist.
bool Program::Started() {
    CBrannock* shell = m_frontEnd->Shell();
    if (shell == nullptr || m_frontEnd->Window() == nullptr) return false;
    const int menus = m_frontEnd->MenuCount();
    for (int i = 0; i < menus; ++i)
        if (m_frontEnd->MenuText(i) == "&Help") return true;
    return false;
}

void Program::Next() {
    if (m_steps.empty()) return;
    // Then steps always report done, so only startup and false Until conditions cause a retry
    // after kRetryMs.
    if (!Started() || !m_steps.front()()) {
        QTimer::singleShot(kRetryMs, m_frontEnd.get(), [this] { Next(); });
        return;
    }
    m_steps.pop_front();
    // A failed check ends the program at once instead of leaving it to the watchdog.
    if (QTest::currentTestFailed()) {
        Stop(kFailedExit);
        return;
    }
    // The zero-delay timer lets queued events run between steps.
    QTimer::singleShot(0, m_frontEnd.get(), [this] { Next(); });
}

void Program::Stop(DWORD value) {
    m_steps.clear();
    while (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    if (CBrannock* shell = m_frontEnd->Shell()) shell->SetFlags(SF_ABORT);
    m_frontEnd->PostQuit(value);
}

DWORD Program::Run() {
    QTimer::singleShot(0, m_frontEnd.get(), [this] { Next(); });
    QTimer::singleShot(kWatchdogMs, m_frontEnd.get(), [this] {
        m_timedOut = true;
        Stop(kTimedOutExit);
    });
    return RunBrannock(*m_frontEnd, m_factory, nullptr, m_commandLine.c_str());
}

std::string PaneText(const ui::TextPane& pane) {
    std::string text;
    for (std::size_t i = 0; i < pane.LineCount(); ++i) {
        if (i != 0) text += '\n';
        text += pane.LineText(i);
    }
    return text;
}

long FindLine(const ui::TextPane& pane, const std::string& text) {
    for (std::size_t i = 0; i < pane.LineCount(); ++i)
        if (pane.LineText(i).find(text) != std::string::npos) return static_cast<long>(i);
    return -1;
}

std::string Section(const std::vector<std::string>& cases, const std::string& extra) {
    // For example, {kPassing} with no extra gives "[Fixture
    // Module]\nNumTests=1\ntestcasename0000=Fixture Root\Automatic\Passing case\n". Any extra text
    // must end with a newline.
    std::string text = "[Fixture Module]\n" + extra + "NumTests=" + std::to_string(cases.size()) + "\n";
    for (std::size_t i = 0; i < cases.size(); ++i) {
        char key[32];
        std::snprintf(key, sizeof key, "testcasename%04u=", static_cast<unsigned>(i));
        text += key + cases[i] + "\n";
    }
    return text;
}

}  // namespace uitest
