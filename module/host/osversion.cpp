#include "module/host/osversion.h"

#include <sys/utsname.h>

DWORD g_platformType = PLATFORM_NONE;

namespace {

// Linux has no platform id of its own: it counts as the newest system of the
// table, on which every case, the cable wizard and capture enumeration run.
constexpr DWORD kLinuxMajorVersion = 5;

// What GetOSVersion and GetOSVersionNumber answer when the version cannot be read;
// it matches no platform id and no version the callers compare with.
constexpr DWORD kUnknownVersion = 0xFFFFFFFF;

}  // namespace

bool ReadOSVersion(OSVersion* version) {
    struct utsname name {};
    if (::uname(&name) != 0) return false;
    version->platformId = PLATFORM_ID_CORDA;
    version->major = kLinuxMajorVersion;
    version->minor = 0;
    version->build = 0;
    return true;
}

DWORD GetOSVersion() {
    OSVersion version{};
    return ReadOSVersion(&version) ? version.platformId : kUnknownVersion;
}

DWORD GetOSVersionNumber() {
    OSVersion version{};
    return ReadOSVersion(&version) ? version.major : kUnknownVersion;
}

void PlatformTypeFromVersion(DWORD platformId, DWORD major, DWORD minor, DWORD build, DWORD* type) {
    const DWORD build16 = build & 0xFFFF;
    switch (platformId) {
    case PLATFORM_ID_32ON16:
        *type = PLATFORM_FENRA31;
        break;
    case PLATFORM_ID_9X:
        if (minor == 0) {
            *type = PLATFORM_FENRA95;
        } else if (build16 == 1998) {
            *type = PLATFORM_FENRA98;
        } else if (build16 == 2222) {
            *type = PLATFORM_FENRA98SE;
        } else if (build16 > 2222) {
            *type = PLATFORM_FENRA9XLATER;
        }
        break;
    case PLATFORM_ID_CORDA:
        if (major == 3) {
            *type = PLATFORM_CORDA3;
        } else if (major == 4) {
            *type = PLATFORM_CORDA4;
        } else if (major == 5) {
            *type = PLATFORM_CORDA5;
        }
        break;
    default:
        break;
    }
}

int GetPlatformType(const OSVersion* version, DWORD* type) {
    if (version == nullptr) return 0;
    PlatformTypeFromVersion(version->platformId, version->major, version->minor, version->build, type);
    return 1;
}

int GetPlatformType(DWORD* type) {
    OSVersion version{};
    return GetPlatformType(ReadOSVersion(&version) ? &version : nullptr, type);
}
