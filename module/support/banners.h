#pragma once
// The lines the render test families log, at level 4, when a case fails or cannot
// be tested here.
#include "harness/contract.h"

inline constexpr const char* kFailBanner = "------------- FAIL --------------";
inline constexpr const char* kPendingBanner = "------------- PENDING --------------";

inline void LogFailBanner() { g_IShell->Log(4, "%s", kFailBanner); }
inline void LogPendingBanner() { g_IShell->Log(4, "%s", kPendingBanner); }
