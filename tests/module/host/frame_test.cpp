// The module as the harness hosts it: start-up on machines with and without
// devices, the dispatch rules of one case, the wrapper's logging and the settings.
#include <gtest/gtest.h>

#include <atomic>

#include "expectedcatalogue.h"
#include "framesupport.h"
#include "module/host/catalogue.h"
#include "module/host/devices.h"
#include "module/host/mixermap.h"
#include "module/host/sorrel.h"
#include "module/host/wizard.h"
#include "module/support/wrappersetup.h"
#include "sys/clock.h"

namespace {

// Row of a catalogue case by its ID.
DWORD RowOf(const char* id) {
    // Scans every catalogue row in order and skips rows whose ID is null. The first match wins, so
    // a duplicated ID resolves to its lowest row.
    for (DWORD row = 0; row < kCatalogueRows; ++row) {
        if (rgTestCaseInfo[row].szID != nullptr && std::string(rgTestCaseInfo[row].szID) == id) return row;
    }
    // When no row matches, this records a non-fatal failure so the test keeps going, and falls
    // back to row 0, which is the catalogue's first row.
    ADD_FAILURE() << "no case " << id;
    return 0;
}

// Starts the module on the default reference device, compares every tree item with the expected
// catalogue, then checks the global device and mixer selection that start-up leaves behind.
TEST(ModuleStartup, BuildsTheTreeFromTheCatalogueAndSelectsTheFirstDevices) {
    UseReferenceDevice();
    SorrelSession session;
    ASSERT_TRUE(session.Start());
    CBrannock& shell = *session.Harness().shell;
    // The count must match before the loop below indexes rows 0 to kExpectedRows-1 of both tables.
    ASSERT_EQ(shell.ItemCount(), kExpectedRows);
    for (DWORD row = 0; row < kExpectedRows; ++row) {
        const ExpectedRow& expected = kExpectedCatalogue[row];
        const testiteminfo_tag& item = *shell.Item(row);
        SCOPED_TRACE("row " + std::to_string(row));
        // A null name or ID compares as an empty string, so a row without one still gets an exact
        // comparison.
        EXPECT_EQ(std::string(item.szName != nullptr ? item.szName : ""), expected.name);
        EXPECT_EQ(std::string(item.szID != nullptr ? item.szID : ""), expected.id);
        EXPECT_EQ(item.dwParent, ExpectedParent(row));
        // The harness keeps the bits it reads itself (manual, no worker thread).
        EXPECT_EQ(item.dwFlags, expected.flags & (TCF_MANUAL | TCF_NOTHREAD));
    }
    // This start-up line shows that Start ran the module's first update.
    EXPECT_TRUE(session.Logged("  CSorrel::OnInitialUpdate..."));
    EXPECT_EQ(g_cKavraDevices, 1);
    EXPECT_EQ(g_cKavraCDevices, 1);
    // With one device on each side, each selection pointer must point at entry 0 of its own table.
    EXPECT_EQ(g_lpKavraGuid, &g_KavraDevices[0].guid);
    EXPECT_EQ(g_lpKavraCGuid, &g_KavraCDevices[0].guid);
    EXPECT_FALSE(g_fNoMixer);
    // kNoMixer marks an unmapped side, so both sides must have found a mixer.
    EXPECT_NE(g_uintPlaybackMixer, kNoMixer);
    EXPECT_NE(g_uintRecordMixer, kNoMixer);
    // The command sits on the menu bar.
    bool found = false;
    // Walks every menu entry; found stays true once any entry's text matches.
    for (int i = 0; i < session.Harness().frontEnd.MenuCount(); ++i)
        found = found || session.Harness().frontEnd.MenuText(i) == "Parameters!";
    EXPECT_TRUE(found);
}

// "capture=0" leaves the reference device without capture devices, so the capture GUID stays null.
// Capture case 200 then fails with its own line, while playback case 10 still passes.
TEST(ModuleStartup, WithoutCaptureDevicesCaptureCasesFailAndPlaybackCasesRun) {
    UseReferenceDevice("capture=0");
    SorrelSession session;
    ASSERT_TRUE(session.Start());
    EXPECT_TRUE(session.Logged("wave in devices do not exist, will pending all capture tests, g_nKavraCDevices = 0"));
    EXPECT_EQ(g_lpKavraCGuid, nullptr);
    // RunTest takes a row index, which RowOf looks up by case ID.
    EXPECT_EQ(g_pTestModule->RunTest(RowOf("200")), TPR_FAIL);
    EXPECT_TRUE(session.Logged("FAIL: no capture device available, failing tests"));
    EXPECT_EQ(g_pTestModule->RunTest(RowOf("10")), TPR_PASS);
}

TEST(ModuleStartup, WithoutPlaybackDevicesRenderCasesFail) {
    UseReferenceDevice("playback=0");
    SorrelSession session;
    ASSERT_TRUE(session.Start());
    EXPECT_EQ(g_lpKavraGuid, nullptr);
    EXPECT_EQ(g_pTestModule->RunTest(RowOf("10")), TPR_FAIL);
    EXPECT_TRUE(session.Logged("no render device available, failing tests"));
    // A capture case gets past the device checks, but the emulation check needs a
    // playback device object: it cannot tell, says so, and the case fails unrun.
    session.Lines();
    EXPECT_EQ(g_pTestModule->RunTest(RowOf("200")), TPR_FAIL);
    std::vector<std::string> lines = session.Lines();
    // Guards the two-element slice taken from the end below.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
              (std::vector<std::string>{"FAIL: fail to determine whether driver is emulated",
                                        "------------- FAIL --------------"}));
}

