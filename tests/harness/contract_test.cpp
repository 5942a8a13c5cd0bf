// The item list built from the module's table, the names and IDs derived from it,
// the module's menu items and the shell's small queries.
#include <gtest/gtest.h>

#include "fixture.h"

namespace {

// Members are built in declaration order, so the scratch home exists before the session starts and
// outlives it when the test ends.
class Contract : public ::testing::Test {
protected:
    // The module's fixture state is cleared before Start, so hooks, bodies and flags left by an
    // earlier test can't shape this session.
    void SetUp() override {
        Fixture().Reset();
        // A failed start stops the test here, because every test below reaches the shell through
        // session.shell.
        ASSERT_TRUE(session.Start());
    }
    ScratchHome home;
    HarnessSession session;
    // Dereferences the session's shell pointer, so it is usable only after Start has succeeded.
    CBrannock& shell() { return *session.shell; }
};

// Rows are listed in table order; parent is the row index of the enclosing group (kNoParent at the
// top), and only rows with a case ID count as cases, while "Spaces ID" keeps an empty ID without
// becoming a case.
TEST_F(Contract, ItemListFollowsTheTableDepthsNamesAndIds) {
    struct Row { const char* name; const char* id; DWORD parent; DWORD flags; bool isCase; };
    const Row expected[kFixtureRows] = {
        {"Fixture Root", nullptr, kNoParent, 0, false},
        {"Automatic", nullptr, kRootRow, 0, false},
        {"Passing case", "1", kAutomaticRow, 0, true},
        {"Failing case", "2", kAutomaticRow, 0, true},
        {"Manual case", "3", kAutomaticRow, TCF_MANUAL, true},
        {"Nested", nullptr, kRootRow, 0, false},
        {"Deeper", nullptr, kNestedRow, 0, false},
        {"Deep case", "12", kDeeperRow, 0, true},
        {"Inline case", "5", kNestedRow, TCF_NOTHREAD, true},
        {"Second Root", nullptr, kNoParent, 0, false},
        {"Spaces ID", "", kSecondRootRow, 0, false},
        {"Other case", "6", kSecondRootRow, 0, true},
    };
    ASSERT_EQ(shell().ItemCount(), static_cast<DWORD>(kFixtureRows));
    for (DWORD i = 0; i < kFixtureRows; ++i) {
        const testiteminfo_tag* item = shell().Item(i);
        SCOPED_TRACE(expected[i].name);
        EXPECT_STREQ(item->szName, expected[i].name);
        // A null expected ID demands a null pointer, not an empty string.
        if (expected[i].id == nullptr) {
            EXPECT_EQ(item->szID, nullptr);
        } else {
            // ASSERT ends this row before the string compare could read through a null ID.
            ASSERT_NE(item->szID, nullptr);
            EXPECT_STREQ(item->szID, expected[i].id);
        }
        EXPECT_EQ(item->dwParent, expected[i].parent);
        EXPECT_EQ(item->dwFlags, expected[i].flags);
        // IsTestCase returns an integer flag rather than a bool, so it is compared against zero.
        EXPECT_EQ(CBrannock::IsTestCase(item) != 0, expected[i].isCase);
    }
}

// GetTestName joins the names from the top row down with backslashes; the size counts the
// terminating NUL, so the 36-character name fits in 37 bytes and fails in 36.
TEST_F(Contract, FullNamesPathsAndLookupRespectBufferSizes) {
    char buffer[256];
    ASSERT_TRUE(shell().GetTestName(kDeepRow, buffer, sizeof buffer));
    const std::string full = "Fixture Root\\Nested\\Deeper\\Deep case";
    EXPECT_EQ(buffer, full);
    EXPECT_TRUE(shell().GetTestName(kDeepRow, buffer, static_cast<UINT>(full.size() + 1)));
    EXPECT_FALSE(shell().GetTestName(kDeepRow, buffer, static_cast<UINT>(full.size())));

    // GetTestPath leaves out the row's own name, so a top-level row has an empty path.
    ASSERT_TRUE(shell().GetTestPath(kDeepRow, buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "Fixture Root\\Nested\\Deeper");
    ASSERT_TRUE(shell().GetTestPath(kRootRow, buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "");

    // Lookup matches the full name with case, returns kNoParent when nothing matches, and also
    // finds group rows.
    EXPECT_EQ(shell().GetTestID(full.c_str()), static_cast<DWORD>(kDeepRow));
    EXPECT_EQ(shell().GetTestID("fixture root\\nested\\deeper\\deep case"), kNoParent);
    EXPECT_EQ(shell().GetTestID("Fixture Root\\Nested"), static_cast<DWORD>(kNestedRow));

    // "12" needs three bytes with its NUL, so a size of 3 succeeds and 2 fails; a group row has no
    // case ID to copy.
    EXPECT_TRUE(shell().GetCaseID(kDeepRow, buffer, 3));
    EXPECT_STREQ(buffer, "12");
    EXPECT_FALSE(shell().GetCaseID(kDeepRow, buffer, 2));
    EXPECT_FALSE(shell().GetCaseID(kNestedRow, buffer, sizeof buffer));
}

TEST_F(Contract, HelpMenuFollowsTheModuleAndModuleItemsGoWhereAsked) {
    // The front end records the menu bar as entries with text, items, a popup flag and a command.
    auto& menus = session.frontEnd.menus;
    // The Help menu comes last and holds only the module's About entry.
    ASSERT_EQ(menus.back().text, "&Help");
    ASSERT_EQ(menus.back().items.size(), 1u);
    EXPECT_EQ(menus.back().items[0], (std::pair<std::string, UINT>("&About...", IDM_ABOUT)));

    // An existing menu, matched ignoring case, gets a separator.
    ASSERT_TRUE(shell().InstallMenuItem("&tests", "SEPARATOR", 300));
    // The Tests menu sits at index 2 of the recorded bar; a separator is recorded as empty text
    // with command 0.
    EXPECT_EQ(menus[2].items.back(), (std::pair<std::string, UINT>("", 0)));
    // A new name without an item becomes a top-level command.
    ASSERT_TRUE(shell().InstallMenuItem("Extra", nullptr, 301));
    EXPECT_EQ(menus.back().text, "Extra");
    EXPECT_FALSE(menus.back().popup);
    EXPECT_EQ(menus.back().command, 301u);
    // A failed item append leaves no half-built drop-down behind.
    std::size_t before = menus.size();
    // The front end is told to fail the next item append; the menu count must not change.
    session.frontEnd.failItemAppend = true;
    EXPECT_FALSE(shell().InstallMenuItem("Broken", "Item", 302));
    EXPECT_EQ(menus.size(), before);
    // With no menu bar, even a menu that exists can't take an item.
    session.frontEnd.menuBarMissing = true;
    EXPECT_FALSE(shell().InstallMenuItem("&Tests", "Item", 303));
}

TEST_F(Contract, OnlyCommandsFrom250ReachTheModule) {
    // 249 is the last command that must not reach the module; 250 is the first that must, recorded
    // by the module as the hook "Menu250".
    session.Command(249);
    session.Command(250);
    auto& hooks = Fixture().hooks;
    EXPECT_EQ(std::count(hooks.begin(), hooks.end(), "Menu249"), 0);
    EXPECT_EQ(std::count(hooks.begin(), hooks.end(), "Menu250"), 1);
}

TEST_F(Contract, GetStringCopiesWithinSizeAndGetMetricReadsOptions) {
    char buffer[64] = "junk";
    // GetString returns the length copied without the NUL; a size of 1 leaves room only for the
    // empty string.
    EXPECT_EQ(shell().GetString(buffer, 1, GS_MODULENAME), 0u);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(shell().GetString(buffer, sizeof buffer, GS_PARAMETERS), 0u);
    // "Fixture" has 7 characters, so a size of 8 just fits it.
    EXPECT_EQ(shell().GetString(buffer, 8, GS_MODULENAME), 7u);
    EXPECT_STREQ(buffer, "Fixture");
    // An unknown selector and a zero size both copy nothing and return 0.
    EXPECT_EQ(shell().GetString(buffer, sizeof buffer, 9), 0u);
    EXPECT_EQ(shell().GetString(buffer, 0, GS_MODULENAME), 0u);

    // Metrics read the shell's flags as 0 or 1; an unknown metric gives 0.
    EXPECT_EQ(shell().GetMetric(GM_STRESS), 0);
    shell().SetFlags(SF_STRESS | SF_QUIET);
    EXPECT_EQ(shell().GetMetric(GM_STRESS), 1);
    EXPECT_EQ(shell().GetMetric(GM_QUIET), 1);
    EXPECT_EQ(shell().GetMetric(GM_MAXLOGLEVEL), 10);  // the file destination's level
    EXPECT_EQ(shell().GetMetric(3), 0);
}

TEST_F(Contract, GeneratorSequenceRepeatsFromASeed) {
    // Seed 0 must give this fixed sequence, and reseeding with any value must repeat the same
    // first value.
    shell().SetRandomSeed(0);
    EXPECT_EQ(shell().Random(), 0x500F00DFu);
    EXPECT_EQ(shell().Random(), 0x50E003B0u);
    EXPECT_EQ(shell().Random(), 0x6611FACAu);
    shell().SetRandomSeed(12345);
    DWORD a = shell().Random();
    shell().SetRandomSeed(12345);
    EXPECT_EQ(shell().Random(), a);
}

TEST_F(Contract, IndentNeverGoesBelowZero) {
    // Each call returns the indent from before the change, and decrementing at zero leaves it at
    // zero.
    EXPECT_EQ(shell().DecrementIndent(), 0u);
    EXPECT_EQ(shell().IncrementIndent(), 0u);
    EXPECT_EQ(shell().IncrementIndent(), 1u);
    EXPECT_EQ(shell().DecrementIndent(), 2u);
    EXPECT_EQ(shell().DecrementIndent(), 1u);
    EXPECT_EQ(shell().DecrementIndent(), 0u);
}

// Built by hand instead of with Contract, because emptyTable has to be set before the session
// starts.
TEST(ContractEmptyTable, AnEmptyTableGivesAnEmptyTreeAndNoRun) {
    ScratchHome home;
    Fixture().Reset();
    Fixture().emptyTable = true;
    HarnessSession session;
    ASSERT_TRUE(session.Start());
    EXPECT_EQ(session.shell->ItemCount(), 0u);
    // Running everything with no items raises a single error prompt instead of a run.
    session.Command(IDM_RUNALL);
    ASSERT_EQ(session.frontEnd.prompts.size(), 1u);
    EXPECT_EQ(session.frontEnd.prompts[0].text, "No test cases selected.");
    EXPECT_EQ(session.frontEnd.prompts[0].caption, "Error!");
    // Clears emptyTable so it can't reach later tests.
    Fixture().Reset();
}

}  // namespace
