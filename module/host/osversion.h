#pragma once
// Which system the module runs on. The test families and the cable wizard read
// g_platformType to leave out what a system cannot do.
#include "kavra/kavradefs.h"

enum : DWORD {
    PLATFORM_NONE = 0,
    PLATFORM_FENRA31 = 1,
    PLATFORM_FENRA95 = 2,
    PLATFORM_FENRA98 = 3,
    PLATFORM_FENRA98SE = 4,
    PLATFORM_FENRA9XLATER = 5,
    PLATFORM_CORDA3 = 6,
    PLATFORM_CORDA4 = 7,
    PLATFORM_CORDA5 = 8,
};

// Platform ids of GetOSVersion.
enum : DWORD {
    PLATFORM_ID_32ON16 = 0,
    PLATFORM_ID_9X = 1,
    PLATFORM_ID_CORDA = 2,
};

extern DWORD g_platformType;

// What the version query reports about the running system.
struct OSVersion {
    DWORD platformId;
    DWORD major;
    DWORD minor;
    DWORD build;
};
// False when the version cannot be read.
bool ReadOSVersion(OSVersion* version);

// The running system's platform id and major version.
DWORD GetOSVersion();
DWORD GetOSVersionNumber();
// 0 when the version cannot be read; otherwise sets *type from the table and returns 1.
int GetPlatformType(DWORD* type);
// The same over a version already read (null: it could not be read).
int GetPlatformType(const OSVersion* version, DWORD* type);
// The same decision over given version numbers (what GetPlatformType applies to
// the running system); leaves *type unchanged for a combination outside the table.
void PlatformTypeFromVersion(DWORD platformId, DWORD major, DWORD minor, DWORD build, DWORD* type);