// The "emulated" fault leaves start-up working, but the dispatch refuses each case before the
// case's own code runs.
TEST(ModuleStartup, AnEmulatedDriverFailsEveryCaseWithoutRunningIt) {
    UseReferenceDevice("", "emulated");
    SorrelSession session;
    ASSERT_TRUE(session.Start());
    // Discards the start-up lines, so the search below sees only this case's output.
    session.Lines();
    EXPECT_EQ(g_pTestModule->RunTest(RowOf("10")), TPR_FAIL);
    std::vector<std::string> lines = session.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "------- FAIL: The driver selected is an EMULATED Kavra driver -------"),
              lines.end());
    EXPECT_EQ(lines.back(), "------------- FAIL --------------");
    // Nothing of the case itself ran.
    for (const std::string& line : lines) EXPECT_EQ(line.find("Attempting to load wave file"), std::string::npos);
}

// A table of made-up cases so the dispatch rules can be watched one by one.
std::atomic<int> g_calls{0};
// Compared with the post-increment call count. At 0 it never matches, because the count is at
// least 1 after the first call.
std::atomic<int> g_passOnCall{0};
// Increments first, then compares. With g_passOnCall at 3, calls 1 and 2 fail and call 3 passes.
DWORD FailsUntilItsTurn() { return ++g_calls == g_passOnCall ? TPR_PASS : TPR_FAIL; }
// Counts the call and pends, so tests can see both how often a row ran and whether pending was
// turned into pass.
DWORD AlwaysPending() {
    ++g_calls;
    return TPR_PENDING;
}

// The row indices here are what RunTest receives below. Row 0 is a root with no function, and rows
// 3 to 6 each differ from plain row 2 only by one extra flag bit.
const tcinfo_tag kDispatchTable[] = {
    {"", "Root", 0, nullptr},
    {"1", " Foreground case", 0x00200000 | 0x00004000, FailsUntilItsTurn},
    {"2", " Plain case", 0x00200000, FailsUntilItsTurn},
    {"3", " 3D case", 0x00200000 | 0x00001000, AlwaysPending},
    {"4", " Voice case", 0x00200000 | 0x00002000, AlwaysPending},
    {"5", " Other case", 0x00200000, AlwaysPending},
    {"6", " Loopback case", 0x00200000 | 0x00008000, AlwaysPending},
};

