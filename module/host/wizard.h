#pragma once
// The loopback cable wizard as the dispatcher calls it before a loopback case.
#include "harness/contract.h"
#include "kavra/kavradefs.h"

class CableWizard;

// Set once a cable was detected; the wizard then does not run again.
extern BOOL g_fLoopbackCable;

// 0 when the cable was detected and clipping avoided, else E_FAIL.
HRESULT LaunchWizard(int unused);

// What showing the wizard's pages came to.
enum class WizardPages {
    Closed,     // the pages were shown and the sheet has closed
    NotShown,   // no one to show them to (no display, an unattended run): detect without pages
    Failed,     // they should have been shown but could not be
};

// Shows the wizard's pages over an open engine and returns once the sheet has closed;
// called on the case's thread, which waits. The program installs the window's
// version; without one the detection runs without pages.
using WizardPagesHook = WizardPages (*)(CableWizard& wizard);
void SetWizardPagesHook(WizardPagesHook hook);
