// The front end's rules that need no window: message colours, the configuration
// block, the "Window" destination's profile keys, dialog numbers, the window layout
// and what the dialogs store in the harness (on the fixture module).
#include <gtest/gtest.h>

#include "fixture.h"
#include "sys/profile.h"
#include "ui/dialoglogic.h"
#include "ui/textlogrules.h"
#include "ui/windowlayout.h"

namespace ui {
namespace {

// Each row pairs a message kind and its value with the colour table entry expected. END_CASE and
// END_RUN choose the entry by value, so one kind gives several entries: END_CASE with 2 or 3 both
// give 8, and END_RUN with 1 or 2 both give 12. RAW and SAVE fall to entry 0.
TEST(WindowLogRules, EachMessageKindAndResultHasItsColourEntry) {
    struct Case {
        std::uint32_t kind;
        std::uintptr_t value;
        int entry;
    };
    const Case cases[] = {
        {SORREL_LOG_START_RUN, 7, 1}, {SORREL_LOG_CONFIG, 0, 2},   {SORREL_LOG_START_CASE, 3, 3},
        {SORREL_LOG_NOT_RUN, 0, 4},   {SORREL_LOG_END_CASE, 0, 5}, {SORREL_LOG_END_CASE, 4, 6},
        {SORREL_LOG_END_CASE, 1, 7},  {SORREL_LOG_END_CASE, 2, 8}, {SORREL_LOG_END_CASE, 3, 8},
        {SORREL_LOG_SUMMARY, 0, 9},   {SORREL_LOG_END_RUN, 0, 10}, {SORREL_LOG_END_RUN, 4, 11},
        {SORREL_LOG_END_RUN, 1, 12},  {SORREL_LOG_END_RUN, 2, 12}, {SORREL_LOG_RAW, 0, 0},
        {SORREL_LOG_SAVE, 0, 0},
    };
    // Each failing row reports its kind and value, because many rows share a kind.
    for (const Case& c : cases)
        EXPECT_EQ(GetColorIndex(c.kind, c.value), c.entry) << "kind " << c.kind << " value " << c.value;
}

TEST(WindowLogRules, ConfigurationPairsAreRightAlignedFourPastTheLongestName) {
    // The pairs are NUL-separated name and value strings, and an empty name ends them. The longest
    // name, "abcdef", has 6 characters, so names are right-aligned in a field of 10: "a" gets 9
    // spaces and "abcdef" gets 4. A single-space line closes the block.
    const char pairs[] = "a\0one\0abcdef\0two\0\0";
    EXPECT_EQ(ConfigurationLines("Title:", pairs),
              (std::vector<std::string>{"Title:", "         a = one", "    abcdef = two", " "}));
    // No title; the list ends at a pair whose value is empty, which is not written.
    const char cut[] = "first\0x\0second\0\0third\0y\0\0";
    // With no title the heading is "Configuration:". The field is 4 past "first" alone, 4 spaces
    // in all, so "second" does not count towards the width once its empty value has ended the
    // list.
    EXPECT_EQ(ConfigurationLines(nullptr, cut), (std::vector<std::string>{"Configuration:", "    first = x", " "}));
    // A null list still gives the heading and the closing line.
    EXPECT_EQ(ConfigurationLines(nullptr, nullptr), (std::vector<std::string>{"Configuration:", " "}));
}

TEST(WindowLogRules, TheProfileHoldsOnlyWhatDiffersFromTheDefaults) {
    ScratchHome home;
    const std::string file = home.File("window.pro");
    TextLogSettings settings;
    // Writing settings that equal the defaults leaves the section without keys.
    WriteTextLogSettings(file, "Module", "Window", settings);
    EXPECT_TRUE(sys::ProfileKeys(file, "Module").empty());

    // Changing two fields from their defaults gives exactly two keys, each named with the
    // ".Window" suffix.
    settings.limit = 64 * 1024;
    settings.colours[3] = Rgb(1, 2, 3);
    WriteTextLogSettings(file, "Module", "Window", settings);
    EXPECT_EQ(sys::ProfileKeys(file, "Module"), (std::vector<std::string>{"BufferSize.Window", "Color3.Window"}));
    // A colour is stored as a decimal number with red in the low byte, so Rgb(1, 2, 3) is written
    // as 0x030201.
    EXPECT_EQ(sys::ProfileRead(file, "Module", "Color3.Window"), std::to_string(0x030201));
    TextLogSettings read;
    // Reading back into fresh settings restores both changed fields.
    ReadTextLogSettings(file, "Module", "Window", read);
    EXPECT_EQ(read.limit, settings.limit);
    EXPECT_EQ(read.colours, settings.colours);

    // Back to the defaults: the keys go away again.
    WriteTextLogSettings(file, "Module", "Window", TextLogSettings{});
    EXPECT_TRUE(sys::ProfileKeys(file, "Module").empty());
}

// Surrounding spaces are accepted, but trailing letters and signs are not. 4294967295 is the
// largest 32-bit unsigned value, and one more overflows and is refused. With maxChars 3, only
// "123" of "123456" is read.
TEST(DialogNumbers, OnlyAnUnsignedDecimalNumberWithinItsFieldCounts) {
    struct Case {
        const char* text;
        std::size_t maxChars;
        bool ok;
        std::uint32_t value;
    };
    const Case cases[] = {
        {"12", 80, true, 12},          {"  7 ", 80, true, 7},   {"0", 80, true, 0},
        {"", 80, false, 0},            {"abc", 80, false, 0},  {"12abc", 80, false, 0},
        {"-3", 80, false, 0},          {"4294967295", 80, true, 4294967295u},
        {"4294967296", 80, false, 0},  {"123456", 3, true, 123},  // the field holds three characters
    };
    for (const Case& c : cases) {
        // The value starts at 99, so a successful parse must overwrite it. After a refusal the
        // value is not checked.
        std::uint32_t value = 99;
        EXPECT_EQ(ParseDialogNumber(c.text, c.maxChars, value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

// The client area is 600 by 400, the toolbar 28 high and the status bar 22. With the toolbar the
// top is 28 - 2 = 26 and the height 400 - 26 = 374. With the status bar alone the height is 400 -
// 22 + 1 = 379. With both it is 400 - 26 - 22 + 1 = 353.
TEST(WindowLayout, ThePaneOverlapsTheToolbarByTwoAndTheStatusBarByOne) {
    struct Case {
        bool toolbar;
        bool status;
        PaneRect expected;
    };
    const Case cases[] = {
        {false, false, {0, 0, 600, 400}},
        {true, false, {0, 26, 600, 374}},
        {false, true, {0, 0, 600, 379}},
        {true, true, {0, 26, 600, 353}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextPaneRect(600, 400, c.toolbar, 28, c.status, 22), c.expected) << c.toolbar << c.status;
    // For a width of 800, the edges are 266 (800 / 3 rounded down), 400 (half) and 600 (three
    // quarters), and the last edge is -1.
    EXPECT_EQ(StatusPartEdges(800), (std::array<int, 4>{266, 400, 600, -1}));
}

// The dialogs' effects on a harness hosting the fixture module.
class DialogRules : public ::testing::Test {
protected:
    void SetUp() override {
        // The fixture's record is reset before the session starts, so cases run by an earlier test
        // are not counted. A failed start stops the test.
        Fixture().Reset();
        ASSERT_TRUE(session.Start());
    }
    CBrannock& Shell() { return *session.shell; }
    // Item handles are turned into their szID strings so lists can be compared by ID.
    std::vector<std::string> Ids(const std::vector<DWORD>& items) {
        std::vector<std::string> ids;
        for (DWORD item : items) ids.push_back(Shell().Item(item)->szID);
        return ids;
    }
    // home is declared before session, so it is built first and destroyed last, around the whole
    // session.
    ScratchHome home;
    HarnessSession session;
};

TEST_F(DialogRules, AddingTheRootListsEveryCaseOnceInTableOrderAndTwiceRunsThemTwice) {
    const std::vector<std::string> all = {"1", "2", "3", "12", "5", "6"};
    // The root lists all six cases in table order. A parent row lists only the cases beneath it, a
    // case row lists itself, and a row whose ID is spaces lists nothing.
    EXPECT_EQ(Ids(CasesUnder(Shell(), kNoParent)), all);
    EXPECT_EQ(Ids(CasesUnder(Shell(), kNestedRow)), (std::vector<std::string>{"12", "5"}));
    EXPECT_EQ(Ids(CasesUnder(Shell(), kPassingRow)), std::vector<std::string>{"1"});
    EXPECT_TRUE(CasesUnder(Shell(), kSpacesIdRow).empty());

    std::vector<SelectionRow> rows;
    for (int twice = 0; twice < 2; ++twice)
        for (DWORD item : CasesUnder(Shell(), kNoParent)) rows.push_back(RowFor(Shell(), item));
    EXPECT_EQ(rows[3].name, "Deep case");
    EXPECT_EQ(rows[3].path, "Fixture Root\\Nested\\Deeper");
    ASSERT_TRUE(StoreSelection(Shell(), rows));
    Shell().SetFlags(SF_QUIET);
    session.Command(IDM_DORUN);
    // The run follows the stored selection, so the fixture records every ID twice, in order.
    std::vector<std::string> twice = all;
    twice.insert(twice.end(), all.begin(), all.end());
    EXPECT_EQ(Fixture().ran, twice);
    EXPECT_EQ(CurrentSelectionRows(Shell()).size(), 12u);
    // The tree text puts the ID in parentheses before the name, and a row without an ID shows only
    // its name.
    EXPECT_EQ(TreeText(Shell(), kDeepRow), "(12) Deep case");
    EXPECT_EQ(TreeText(Shell(), kNestedRow), "Nested");
    EXPECT_EQ(TreeText(Shell(), kSpacesIdRow), "Spaces ID");  // an ID of spaces is no ID
}

TEST_F(DialogRules, ASelectionOfMoreThanTheCapacityGrowsItToTheNextMultipleOf200) {
    // 450 rows are more than the capacity, so it grows to 600, the next multiple of 200 above 450.
    // The unknown row is dropped, which leaves 450.
    std::vector<SelectionRow> rows(450, RowFor(Shell(), kOtherRow));
    rows.push_back(SelectionRow{"Gone case", "Fixture Root"});  // not in the catalogue: dropped
    ASSERT_TRUE(StoreSelection(Shell(), rows));
    EXPECT_EQ(Shell().Selection().size(), 450u);
    EXPECT_EQ(Shell().SelectionCapacity(), 600u);
}

TEST_F(DialogRules, RunOptionsRefuseAZeroRunCountUnlessStressIgnoresIt) {
    // The defaults are a run count of "1", both filters, and the screen saver check box ticked.
    RunOptionsForm form = ReadRunOptions(Shell());
    EXPECT_EQ(form.runCount, "1");
    EXPECT_EQ(form.filter, kFilterBoth);
    EXPECT_TRUE(form.disableScreenSaver);
    for (const char* refused : {"0", "", "many"}) {
        form.runCount = refused;
        form.random = true;
        // A zero, an empty string and a non-number are all refused. The random flag set on the
        // form must not reach the shell, so a refused store changes nothing.
        EXPECT_FALSE(StoreRunOptions(Shell(), form)) << refused;
        EXPECT_EQ(Shell().Flags() & SF_RANDOM, 0u) << "nothing is stored when refused";
    }
    form.stress = true;  // the run count is not read
    EXPECT_TRUE(StoreRunOptions(Shell(), form));
    EXPECT_TRUE(Shell().Flags() & SF_STRESS);
    // The run count stays at its previous value of 1.
    EXPECT_EQ(Shell().RunCount(), 1u);

    form = ReadRunOptions(Shell());
    form.stress = false;
    form.runCount = "3";
    form.filter = kFilterManual;
    form.disableScreenSaver = false;
    form.sourcePath = "/src";
    EXPECT_TRUE(StoreRunOptions(Shell(), form));
    EXPECT_EQ(Shell().RunCount(), 3u);
    // With disableScreenSaver false the SF_SCREENSAVER bit is set, so the bit is the opposite of
    // the check box. The filter sets only SF_MANUAL.
    EXPECT_EQ(Shell().Flags() & (SF_STRESS | SF_AUTOMATED | SF_MANUAL | SF_SCREENSAVER), SF_MANUAL | SF_SCREENSAVER);
    EXPECT_EQ(Shell().SourcePath(), "/src");
    // Each filter choice stores its bits and reads back as the same choice. kFilterNone sets
    // neither bit.
    for (auto [choice, bits] : {std::pair{kFilterAutomated, DWORD{SF_AUTOMATED}}, std::pair{kFilterNone, DWORD{0}},
                                std::pair{kFilterBoth, DWORD{SF_AUTOMATED | SF_MANUAL}}}) {
        form.filter = choice;
        StoreRunOptions(Shell(), form);
        EXPECT_EQ(Shell().Flags() & (SF_AUTOMATED | SF_MANUAL), bits);
        EXPECT_EQ(ReadRunOptions(Shell()).filter, choice);
    }
}

TEST_F(DialogRules, LoggingLevelsTakeTheWorkingLevelsAndTheHighestNeverDropsBelowOne) {
    // The highest level is the largest dialogLevel, here 7. When every level is 0, each
    // destination takes 0 but the highest is held at 1.
    for (auto& d : Shell().Destinations()) d.dialogLevel = d.name == "Log File" ? 7 : 2;
    StoreLevels(Shell());
    EXPECT_EQ(Shell().MaxLogLevel(), 7u);
    for (auto& d : Shell().Destinations()) d.dialogLevel = 0;
    StoreLevels(Shell());
    EXPECT_EQ(Shell().MaxLogLevel(), 1u);
    for (const auto& d : Shell().Destinations()) EXPECT_EQ(d.level, 0u) << d.name;
}

TEST_F(DialogRules, TheFindStringIsRefusedWhenEmpty) {
    Shell().SearchText() = "old";
    // An empty string is refused, and neither the old text nor the match-case flag changes.
    EXPECT_FALSE(StoreFindString(Shell(), "", true));
    EXPECT_EQ(Shell().SearchText(), "old");
    EXPECT_FALSE(Shell().Flags() & SF_MATCHCASE);
    // A 600-character string is accepted but cut to kFindChars, and the match-case flag is stored
    // with it.
    EXPECT_TRUE(StoreFindString(Shell(), std::string(600, 'q'), true));
    EXPECT_EQ(Shell().SearchText().size(), kFindChars);
    EXPECT_TRUE(Shell().Flags() & SF_MATCHCASE);
}

}  // namespace
}  // namespace ui
