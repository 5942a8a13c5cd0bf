#pragma once
// The library's debug output: explanations of refused calls (level 1), device
// events (level 3) and traces (level 5). Silent at level 0, the default, except for
// notices: what the user must see whatever the level (a device busy or gone).
#include "kavra/kavra.h"

namespace kavra {

void SetDebugLevel(DWORD level);
void SetDebugProc(LPKAVRADEBUGPROC proc);
bool DebugEnabled(DWORD level);

// Any thread. printf-style; formats only when the level is enabled.
void Dpf(DWORD level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Any thread. A notice, written at level 0 whatever the level is set to.
void Notice(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Any thread. Logs why a call is refused (level 1) and passes the status through.
HRESULT Refuse(HRESULT status, const char* call, const char* why);

}  // namespace kavra
