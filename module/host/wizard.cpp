#include "module/host/wizard.h"

#include "module/host/cablewizard.h"
#include "module/host/osversion.h"
#include "module/support/formats.h"

BOOL g_fLoopbackCable = FALSE;

namespace {

// Platforms whose mixers the detection cannot drive.
bool WizardUnsupported(DWORD platform) { return platform == 1 || platform == 2 || platform == 6 || platform == 7; }

}  // namespace

HRESULT LaunchWizard(int) {
    if (WizardUnsupported(g_platformType)) {
        g_IShell->Log(1, "\n Loopback Wizard does not work on Fenra95 and FenraCorda4");
        return E_FAIL;
    }
    CableWizard wizard;
    if (wizard.Open() < 0) return E_FAIL;
    // The wizard's pages are not built yet: with a display as without one, the
    // detection runs unattended and answers as the pages would.
    RunWizardHeadless(wizard);
    return wizard.Close();
}
