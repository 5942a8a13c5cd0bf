#include "ui/sorrelmain.h"

#include <QApplication>

#include "harness/cmdline.h"
#include "harness/startup.h"
#include "ui/images.h"
#include "ui/qtfrontend.h"

namespace ui {

int SorrelMain(int argc, char** argv, TestModuleFactory factory) {
    // Qt takes its own options (-platform and the like) out of the arguments first.
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("sorrel"));
    QApplication::setWindowIcon(ProgramIcon());
    // The harness decides when the program ends, not the last window closing.
    QApplication::setQuitOnLastWindowClosed(false);
    const std::vector<std::string> arguments = ProgramArguments(argc, argv);
    DWORD exitCode;
    {
        QtFrontEnd frontEnd;
        exitCode = RunBrannock(frontEnd, factory, QCoreApplication::instance(), arguments);
    }
    return static_cast<int>(exitCode);
}

}  // namespace ui
