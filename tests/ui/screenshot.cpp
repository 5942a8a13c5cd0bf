// Takes the picture of the main window for the documentation: a short run of the
// fixture module on a real X display (Xvfb), grabbed from the screen.
//   xvfb-run -a -s "-screen 0 1024x768x24" build/bin/ui_screenshot docs/main-window.png
#include <QApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <cstdio>

#include "qtsupport.h"

using namespace uitest;

int main(int argc, char** argv) {
    // QApplication is built before argc is checked, so it sees the arguments first. The output
    // path is argv[1], and without it the program prints its usage and exits with 2.
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: ui_screenshot OUTPUT.png\n");
        return 2;
    }
    ScratchHome home;
    // The profile selects five cases and sets the log window level and the window's Position
    // before the program starts.
    WriteFile(home.DefaultProfile(),
              Section({kPassing, kFailing, kDeep, "Fixture Root\\Nested\\Inline case", "Second Root\\Other case"},
                      "LogWindowLevel=3\nPosition=0, 0, 820, 560\n"));
    Fixture().Reset();
    // Each case logs two lines. Case "2" also logs a failure and fails, so the picture shows both
    // results.
    Fixture().body = [](const std::string& id) {
        g_IShell->Log(1, "Case %s: preparing", id.c_str());
        g_IShell->Log(1, "Case %s: checking what came back", id.c_str());
        if (id == "2") {
            g_IShell->Log(1, "FAIL: the answer was 3, 4 was expected");
            return DWORD{TPR_FAIL};
        }
        return DWORD{TPR_PASS};
    };
    Program program;
    bool saved = false;
    // The steps given to Then run in order once Run starts: first the test run, then the grab.
    program.Then([&] { program.Shell().OnCommand(program.FrontEnd().MainWindow(), IDM_DORUN, nullptr, 0); });
    program.Then([&] {
        // Ctrl+PageUp moves the pane to the first line. The 300 ms wait gives it time to repaint
        // before the screen is grabbed.
        QKeyEvent toTheStart(QEvent::KeyPress, Qt::Key_PageUp, Qt::ControlModifier);
        program.Pane().FocusProc(&toTheStart);
        QTest::qWait(300);
        ui::MainWindow& window = program.Window();
        const QPixmap shot = window.screen()->grabWindow(window.winId());
        saved = shot.save(QString::fromLocal8Bit(argv[1]), "PNG");
        // PostClose ends Run, and the result of the save is checked after it returns.
        program.FrontEnd().PostClose();
    });
    program.Run();
    if (!saved) {
        std::fprintf(stderr, "ui_screenshot: could not take or save the picture\n");
        return 1;
    }
    return 0;
}
