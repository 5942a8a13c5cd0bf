#include "ui/sorrelmain.h"

#include <QApplication>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "harness/brannock.h"
#include "harness/cmdline.h"
#include "harness/shellflags.h"
#include "harness/startup.h"
#include "ui/images.h"
#include "ui/qtfrontend.h"
#include "ui/signalwatch.h"
#include "ui/snapshots.h"

namespace ui {

namespace {

bool Set(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

// Whether the platform asked for (QT_QPA_PLATFORM) is one without a display
// ("offscreen", "minimal"), before Qt starts.
bool HeadlessPlatformAsked() {
    if (!Set("QT_QPA_PLATFORM")) return false;
    const QString name = QString::fromLocal8Bit(std::getenv("QT_QPA_PLATFORM")).section(QLatin1Char(':'), 0, 0);
    return name == QLatin1String("offscreen") || name == QLatin1String("minimal");
}

// With no display and no platform named, Qt would stop the program before the harness
// starts. A run that quits by itself (/C) goes on without a window; anything else stops
// here with one line. False: stop with 255.
bool EnsurePlatform(const std::vector<std::string>& arguments) {
    if (Set("QT_QPA_PLATFORM") || Set("DISPLAY") || Set("WAYLAND_DISPLAY")) return true;
    if (ParseArgumentList(arguments).start & SF_QUITAFTER) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return true;
    }
    std::fprintf(stderr,
                 "sorrel: no display (neither DISPLAY nor WAYLAND_DISPLAY is set): set one, set "
                 "QT_QPA_PLATFORM=offscreen, or run unattended with /C\n");
    return false;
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
    // Every argument is the harness's: Qt gets the program's name alone, so that a value
    // or a settings file that looks like one of Qt's options is never taken from it (Qt
    // is set through its QT_* variables).
    const std::vector<std::string> arguments = ProgramArguments(argc, argv);
    if (!EnsurePlatform(arguments)) return 255;
    // Unattended runs on a headless platform keep standard error for what matters.
    if (HeadlessPlatformAsked()) g_previousHandler = qInstallMessageHandler(QuietHeadlessStartup);
    int qtArgc = 1;
    char* qtArgv[] = {argc > 0 ? argv[0] : const_cast<char*>("sorrel"), nullptr};
    QApplication application(qtArgc, qtArgv);
    QApplication::setApplicationName(QStringLiteral("sorrel"));
    QApplication::setWindowIcon(ProgramIcon());
    // The harness decides when the program ends, not the last window closing.
    QApplication::setQuitOnLastWindowClosed(false);
    DWORD exitCode;
    {
        // Told to stop, the program says so in the log and ends the run in order.
        SignalWatch interruptions([](const char* name, int number) {
            if (g_pShell != nullptr) g_pShell->Interrupt(name, static_cast<DWORD>(128 + number));
        });
        QtFrontEnd frontEnd;
        const std::unique_ptr<Snapshots> snapshots = Snapshots::FromEnvironment(frontEnd);
        exitCode = RunBrannock(frontEnd, factory, QCoreApplication::instance(), arguments);
    }
    return static_cast<int>(exitCode);
}

}  // namespace ui
