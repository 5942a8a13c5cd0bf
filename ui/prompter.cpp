#include "ui/prompter.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <cstdio>
#include <mutex>

#include "harness/brannock.h"

namespace ui {
namespace {

std::mutex g_answeredMutex;
std::vector<AnsweredPrompt> g_answered;

int AnswerByItself(const std::string& text, const std::string& caption, UINT style) {
    const int answer = (style & MB_YESNO) ? IDNO : IDOK;
    const char* said = answer == IDNO ? "No" : "OK";
    {
        std::lock_guard<std::mutex> lock(g_answeredMutex);
        g_answered.push_back(AnsweredPrompt{text, caption, style, answer});
    }
    // Unattended runs leave a trace of every question on the console and in the log.
    std::fprintf(stderr, "sorrel: [%s] %s -> %s\n", caption.c_str(), text.c_str(), said);
    if (g_pShell != nullptr) g_pShell->Log(1, "[%s] %s -> answered %s", caption.c_str(), text.c_str(), said);
    return answer;
}

int Show(QWidget* parent, const std::string& text, const std::string& caption, UINT style) {
    QMessageBox box(parent);
    box.setWindowTitle(QString::fromStdString(caption));
    box.setText(QString::fromStdString(text));
    UINT icon = style & 0xF0;
    if (icon == MB_ICONINFORMATION) box.setIcon(QMessageBox::Information);
    if (icon == MB_ICONEXCLAMATION) box.setIcon(QMessageBox::Warning);
    if (style & MB_YESNO) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        return box.exec() == QMessageBox::Yes ? IDYES : IDNO;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return IDOK;
}

}  // namespace

bool IsHeadless() {
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

int Prompt(QWidget* parent, const std::string& text, const std::string& caption, UINT style) {
    if (QCoreApplication::instance() == nullptr || IsHeadless()) return AnswerByItself(text, caption, style);
    if (QThread::currentThread() == QCoreApplication::instance()->thread()) return Show(parent, text, caption, style);
    // The GUI thread keeps dispatching while a case runs, so the call is delivered. A
    // widget belongs to the GUI thread: the box is owned by whichever window is active there.
    int answer = (style & MB_YESNO) ? IDNO : IDOK;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { answer = Show(QApplication::activeWindow(), text, caption, style); },
        Qt::BlockingQueuedConnection);
    return answer;
}

std::vector<AnsweredPrompt> AnsweredPrompts() {
    std::lock_guard<std::mutex> lock(g_answeredMutex);
    return g_answered;
}

void ClearAnsweredPrompts() {
    std::lock_guard<std::mutex> lock(g_answeredMutex);
    g_answered.clear();
}

}  // namespace ui
