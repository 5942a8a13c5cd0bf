/*
 * Runs the loopback cable detection that RunTest asks for before a loopback case. Unsupported
 * platforms are refused first. Otherwise a CableWizard is opened, shown through the installed
 * pages hook or run headless, and closed, and Close's result is the answer.
 */
#include "module/host/wizard.h"

#include <atomic>

#include "module/host/cablewizard.h"
#include "module/host/osversion.h"
#include "module/support/formats.h"

BOOL g_fLoopbackCable = FALSE;

namespace {

// Read on the case's thread that launches the wizard.
std::atomic<WizardPagesHook> g_wizardPages{nullptr};

// Platforms whose mixers the detection cannot drive.
bool WizardUnsupported(DWORD platform) { return platform == 1 || platform == 2 || platform == 6 || platform == 7; }

}  // namespace

void SetWizardPagesHook(WizardPagesHook hook) { g_wizardPages = hook; }

HRESULT LaunchWizard(int) {
    // WizardUnsupported's values 1, 2, 6 and 7 are PLATFORM_FENRA31, PLATFORM_FENRA95,
    // PLATFORM_CORDA3 and PLATFORM_CORDA4 from osversion.h, so those systems get E_FAIL before any
    // engine is opened.
    if (WizardUnsupported(g_platformType)) {
        g_IShell->Log(1, "\n Loopback Wizard does not work on Fenra95 and FenraCorda4");
        return E_FAIL;
    }
    CableWizard wizard;
    if (wizard.Open() < 0) return E_FAIL;
    const WizardPagesHook pages = g_wizardPages.load();
    switch (pages != nullptr ? pages(wizard) : WizardPages::NotShown) {
    case WizardPages::Closed:
        break;
    case WizardPages::NotShown:
        // Detection runs unattended and answers as the pages would.
        RunWizardHeadless(wizard);
        break;
    case WizardPages::Failed:
        // The wizard is still closed on failure, but E_FAIL is returned whatever Close reports.
        g_IShell->Log(1, "FAIL : LauncWizard : PropertySheet");
        wizard.Close();
        return E_FAIL;
    }
    return wizard.Close();
}
