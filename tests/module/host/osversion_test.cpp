// Which platform type a system version gives, and what this system reports.
#include <gtest/gtest.h>

#include "module/host/osversion.h"

namespace {

TEST(PlatformType, FollowsTheVersionTable) {
    // 77 is no platform type, so finding it afterwards means the call left the output untouched.
    constexpr DWORD kUnchanged = 77;
    struct Case {
        DWORD platformId;
        DWORD major;
        DWORD minor;
        DWORD build;
        DWORD type;
    };
    const Case cases[] = {
        {PLATFORM_ID_32ON16, 3, 10, 0, PLATFORM_FENRA31},
        {PLATFORM_ID_9X, 4, 0, 950, PLATFORM_FENRA95},
        {PLATFORM_ID_9X, 4, 0, 2222, PLATFORM_FENRA95},  // minor 0 decides before the build
        {PLATFORM_ID_9X, 4, 10, 1998, PLATFORM_FENRA98},
        {PLATFORM_ID_9X, 4, 10, 0x040A0000 | 1998, PLATFORM_FENRA98},  // only the low 16 bits count
        {PLATFORM_ID_9X, 4, 10, 2222, PLATFORM_FENRA98SE},
        {PLATFORM_ID_9X, 4, 90, 3000, PLATFORM_FENRA9XLATER},
        {PLATFORM_ID_9X, 4, 10, 2000, kUnchanged},
        {PLATFORM_ID_9X, 4, 10, 0x00010000, kUnchanged},
        {PLATFORM_ID_CORDA, 3, 51, 1057, PLATFORM_CORDA3},
        {PLATFORM_ID_CORDA, 4, 0, 1381, PLATFORM_CORDA4},
        {PLATFORM_ID_CORDA, 5, 0, 2195, PLATFORM_CORDA5},
        {PLATFORM_ID_CORDA, 6, 0, 6000, kUnchanged},
        {3, 5, 0, 0, kUnchanged},
    };
    // Each row is checked twice: once through PlatformTypeFromVersion directly and once through
    // GetPlatformType with a filled OSVersion.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.platformId << " " << c.major << "." << c.minor << " build " << c.build);
        DWORD type = kUnchanged;
        PlatformTypeFromVersion(c.platformId, c.major, c.minor, c.build, &type);
        EXPECT_EQ(type, c.type);
        // A readable version is found even when the table has no type for it.
        const OSVersion version{c.platformId, c.major, c.minor, c.build};
        type = kUnchanged;
        // Returns 1 for any readable version, including rows where the table leaves the type
        // unchanged.
        EXPECT_EQ(GetPlatformType(&version, &type), 1);
        EXPECT_EQ(type, c.type);
    }
    DWORD type = kUnchanged;
    // A null version returns 0 and writes nothing.
    EXPECT_EQ(GetPlatformType(nullptr, &type), 0);
    EXPECT_EQ(type, kUnchanged);
}

TEST(PlatformType, ThisSystemIsTheNewestPlatform) {
    // The running system reports the PLATFORM_ID_CORDA family with major version 5, which maps to
    // PLATFORM_CORDA5.
    EXPECT_EQ(GetOSVersion(), DWORD{PLATFORM_ID_CORDA});
    EXPECT_EQ(GetOSVersionNumber(), 5u);
    DWORD type = PLATFORM_NONE;
    EXPECT_EQ(GetPlatformType(&type), 1);
    EXPECT_EQ(type, DWORD{PLATFORM_CORDA5});
}

}  // namespace