class Dispatch : public ::testing::Test {
protected:
    // Swaps in the table only after Start, so start-up built its tree from the module's own
    // catalogue. It then resets both counters and the focus flag and drains the start-up lines.
    void SetUp() override {
        UseReferenceDevice();
        ASSERT_TRUE(session_.Start());
        g_pTestModule->m_pTestCases = kDispatchTable;
        // The count comes from the array itself: 7 rows.
        g_pTestModule->m_dwNumCases = sizeof kDispatchTable / sizeof kDispatchTable[0];
        g_calls = 0;
        g_passOnCall = 0;
        g_fHaveFocus = FALSE;
        session_.Lines();
    }
    SorrelSession session_;
};

// A case that always fails runs 8 times, and each failed attempt is followed by a pause and a
// foreground request.
TEST_F(Dispatch, AForegroundCaseThatKeepsFailingTakesEightAttemptsAndEightPauses) {
    std::uint64_t before = sys::Clock::Milliseconds();
    EXPECT_EQ(g_pTestModule->RunTest(1), TPR_FAIL);
    EXPECT_EQ(g_calls, 8);
    // Elapsed time counts a pause after every failed attempt, the last one included: 8 ×
    // kAttemptPauseMs at least.
    EXPECT_GE(sys::Clock::Milliseconds() - before, 8u * kAttemptPauseMs);
    EXPECT_EQ(session_.Harness().frontEnd.foregroundRequests, 8);
}

TEST_F(Dispatch, AForegroundCaseThatPassesOnItsThirdAttemptPasses) {
    g_passOnCall = 3;
    EXPECT_EQ(g_pTestModule->RunTest(1), TPR_PASS);
    EXPECT_EQ(g_calls, 3);
    // One foreground request per failed attempt: calls 1 and 2 fail and call 3 passes, giving 3
    // calls but 2 requests.
    EXPECT_EQ(session_.Harness().frontEnd.foregroundRequests, 2);
}

TEST_F(Dispatch, TheWindowIsNotBroughtForwardWhileItHasTheFocus) {
    // With the focus already held, failing attempts still run but never ask to bring the window
    // forward. OnKillFocus clears the flag afterwards.
    g_pTestModule->OnSetFocus(nullptr);
    EXPECT_EQ(g_pTestModule->RunTest(1), TPR_FAIL);
    EXPECT_EQ(session_.Harness().frontEnd.foregroundRequests, 0);
    g_pTestModule->OnKillFocus(nullptr);
    EXPECT_FALSE(g_fHaveFocus);
}

// Row 2 has no extra flag bit, so it gets a single attempt, yet its failure is still followed by
// one pause.
TEST_F(Dispatch, OtherCasesHaveOneAttemptAndStillPauseAfterAFailure) {
    std::uint64_t before = sys::Clock::Milliseconds();
    EXPECT_EQ(g_pTestModule->RunTest(2), TPR_FAIL);
    EXPECT_EQ(g_calls, 1);
    EXPECT_GE(sys::Clock::Milliseconds() - before, kAttemptPauseMs);
}

TEST_F(Dispatch, PendingBecomesPassOnlyFor3DAndVoiceCases) {
    // Rows 3 and 4 turn TPR_PENDING into TPR_PASS; row 5, with no extra bit, returns it unchanged.
    EXPECT_EQ(g_pTestModule->RunTest(3), TPR_PASS);
    EXPECT_EQ(g_pTestModule->RunTest(4), TPR_PASS);
    EXPECT_EQ(g_pTestModule->RunTest(5), TPR_PENDING);
}

TEST_F(Dispatch, ALoopbackCaseWarnsWhenNoCableIsFoundAndStillRuns) {
    UseReferenceDevice("cable=none");  // the wizard hears nothing
    // The warning does not stop the case. Row 6 runs once and returns its own TPR_PENDING, since
    // only the 3D and voice rows turn pending into pass.
    EXPECT_EQ(g_pTestModule->RunTest(6), TPR_PENDING);
    EXPECT_EQ(g_calls, 1);
    EXPECT_TRUE(session_.Logged("WARNING: cannot detect loopback cable"));
    EXPECT_FALSE(g_fLoopbackCable);
    // Without a mixer the wizard is not tried at all.
    session_.Lines();
    // Sets the mixer flag directly on the running module; the second run must then log no cable
    // warning.
    g_fNoMixer = TRUE;
    g_pTestModule->RunTest(6);
    std::vector<std::string> lines = session_.Lines();
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "WARNING: cannot detect loopback cable"), lines.end());
}

