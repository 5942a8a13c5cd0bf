// Choosing the devices of a run by name, from the command line's parameter string
// and from the settings keys, on two reference cards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framesupport.h"
#include "module/host/devicechoice.h"
#include "module/host/devices.h"
#include "module/host/mixermap.h"
#include "module/host/parameters.h"
#include "module/host/sorrel.h"

namespace {

// The lines that follow a report of an unknown playback name, one per card of the two-card
// reference. Each line gives the GUID text, the short name and the quoted description.
const std::vector<std::string> kPlaybackListing = {
    "FAIL:   {5A0C7E10-5E1F-4E11-9C2B-524546000000}  reference/0  \"Sorrel Reference Sound Card\"",
    "FAIL:   {5A0C7E10-5E1F-4E11-9C2B-524546000001}  reference/1  \"Sorrel Reference Sound Card #2\"",
};

struct ChoiceCase {
    const char* label;
    std::string commandLine;
    std::string profile;  // keys of the module's section
    // Compared with the result of Start. playback and capture are checked only when it is true,
    // and lines only when it is false.
    bool starts;
    int playback;  // selected entries when it starts
    int capture;
    std::vector<std::string> lines;  // logged in this order when it does not
};

// gtest prints a parameter through a PrintTo found beside its type, so failing cases show their
// label instead of raw bytes.
void PrintTo(const ChoiceCase& c, std::ostream* out) { *out << c.label; }

// Returns head followed by tail. head is a copy, so the cases below can pass a braced list as the
// header line.
std::vector<std::string> Join(std::vector<std::string> head, const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// These cases name a device by GUID text in either letter case, by description in single or double
// quotes, or by short name, and they write keys in any case. A side that is not named stays on
// entry 0. The command line wins over the settings key for playback while the capture key still
// applies. With capture given twice, the name reported is the second one, reference/9. Each parse
// error stops start-up with a single line.
const ChoiceCase kCases[] = {
    {"NothingNamed", "", "", true, 0, 0, {}},
    {"GuidText",
     R"(/P "playback={5A0C7E10-5E1F-4E11-9C2B-524546000001} capture={5a0c7e11-5e1f-4e11-9c2b-524546000001}")", "",
     true, 1, 1, {}},
    {"Description", R"(/P "playback='Sorrel Reference Sound Card #2' capture=\"Sorrel Reference Sound Card #2 Input\"")",
     "", true, 1, 1, {}},
    {"AlsaName", R"(/P "playback=reference/1 capture=reference/1")", "", true, 1, 1, {}},
    {"KeysInAnyCase", R"(/P "PLAYBACK=reference/1 Capture=reference/0")", "", true, 1, 0, {}},
    {"OneSideOnly", R"(/P "capture=reference/1")", "", true, 0, 1, {}},
    {"SettingsKeys", "", "PlaybackDevice=reference/1\nCaptureDevice=Sorrel Reference Sound Card #2 Input\n", true, 1,
     1, {}},
    {"CommandLineOverSettingsKey", R"(/P "playback=reference/0")",
     "PlaybackDevice=reference/1\nCaptureDevice=reference/1\n", true, 0, 1, {}},
    {"UnknownName", R"(/P "playback=hw:CARD=PCH,DEV=0")", "", false, 0, 0,
     Join({"FAIL: no playback device is named \"hw:CARD=PCH,DEV=0\" (the command line); the playback devices are:"},
          kPlaybackListing)},
    {"UnknownSettingsKey", "", "PlaybackDevice=gone\n", false, 0, 0,
     Join({"FAIL: no playback device is named \"gone\" (settings key PlaybackDevice); the playback devices are:"},
          kPlaybackListing)},
    {"UnknownCaptureName", R"(/P "capture=reference/0 capture=reference/9")", "", false, 0, 0,
     {"FAIL: no capture device is named \"reference/9\" (the command line); the capture devices are:",
      "FAIL:   {5A0C7E11-5E1F-4E11-9C2B-524546000000}  reference/0  \"Sorrel Reference Sound Card Input\"",
      "FAIL:   {5A0C7E11-5E1F-4E11-9C2B-524546000001}  reference/1  \"Sorrel Reference Sound Card #2 Input\""}},
    {"FreeText", R"(/P "abc def")", "", false, 0, 0,
     {"FAIL: cannot read the parameter string \"abc def\": \"abc\" is not key=value"}},
    {"MistypedKey", R"(/P "playbak=reference/1")", "", false, 0, 0,
     {"FAIL: cannot read the parameter string \"playbak=reference/1\": unknown key \"playbak\" (the keys are "
      "playback and capture)"}},
    {"UnclosedQuote", R"(/P "playback='Sorrel Reference")", "", false, 0, 0,
     {"FAIL: cannot read the parameter string \"playback='Sorrel Reference\": the value of playback has no closing "
      "quote"}},
    {"EmptyValue", R"(/P "capture=")", "", false, 0, 0,
     {"FAIL: cannot read the parameter string \"capture=\": capture names no device"}},
};

class DeviceChoiceTable : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(DeviceChoiceTable, SelectsTheNamedDevicesOrStopsAtStartUp) {
    const ChoiceCase& c = GetParam();
    UseReferenceDevice("cards=2");
    SorrelSession session(c.commandLine, c.profile);
    ASSERT_EQ(session.Start(), c.starts);
    // Two reference cards always give two playback and two capture entries, whether or not
    // start-up succeeds.
    ASSERT_EQ(g_cKavraDevices, 2);
    ASSERT_EQ(g_cKavraCDevices, 2);
    std::vector<std::string> failures;
    for (const std::string& line : session.Lines()) {
        // rfind at position 0 matches only at the start of the line, so this keeps the lines that
        // begin with FAIL.
        if (line.rfind("FAIL", 0) == 0) failures.push_back(line);
    }
    if (!c.starts) {
        // After a failed start, the FAIL lines must match in number, text and order.
        EXPECT_EQ(failures, c.lines);
        return;
    }
    // The streamed message is built only when the check fails, so front() is reached only when
    // failures holds a line.
    EXPECT_TRUE(failures.empty()) << failures.front();
    EXPECT_EQ(g_nKavraDevice, c.playback);
    EXPECT_EQ(g_nKavraCDevice, c.capture);
    // Each GUID pointer must point into its table's own entry.
    EXPECT_EQ(g_lpKavraGuid, &g_KavraDevices[c.playback].guid);
    EXPECT_EQ(g_lpKavraCGuid, &g_KavraCDevices[c.capture].guid);
    // The mixers are those of the chosen cards, one per card in card order.
    EXPECT_FALSE(g_fNoMixer);
    EXPECT_EQ(g_uintPlaybackMixer, static_cast<UINT>(c.playback));
    EXPECT_EQ(g_uintRecordMixer, static_cast<UINT>(c.capture));
}

// gtest names each instance after its label, so labels must stay unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(ByName, DeviceChoiceTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ChoiceCase>& info) { return info.param.label; });

// The keys are written only once a device is named, and then follow the dialog's OK.
TEST(DeviceChoiceSettings, KeysAreWrittenOnlyWhenSetAndFollowTheDialog) {
    UseReferenceDevice("cards=2");
    {
        SorrelSession session(R"(/P "playback=reference/1")");
        ASSERT_TRUE(session.Start());
        ASSERT_EQ(g_pTestModule->SaveSettings("", ""), 0u);
        char value[64] = {};
        // The command line chooses for this run only.
        EXPECT_EQ(g_IShell->GetProfileStringA("PlaybackDevice", "none", value, sizeof value), 4);
        EXPECT_STREQ(value, "none");
        EXPECT_EQ(g_IShell->GetProfileStringA("CaptureDevice", "none", value, sizeof value), 4);
    }
    SorrelSession session("", "CaptureDevice=Sorrel Reference Sound Card #2 Input\n");
    ASSERT_TRUE(session.Start());
    ASSERT_EQ(g_nKavraCDevice, 1);
    // The dialog's choice of entry 0 takes effect only through ApplyParameters. Saving then writes
    // the short name reference/0, although the key was read as a description.
    ChooseInputDevice(0);
    ApplyParameters();
    ASSERT_EQ(g_pTestModule->SaveSettings("", ""), 0u);
    char value[64] = {};
    g_IShell->GetProfileStringA("CaptureDevice", "", value, sizeof value);
    EXPECT_STREQ(value, "reference/0");
    // Playback was never named in this run, so its key stays unwritten.
    EXPECT_EQ(g_IShell->GetProfileStringA("PlaybackDevice", "none", value, sizeof value), 4);
}

// A settings file loaded once the program runs selects what it names; a name that
// matches nothing is reported and leaves the selection alone.
TEST(DeviceChoiceSettings, LoadingSettingsLaterSelectsTheNamedDevice) {
    UseReferenceDevice("cards=2");
    SorrelSession session;
    ASSERT_TRUE(session.Start());
    ASSERT_EQ(g_nKavraDevice, 0);
    // Kept to show that the playback mixer follows the newly chosen card.
    const UINT firstMixer = g_uintPlaybackMixer;
    g_IShell->WriteProfileStringA("PlaybackDevice", "Sorrel Reference Sound Card #2");
    ASSERT_EQ(g_pTestModule->LoadSettings("", ""), 0u);
    EXPECT_EQ(g_nKavraDevice, 1);
    EXPECT_EQ(g_lpKavraGuid, &g_KavraDevices[1].guid);
    EXPECT_NE(g_uintPlaybackMixer, firstMixer);
    // Capture is untouched because only PlaybackDevice was written.
    EXPECT_EQ(g_nKavraCDevice, 0);
    session.Lines();

    g_IShell->WriteProfileStringA("PlaybackDevice", "gone");
    // An unknown name still lets LoadSettings return 0. The selection stays on entry 1 and the
    // failure is logged.
    ASSERT_EQ(g_pTestModule->LoadSettings("", ""), 0u);
    EXPECT_EQ(g_nKavraDevice, 1);
    EXPECT_EQ(g_lpKavraGuid, &g_KavraDevices[1].guid);
    EXPECT_TRUE(session.Logged(
        "FAIL: no playback device is named \"gone\" (settings key PlaybackDevice); the playback devices are:"));
}

}  // namespace
