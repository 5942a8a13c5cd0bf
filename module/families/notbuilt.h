#pragma once
// What a case of a family that is not built yet does: it says so and reports
// NOT IMPL, so no row pretends to test. A family's stubs go when it lands.
#include "harness/contract.h"

inline DWORD NotBuilt(const char* function) {
    g_IShell->Log(1, "NOT IMPL: %s is not built yet", function);
    return TPR_NOTIMPL;
}
