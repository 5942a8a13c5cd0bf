// Choosing the devices the tests drive and finding their mixers.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "framesupport.h"
#include "module/host/devices.h"
#include "module/host/mixermap.h"
#include "module/host/parameters.h"
#include "module/host/sorrel.h"
#include "module/support/formats.h"

namespace {

class TwoCards : public ::testing::Test {
protected:
    void SetUp() override {
        UseReferenceDevice("cards=2");
        ASSERT_TRUE(session_.Start());
        ASSERT_EQ(g_cKavraDevices, 2);
        ASSERT_EQ(g_cKavraCDevices, 2);
        session_.Lines();
    }
    SorrelSession session_;
};

// On a single card both sides share one mixer. After both sides select the second card, each
// mapping call returns 0, and the two sides move together to a different mixer.
TEST_F(TwoCards, EachSideMapsToTheMixerOfItsOwnCard) {
    EXPECT_FALSE(g_fNoMixer);
    UINT first = g_uintPlaybackMixer;
    EXPECT_EQ(g_uintRecordMixer, first);
    g_nKavraDevice = 1;
    g_nKavraCDevice = 1;
    EXPECT_EQ(MapKavraDeviceToMixerDevice(0), 0);
    EXPECT_EQ(MapKavraDeviceToMixerDevice(1), 0);
    EXPECT_NE(g_uintPlaybackMixer, first);
    EXPECT_EQ(g_uintRecordMixer, g_uintPlaybackMixer);
}

TEST_F(TwoCards, TheThreeListsOfASideShowOneDeviceAndOnlyOkMovesTheTests) {
    // The lists are parallel: index 1 of each holds the second playback device's GUID text,
    // description and module. The selected index starts at 0.
    DeviceLists output = OutputDeviceLists();
    ASSERT_EQ(output.guids.size(), 2u);
    EXPECT_EQ(output.guids[1], g_KavraDevices[1].szGuid);
    EXPECT_EQ(output.names[1], g_KavraDevices[1].szDescription);
    EXPECT_EQ(output.modules[1], g_KavraDevices[1].szModule);
    EXPECT_EQ(output.selected, 0);

    // "Parameters!": the second device is chosen on both sides, then Cancel. The
    // lists keep the choice, the tests stay on the devices they had.
    const GUID* playback = g_lpKavraGuid;
    const GUID* capture = g_lpKavraCGuid;
    // The hook stands in for the dialog. It has no captures, so the lambda converts to a function
    // pointer; returning 0 acts as Cancel.
    SetParametersDialogHook([](HWND) {
        ChooseOutputDevice(1);
        ChooseInputDevice(1);
        return 0;
    });
    // The menu command runs the hook; choosing devices alone moves only the list selections.
    g_pTestModule->ProcessMenuItem(IDM_PARAMETERS, nullptr, 0);
    EXPECT_EQ(OutputDeviceLists().selected, 1);
    EXPECT_EQ(InputDeviceLists().selected, 1);
    EXPECT_EQ(g_lpKavraGuid, playback);
    EXPECT_EQ(g_lpKavraCGuid, capture);
    // Opened again and closed with OK: the tests move.
    SetParametersDialogHook([](HWND) {
        // ApplyParameters is what moves the tests' GUID pointers; the hook returns 1 as OK.
        ApplyParameters();
        return 1;
    });
    g_pTestModule->ProcessMenuItem(IDM_PARAMETERS, nullptr, 0);
    EXPECT_EQ(g_lpKavraGuid, &g_KavraDevices[1].guid);
    EXPECT_EQ(g_lpKavraCGuid, &g_KavraCDevices[1].guid);
    // Out-of-range choices change nothing.
    ChooseOutputDevice(2);
    ChooseOutputDevice(-1);
    EXPECT_EQ(g_nKavraDevice, 1);
}

TEST_F(TwoCards, ParametersWhileARunIsUnderWayIsRefusedAndTheTestsKeepTheirDevices) {
    // Chosen as the run starts (its first look at the window meets it): OK would move
    // the tests to the second card under the case about to run.
    static std::atomic<int> shown{0};
    shown = 0;
    SetParametersDialogHook([](HWND) {
        ++shown;
        ChooseOutputDevice(1);
        ChooseInputDevice(1);
        ApplyParameters();
        return 1;
    });
    const GUID* playback = g_lpKavraGuid;
    const GUID* capture = g_lpKavraCGuid;
    HarnessSession& harness = session_.Harness();
    // Looks the case up by its full tree path; kNoParent means no such item.
    const DWORD quickCase = harness.shell->GetTestID(
        "Sorrel - Kavra Driver Test\\Automatic Tests\\Play sounds, user-selected file\\Play while playing");
    ASSERT_NE(quickCase, kNoParent);
    harness.shell->Selection() = {quickCase};
    // Queues Parameters before the run starts. The command is met during the run and refused with
    // a status text, the hook never runs, and the case passes on the original devices.
    harness.frontEnd.PostCommand(IDM_PARAMETERS);
    harness.Command(IDM_DORUN);
    EXPECT_EQ(shown.load(), 0);
    EXPECT_EQ(g_lpKavraGuid, playback);
    EXPECT_EQ(g_lpKavraCGuid, capture);
    EXPECT_EQ(harness.shell->RunStatus(), TPR_PASS);
    const auto status = harness.frontEnd.StatusTexts(0);
    EXPECT_NE(std::find(status.begin(), status.end(), "Refused while a run is in progress: Parameters!"), status.end());
}

TEST_F(TwoCards, SetTestDeviceSelectsByGuidWithoutMovingTheTests) {
    // The playback GUID comes first and the capture GUID second.
    tag_devicedescriptor descriptor{g_KavraDevices[1].guid, g_KavraCDevices[1].guid};
    const GUID* playback = g_lpKavraGuid;
    // SetTestDevice changes only the selection indices. The tests' GUID pointers stay on the
    // devices they had.
    g_pTestModule->SetTestDevice(&descriptor);
    EXPECT_EQ(g_nKavraDevice, 1);
    EXPECT_EQ(g_nKavraCDevice, 1);
    EXPECT_EQ(g_lpKavraGuid, playback);
    // An unknown GUID changes nothing.
    tag_devicedescriptor unknown{};
    // Every byte is set to one value, giving GUIDs the test expects to match no enumerated device.
    std::memset(&unknown, 0x5A, sizeof unknown);
    g_pTestModule->SetTestDevice(&unknown);
    EXPECT_EQ(g_nKavraDevice, 1);
    EXPECT_EQ(g_nKavraCDevice, 1);
}

TEST(MixerMapping, AnEmptyTableFailsWithoutAMessageBox) {
    UseReferenceDevice("capture=0");
    SorrelSession session;
    ASSERT_TRUE(session.Start());
    // With no capture devices, mapping side 1 returns E_FAIL, logs the reason, sets the no-mixer
    // flag and shows no prompt.
    EXPECT_EQ(MapKavraDeviceToMixerDevice(1), E_FAIL);
    EXPECT_TRUE(session.Logged("FAIL: don't have record device"));
    EXPECT_TRUE(g_fNoMixer);
    EXPECT_TRUE(session.Harness().frontEnd.prompts.empty());
}

}  // namespace
