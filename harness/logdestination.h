/*
 * Records kept for each installed log destination and filter. Each pairs a procedure with the
 * private word handed back to it on every call, a name and its library. LogMsg skips a destination
 * whose level is 0 or below the message's level.
 */
#pragma once
// Installed log destinations and filters (newest first in their lists).
#include <cstdint>
#include <string>

#include "plugins/sorrel_plugin.h"
#include "sys/library.h"
#include "sys/wintypes.h"

enum : DWORD {
    LDF_CAPSMASK = 0x3,
    LDF_VERDICT = 0x40000000,
    LDF_LIBRARY = 0x80000000,
};

struct LogDestination {
    DWORD logType = 0;
    DWORD level = 0;
    uintptr_t privateData = 0;
    DWORD dialogLevel = 0;
    DWORD flags = 0;
    sys::Library library;
    SorrelLogProc procedure = nullptr;
    std::string name;
};

struct LogFilter {
    uintptr_t privateData = 0;
    DWORD flags = 0;
    sys::Library library;
    SorrelFilterProc procedure = nullptr;
    std::string name;
};
