#include "ui/sorrelmain.h"

#include <QApplication>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "harness/cmdline.h"
#include "harness/startup.h"
#include "ui/images.h"
#include "ui/qtfrontend.h"
#include "ui/snapshots.h"

namespace ui {

namespace {

// Whether the platform asked for is one without a display ("offscreen", "minimal"),
// from the -platform argument or else QT_QPA_PLATFORM, before Qt starts.
bool HeadlessPlatformAsked(int argc, char** argv) {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) platform = argv[i + 1];
    if (platform == nullptr) return false;
    const QString name = QString::fromLocal8Bit(platform).section(QLatin1Char(':'), 0, 0);
    return name == QLatin1String("offscreen") || name == QLatin1String("minimal");
}

QtMessageHandler g_previousHandler = nullptr;

// What a display-less platform says at every start, though nothing is wrong: no
// runtime directory in a bare CI shell, and windows that can't take size hints.
void QuietHeadlessStartup(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && (message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")) ||
                                 message == QLatin1String("This plugin does not support propagateSizeHints()")))
        return;
    if (g_previousHandler != nullptr)
        g_previousHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

}  // namespace

int SorrelMain(int argc, char** argv, TestModuleFactory factory) {
    // Unattended runs on a headless platform keep standard error for what matters.
    if (HeadlessPlatformAsked(argc, argv)) g_previousHandler = qInstallMessageHandler(QuietHeadlessStartup);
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
        const std::unique_ptr<Snapshots> snapshots = Snapshots::FromEnvironment(frontEnd);
        exitCode = RunBrannock(frontEnd, factory, QCoreApplication::instance(), arguments);
    }
    return static_cast<int>(exitCode);
}

}  // namespace ui
