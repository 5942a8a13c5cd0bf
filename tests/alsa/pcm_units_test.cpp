// What an ALSA error at device creation becomes, without a sound server: a busy
// device cannot be provoked through the server the other suites use, so its code
// is pinned here with the others.
#include <gtest/gtest.h>

#include <cerrno>

#include "kavra/alsa/pcm.h"

namespace {

using namespace kavra::alsa;

struct CreationCase {
    const char* name;
    int error;
    bool settingFormat;
    HRESULT code;
};

void PrintTo(const CreationCase& c, std::ostream* out) { *out << c.name; }

class AlsaCreationCodes : public testing::TestWithParam<CreationCase> {};

TEST_P(AlsaCreationCodes, MapTheErrorToTheInterfacesCode) {
    EXPECT_EQ(CreationCode(GetParam().error, GetParam().settingFormat), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AlsaCreationCodes,
    testing::Values(CreationCase{"Busy", -EBUSY, false, KAVRAERR_ALLOCATED},
                    CreationCase{"BusyNonBlocking", -EAGAIN, false, KAVRAERR_ALLOCATED},
                    CreationCase{"NoSuchDevice", -ENOENT, false, KAVRAERR_NODRIVER},
                    CreationCase{"Unplugged", -ENODEV, false, KAVRAERR_NODRIVER},
                    CreationCase{"ServerRefused", -ECONNREFUSED, false, KAVRAERR_NODRIVER},
                    CreationCase{"FormatRefused", -EINVAL, true, KAVRAERR_BADFORMAT},
                    CreationCase{"BadCallNotAFormat", -EINVAL, false, KAVRAERR_GENERIC},
                    CreationCase{"OutOfMemory", -ENOMEM, false, KAVRAERR_OUTOFMEMORY},
                    CreationCase{"AnythingElse", -EIO, false, KAVRAERR_GENERIC}),
    [](const testing::TestParamInfo<CreationCase>& info) { return info.param.name; });

}  // namespace
