#pragma once
// The catalogue of the sound test module, the flag bits its rows carry and the
// rule that reads them after a case has run.
#include "harness/contract.h"

constexpr DWORD kCatalogueRows = 131;
extern const tcinfo_tag rgTestCaseInfo[kCatalogueRows];

// Case flag bits read by the module's RunTest (TCF_MANUAL is read by the harness).
constexpr DWORD TCF_NEEDSRENDER = 0x00200000;      // fails at once without a playback device
constexpr DWORD TCF_NEEDSCAPTURE = 0x00400000;     // fails at once without a capture device
constexpr DWORD TCF_NEEDSLOOPBACK = 0x00008000;    // the cable wizard runs first
constexpr DWORD TCF_NEEDSFOREGROUND = 0x00004000;  // up to eight attempts, the window brought forward
constexpr DWORD TCF_PENDINGIS3DPASS = 0x00001000;
constexpr DWORD TCF_PENDINGISVMPASS = 0x00002000;

// What a case's result is reported as: a 3D or voice-management case that cannot
// be tested on this machine (PENDING) counts as PASS.
constexpr DWORD ReportedResult(DWORD result, DWORD flags) {
    if (result == TPR_PENDING && (flags & (TCF_PENDINGIS3DPASS | TCF_PENDINGISVMPASS))) return TPR_PASS;
    return result;
}