TEST(ModuleLogging, WrapperMessagesReachTheHarnessAtLevelFourUpToTheHighestLevel) {
    UseReferenceDevice();
    SorrelSession session;
    ASSERT_TRUE(session.Start());
    // Raises every destination to 5; RecomputeMaxLevel must follow each change so the harness uses
    // the new levels.
    for (auto& d : session.Harness().shell->Destinations()) d.level = 5;
    session.Harness().shell->RecomputeMaxLevel();
    session.Lines();
    LogProc(5, "visible %d", 5);
    LogProc(6, "hidden %d", 6);
    // A 2000-character message at level 1 checks how long lines are shortened.
    LogProc(1, "%s", std::string(2000, 'x').c_str());
    std::vector<std::string> lines = session.Lines();
    // Exactly two lines arrive, because the level 6 message is above every destination and is
    // dropped.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "visible 5");
    // Cut, not lost: the harness's own line limit may shorten it further.
    EXPECT_GE(lines[1].size(), 1000u);
    EXPECT_LE(lines[1].size(), 1023u);
    // The shortened line is made only of x characters, so nothing else was added to it.
    EXPECT_EQ(lines[1].find_first_not_of('x'), std::string::npos);

    // Whatever level the wrapper gives, the harness gets level 4: destinations at 4
    // see every message up to 4, destinations below 4 see none.
    for (DWORD destinationLevel : {4u, 3u}) {
        for (auto& d : session.Harness().shell->Destinations()) d.level = destinationLevel;
        session.Harness().shell->RecomputeMaxLevel();
        session.Lines();
        // Sends levels 0 to 5. With destinations at 4, level 5 is above the highest level and is
        // dropped, while 0 to 4 are all passed on at level 4.
        for (DWORD level = 0; level <= 5; ++level) LogProc(level, "level %u", static_cast<unsigned>(level));
        const std::vector<std::string> seen = session.Lines();
        if (destinationLevel == 4) {
            EXPECT_EQ(seen, (std::vector<std::string>{"level 0", "level 1", "level 2", "level 3", "level 4"}));
        } else {
            // With destinations at 3, level 4 is above every destination, so nothing shows.
            EXPECT_TRUE(seen.empty()) << seen.front();
        }
    }
}

TEST(ModuleSettings, DebugLevelRoundTripsAndTheParameterStringIsOnlyWritten) {
    UseReferenceDevice();
    // The /P argument carries the parameter string that SaveSettings later stores under "Cmd".
    SorrelSession session(R"(/P "playback=reference/0 capture=reference/0")");
    ASSERT_TRUE(session.Start());
    g_nDPFLevel = 7;
    // SaveSettings returns 0 and writes both the debug level and the parameter string to the
    // profile.
    ASSERT_EQ(g_pTestModule->SaveSettings("", ""), 0u);
    EXPECT_EQ(g_IShell->GetProfileIntA("DPFDebugLevel", 0), 7u);
    BYTE command[64] = {};
    // 41 bytes: the 40 characters of the string plus its terminator.
    EXPECT_EQ(g_IShell->GetProfileBinary("Cmd", command, sizeof command), 41u);
    EXPECT_STREQ(reinterpret_cast<char*>(command), "playback=reference/0 capture=reference/0");
    // Overwrites "Cmd" before loading. The parameter read back below still holds the command-line
    // value, which shows LoadSettings does not read "Cmd".
    g_IShell->WriteProfileBinary("Cmd", reinterpret_cast<const BYTE*>("other"), 6);
    g_nDPFLevel = 0;
    ASSERT_EQ(g_pTestModule->LoadSettings("", ""), 0u);
    // The debug level, unlike the parameter string, is read back: 7 was saved, cleared to 0, and
    // reloaded.
    EXPECT_EQ(g_nDPFLevel, 7u);
    char parameter[64] = {};
    g_IShell->GetString(parameter, sizeof parameter, 2);
    EXPECT_STREQ(parameter, "playback=reference/0 capture=reference/0");
}

}  // namespace
