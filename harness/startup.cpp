/*
 * Runs one program lifetime. It creates the shell, publishes it in the globals, builds and
 * initializes the test module, then creates the window and runs the message loop. Afterwards it
 * tears everything down and picks the exit code. Both RunBrannock overloads share Run; the only
 * difference is whether the shell gets the raw command line or the argument vector.
 */
#include "harness/startup.h"

#include <memory>
#include <new>

#include "harness/brannock.h"

namespace {

constexpr const char* kFatal = "Fatal Error";

DWORD Run(IFrontEnd& frontEnd, TestModuleFactory factory, HINSTANCE instance, const char* commandLine,
          const std::vector<std::string>* arguments) {
    DWORD exitCode = kStartupFailed;
    bool started = false;
    // Because this is a nothrow new, running out of memory shows a message box and returns
    // kStartupFailed instead of throwing.
    std::unique_ptr<CBrannock> shell(new (std::nothrow) CBrannock(frontEnd));
    if (shell == nullptr) {
        frontEnd.MessageBox("Brannock cannot create Brannock object.", kFatal, MB_OK);
        return exitCode;
    }
    if (arguments != nullptr) shell->SetArguments(*arguments);
    g_pShell = shell.get();
    g_IShell = shell.get();
    frontEnd.AttachShell(shell.get());

    DWORD quitValue = 0;
    g_pTestModule = factory != nullptr ? factory(shell.get(), instance) : nullptr;
    // Each step runs only when the previous one succeeded. If any step fails, started stays false
    // and the exit code stays kStartupFailed, but the cleanup below still runs.
    if (g_pTestModule == nullptr) {
        frontEnd.MessageBox("Brannock cannot create TestModule.", kFatal, MB_OK);
    } else if (!shell->Initialize(instance, commandLine)) {
        frontEnd.MessageBox("Brannock cannot initialize Brannock object.", kFatal, MB_OK);
    } else if (g_pTestModule->Initialize() != 0) {
        frontEnd.MessageBox("Brannock cannot initialize test module.", kFatal, MB_OK);
    } else if (!frontEnd.CreateMainWindow(shell->ModuleName())) {
        frontEnd.MessageBox("Brannock failed to create main window.", kFatal, MB_OK);
    } else {
        frontEnd.ShowMainWindow();
        quitValue = frontEnd.RunMessageLoop();
        started = true;
    }

    if (started) {
        // Exit code order: a verdict flag wins. Next comes the raw run status with its added
        // penalty bits. Otherwise it is the value the message loop returned.
        if (shell->Flags() & SF_VERDICT)
            exitCode = shell->VerdictExitCode();
        else if (shell->ReturnRawResult())
            exitCode = shell->RunExitStatus();
        else
            exitCode = quitValue;
    }
    if (g_pTestModule != nullptr) {
        g_pTestModule->Uninitialize();
        g_pTestModule->Destroy();
        g_pTestModule = nullptr;
    }
    // The front end is detached and the globals are cleared only after Uninitialize and Destroy.
    // Until then the globals still point at a live shell.
    frontEnd.AttachShell(nullptr);
    shell.reset();
    g_pShell = nullptr;
    g_IShell = nullptr;
    return exitCode;
}

}  // namespace

DWORD RunBrannock(IFrontEnd& frontEnd, TestModuleFactory factory, HINSTANCE instance, const char* commandLine) {
    return Run(frontEnd, factory, instance, commandLine, nullptr);
}

DWORD RunBrannock(IFrontEnd& frontEnd, TestModuleFactory factory, HINSTANCE instance,
                  const std::vector<std::string>& arguments) {
    return Run(frontEnd, factory, instance, nullptr, &arguments);
}
