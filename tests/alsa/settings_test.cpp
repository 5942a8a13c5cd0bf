// The settings that decide an ALSA device's flags, and the hardware voices a
// device's playback substreams give, without a sound server or a card.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kavra/alsa/enumerate.h"

namespace {

using namespace kavra::alsa;

// Each name in `in` must be matched by the parsed setting and each name in `out` must not.
struct NameCase {
    const char* name;
    const char* text;  // the setting's text; null: not set
    std::vector<std::string> in;
    std::vector<std::string> out;
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << c.name; }

class AlsaNameSet : public testing::TestWithParam<NameCase> {};

TEST_P(AlsaNameSet, NamesWhatTheSettingListsAndNothingElse) {
    // Parse takes the raw text and also accepts null for an unset setting.
    const NameSet set = NameSet::Parse(GetParam().text);
    for (const std::string& name : GetParam().in) EXPECT_TRUE(set.Has(name)) << name;
    for (const std::string& name : GetParam().out) EXPECT_FALSE(set.Has(name)) << name;
}

// Unset and blank text match nothing, not even the empty name. Names split on ';', space and tab
// and match exactly, so "puls" and "pulse2" miss. "*" matches every name, alone or among other
// names.
INSTANTIATE_TEST_SUITE_P(
    Table, AlsaNameSet,
    testing::Values(NameCase{"Unset", nullptr, {}, {"pulse", "PCH", ""}},
                    NameCase{"Empty", " ; ", {}, {"pulse", ""}},
                    NameCase{"One", "pulse", {"pulse"}, {"puls", "pulse2", "default"}},
                    NameCase{"SeveralAnySeparator", "pulse;default PCH\tUSB", {"pulse", "default", "PCH", "USB"}, {"hw"}},
                    // Commas and '=' belong to ALSA names.
                    NameCase{"AlsaNameWithComma", "hw:CARD=PCH,DEV=0", {"hw:CARD=PCH,DEV=0"}, {"hw:CARD=PCH", "DEV=0"}},
                    NameCase{"Star", "*", {"pulse", "PCH", "anything"}, {}},
                    NameCase{"StarAmongNames", "pulse; *", {"pulse", "PCH"}, {}}),
    [](const testing::TestParamInfo<NameCase>& info) { return info.param.name; });

// `drivers` and `certified` are the two settings' texts, and null means unset. `emulated` and
// `isCertified` are the expected flags.
struct FlagCase {
    const char* name;
    const char* drivers;
    const char* certified;
    bool card;  // a card's PCM device (by card id) or a named PCM
    const char* device;
    bool emulated;
    bool isCertified;
};

void PrintTo(const FlagCase& c, std::ostream* out) { *out << c.name; }

class AlsaDeviceFlags : public testing::TestWithParam<FlagCase> {};

TEST_P(AlsaDeviceFlags, FollowTheSettings) {
    const FlagCase& c = GetParam();
    FlagSettings settings;
    settings.drivers = NameSet::Parse(c.drivers);
    settings.certified = NameSet::Parse(c.certified);
    // `card` picks which of the two flag functions judges the device.
    const DeviceFlags flags = c.card ? CardFlags(c.device, settings) : NamedPcmFlags(c.device, settings);
    EXPECT_EQ(flags.emulated, c.emulated);
    EXPECT_EQ(flags.certified, c.isCertified);
}

// A named PCM is emulated unless the drivers setting names it or holds "*". A card is never
// emulated, whatever that setting says. Certification follows the certified setting for both kinds
// and does not depend on the emulated flag.
INSTANTIATE_TEST_SUITE_P(
    Table, AlsaDeviceFlags,
    testing::Values(FlagCase{"CardByDefault", nullptr, nullptr, true, "PCH", false, false},
                    FlagCase{"NamedPcmByDefault", nullptr, nullptr, false, "pulse", true, false},
                    FlagCase{"NamedPcmJudgedAsDriver", "pulse", nullptr, false, "pulse", false, false},
                    FlagCase{"OtherPcmJudgedAsDriver", "default", nullptr, false, "pulse", true, false},
                    FlagCase{"EveryPcmJudgedAsDriver", "*", nullptr, false, "pulse", false, false},
                    // The drivers setting is about plug-ins: a card is a driver anyway.
                    FlagCase{"CardNamedAsDriver", "PCH", nullptr, true, "PCH", false, false},
                    FlagCase{"CardCertified", nullptr, "PCH", true, "PCH", false, true},
                    FlagCase{"OtherCardCertified", nullptr, "USB", true, "PCH", false, false},
                    FlagCase{"NamedPcmCertified", nullptr, "pulse", false, "pulse", true, true},
                    FlagCase{"EverythingCertified", nullptr, "*", true, "Headset", false, true},
                    FlagCase{"DriverAndCertified", "pulse", "pulse", false, "pulse", false, true}),
    [](const testing::TestParamInfo<FlagCase>& info) { return info.param.name; });

// With settings naming `pulse` as a driver, only `pulse`'s entries become STANDARD and `default`
// stays EMULATED. The call without settings lists every named PCM as EMULATED.
TEST(AlsaDeviceFlags, ANamedPcmJudgedAsDriverIsListedAsAStandardDriver) {
    const std::vector<NamedPcmRecord> named = {{"pulse", "Sound Server", "pulse", true, true, true},
                                               {"default", "", "", true, false, false}};
    FlagSettings settings;
    settings.drivers = NameSet::Parse("pulse");
    for (const kavra::DeviceInfo& info : DevicesOf({}, named, settings)) {
        EXPECT_EQ(info.driverType, info.interfaceName == "pulse" ? DWORD{KAVRADEVICE_TYPE_STANDARD}
                                                                 : DWORD{KAVRADEVICE_TYPE_EMULATED})
            << info.description;
    }
    for (const kavra::DeviceInfo& info : DevicesOf({}, named)) {
        EXPECT_EQ(info.driverType, DWORD{KAVRADEVICE_TYPE_EMULATED}) << info.description;
    }
}

struct VoiceCase {
    const char* name;
    int count;      // playback substreams
    int available;  // not opened now
    // Voices still free in the hardware pool, as reported.
    std::uint32_t poolFree;
    // Expected voice count.
    std::uint32_t voices;
    // Expected free voices.
    std::uint32_t free;
};

void PrintTo(const VoiceCase& c, std::ostream* out) { *out << c.name; }

class AlsaHardwareVoices : public testing::TestWithParam<VoiceCase> {};

TEST_P(AlsaHardwareVoices, AreTheSubstreamsFreeNow) {
    const VoiceCase& c = GetParam();
    // Arguments are the substream count, the substreams not opened now, and the pool's free count.
    const HardwareVoices voices = VoicesOf(c.count, c.available, c.poolFree);
    EXPECT_EQ(voices.voices, c.voices);
    EXPECT_EQ(voices.free, c.free);
}

// A device with at most one substream gives no voices, otherwise it has one voice per substream.
// The free counts fit poolFree minus the substreams other clients hold, where held means count − 1
// − available, not below zero, and the result is floored at zero. For example, 8, 5, 3 gives 2
// held and 1 free, and 4, 0, 2 gives 3 held and 0 free.
INSTANTIATE_TEST_SUITE_P(
    Table, AlsaHardwareVoices,
    testing::Values(VoiceCase{"NoSubstreams", 0, 0, 0, 0, 0},
                    VoiceCase{"OneSubstreamIsNoVoice", 1, 1, 1, 0, 0},
                    VoiceCase{"OneSubstreamHeldByUs", 1, 0, 1, 0, 0},
                    // Only the device object's own stream open: every voice the pool has.
                    VoiceCase{"OnlyOurStream", 8, 7, 8, 8, 8},
                    VoiceCase{"OurBuffersTakeVoices", 8, 7, 5, 8, 5},
                    // Two substreams held by other clients: two fewer free.
                    VoiceCase{"OthersHoldSubstreams", 8, 5, 8, 8, 6},
                    VoiceCase{"OthersAndOurs", 8, 5, 3, 8, 1},
                    // Every substream but ours held by others: the voice our stream carries.
                    VoiceCase{"OthersHoldAllButOurs", 8, 0, 8, 8, 1},
                    VoiceCase{"MoreTakenThanThePoolHas", 4, 0, 2, 4, 0},
                    // Before our stream opens (a listing): nothing counts as ours.
                    VoiceCase{"CountsBeyondRange", 4, 9, 4, 4, 4}),
    [](const testing::TestParamInfo<VoiceCase>& info) { return info.param.name; });

}  // namespace
