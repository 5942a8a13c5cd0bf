#pragma once
// The catalogue of the sound test module and the flag bits its rows carry.
#include "harness/contract.h"

constexpr DWORD kCatalogueRows = 122;
extern const tcinfo_tag rgTestCaseInfo[kCatalogueRows];

// Case flag bits read by the module's RunTest (TCF_MANUAL is read by the harness).
enum : DWORD {
    TCF_NEEDSRENDER = 0x00200000,
    TCF_NEEDSCAPTURE = 0x00400000,
    TCF_NEEDSLOOPBACK = 0x00008000,
    TCF_NEEDSFOREGROUND = 0x00004000,
    TCF_PENDINGIS3DPASS = 0x00001000,
    TCF_PENDINGISVMPASS = 0x00002000,
};
