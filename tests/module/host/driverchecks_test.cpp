// The checks of the selected driver made before cases run, on reference cards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "module/host/driverchecks.h"
#include "module/support/formats.h"
#include "module/support/testsupport.h"
#include "tests/module/supportfakes.h"

namespace {

using namespace support_fakes;

// Call count and answer for DebugLevel, reset in each case so each case sees only its own calls.
int g_debugLevelCalls = 0;
HRESULT g_debugLevelAnswer = KAVRA_OK;
// Installed as fptSetDPFLoggingLevel in each case; it counts its calls and returns the chosen
// answer.
HRESULT DebugLevel(DWORD) {
    ++g_debugLevelCalls;
    return g_debugLevelAnswer;
}

class DriverChecks : public WrapperTest {
protected:
    // Tests here replace fptSetDPFLoggingLevel and fill the device tables, and these two calls run
    // after every test.
    void TearDown() override {
        LoadFunctionsNotLinkToLib();
        ClearDeviceTables();
    }
};

TEST_F(DriverChecks, AnEmulatedDriverIsPendingWithItsLinesOtherwiseTheLevelsAreApplied) {
    const std::vector<std::string> emulatedLines = {
        "", "------- FAIL: The driver selected is an EMULATED Kavra driver -------", ""};
    struct Case {
        const char* name;
        const char* devices;
        const char* faults;
        HRESULT debugAnswer;
        HRESULT result;
        bool emulated;
        int levelCalls;
    };
    // An emulated driver gives E_PENDING and three logged lines, and the levels are not applied.
    // Otherwise the levels are applied once and their answer becomes the result. With no playback
    // device the check returns KAVRAERR_NODRIVER without applying them.
    const Case cases[] = {
        {"healthy", "", "", KAVRA_OK, S_OK, false, 1},
        {"levels refused", "", "", KAVRAERR_INVALIDPARAM, KAVRAERR_INVALIDPARAM, false, 1},
        {"emulated", "", "emulated", KAVRA_OK, E_PENDING, true, 0},
        {"no playback device", "playback=0", "", KAVRA_OK, KAVRAERR_NODRIVER, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reference machine(c.devices, c.faults);
        fptSetDPFLoggingLevel = DebugLevel;
        g_debugLevelCalls = 0;
        g_debugLevelAnswer = c.debugAnswer;
        EXPECT_EQ(IsDriverKavraEmulated(), c.result);
        EXPECT_EQ(g_debugLevelCalls, c.levelCalls);
        EXPECT_EQ(log_.Take(), c.emulated ? emulatedLines : std::vector<std::string>{});
    }
}

TEST_F(DriverChecks, TheDriverTypeOfTheSelectedPlaybackEntryDecides) {
    struct Case {
        const char* devices;
        const char* faults;
        HRESULT result;
    };
    const Case cases[] = {
        {"type=1", "", S_OK},
        {"type=2", "", E_FAIL},
        {"type=0", "", E_FAIL},
        {"", "emulated", E_FAIL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.devices) + c.faults);
        Reference machine(c.devices, c.faults);
        ClearDeviceTables();
        g_KavraDevices[0] = KAVRADEVICE{};  // no entry yet: the default device
        EXPECT_EQ(IsVXDDriver(), c.result);
    }

    // Two cards with only the second set to type=1, so IsVXDDriver follows g_nKavraDevice: entry 0
    // fails and entry 1 passes.
    Reference machine("cards=2;card2.type=1", "");
    ClearDeviceTables();
    ASSERT_EQ(fptKavraEnumerateA(CallbackOutputDevices, nullptr), KAVRA_OK);
    ASSERT_GE(g_cKavraDevices, 2);
    g_nKavraDevice = 0;
    EXPECT_EQ(IsVXDDriver(), E_FAIL);
    g_nKavraDevice = 1;
    EXPECT_EQ(IsVXDDriver(), S_OK);

    // Inverting every bit of Data1 leaves a GUID that no longer matches the device it was
    // enumerated from.
    g_KavraDevices[1].guid.Data1 ^= 0xFFFFFFFF;  // an entry naming no device
    EXPECT_EQ(IsVXDDriver(), KAVRAERR_NODRIVER);
    // An index below 0, or one equal to kMaxKavraDevices, is refused with KAVRAERR_INVALIDPARAM.
    for (int outside : {-1, kMaxKavraDevices}) {
        g_nKavraDevice = outside;
        EXPECT_EQ(IsVXDDriver(), KAVRAERR_INVALIDPARAM);
    }
    // None of these checks logs a line.
    EXPECT_TRUE(log_.Take().empty());
}

}  // namespace
