// The text pane's store and view state without a window: the block ring and its
// limit, line splitting, scrolling, selection, copy text and search.
#include <gtest/gtest.h>

#include <string>

#include "ui/textcontrol.h"

namespace ui {
namespace {

// A control showing `visible` lines of `columns` characters, fed numbered lines.
TextControl Filled(std::size_t lines, std::size_t visible = 10, std::size_t columns = 40) {
    TextControl control;
    control.SetViewSize(visible, columns);
    for (std::size_t i = 0; i < lines; ++i) control.Append(0, "line " + std::to_string(i));
    return control;
}

std::string LineAt(const TextControl& control, std::size_t line) { return std::string(control.Store().Line(line).text); }

TEST(TextStore, AnEightKilobyteLimitKeepsTheNewestLinesOfTwoBlocksAndAValidTopLine) {
    for (bool follow : {true, false}) {
        SCOPED_TRACE(follow ? "following the end" : "scrolled back");
        TextControl control;
        control.SetViewSize(20, 80);
        EXPECT_EQ(control.SetLimit(0, 8 * 1024), 8192u);
        for (int i = 0; i < 5000; ++i) {
            if (i == 100 && !follow) control.ScrollUp(50);
            control.Append(0, "x");
        }
        const TextStore& store = control.Store();
        EXPECT_EQ(store.BlockCount(), 2u);
        // "x" takes 3 bytes: a full block holds 1365 lines; the second is being filled.
        EXPECT_GT(store.LineCount(), 1365u);
        EXPECT_LE(store.LineCount(), 2u * 1365u);
        EXPECT_LT(control.TopLine(), store.LineCount());
        if (!follow) {
            EXPECT_EQ(control.TopLine(), 0u);  // moved up with the dropped text, not below 0
        }
    }
    // Numbered lines show that what is kept is the newest, in order, without gaps.
    TextControl numbered;
    numbered.SetLimit(0, 8192);
    for (int i = 0; i < 5000; ++i) numbered.Append(0, std::to_string(i));
    const std::size_t kept = numbered.LineCount();
    for (std::size_t line = 0; line < kept; ++line)
        ASSERT_EQ(LineAt(numbered, line), std::to_string(5000 - kept + line));
}

TEST(TextStore, LimitsRoundUpToBlocksAndShrinkOnlyWhenAskedToDiscard) {
    struct Case {
        std::size_t bytes;
        std::uint32_t flags;
        std::size_t expected;
    };
    // 20 blocks of text are present when each limit is applied.
    const Case cases[] = {
        {0, 0, 20 * 4096},          // below the present size without discarding: the present size
        {0, 1, 4096},               // a limit of 0 bytes is one block
        {4097, 1, 2 * 4096},        // a remainder counts as one more block
        {8192, 1, 2 * 4096},
        {100 * 4096, 0, 100 * 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bytes) + " flags " + std::to_string(c.flags));
        TextControl control;
        while (control.Store().BlockCount() < 20) control.Append(0, std::string(100, 'a'));
        const std::size_t lines = control.LineCount();
        EXPECT_EQ(control.SetLimit(c.flags, c.bytes), c.expected);
        if (c.flags == 0) {
            EXPECT_EQ(control.LineCount(), lines);  // nothing is discarded
        }
        EXPECT_LE(control.Store().BlockCount(), c.expected / 4096);
    }
}

TEST(TextStore, OutOfMemoryReusesTheOldestBlockBelowTheLimit) {
    TextControl control;
    while (control.Store().BlockCount() < 3) control.Append(0, std::string(1000, 'a'));
    const std::size_t blocks = control.Store().BlockCount();
    control.MutableStore().FailAllocations(1000);
    for (int i = 0; i < 20; ++i) control.Append(0, "tail " + std::to_string(i));
    control.Append(0, std::string(3000, 'b'));
    EXPECT_EQ(control.Store().BlockCount(), blocks);
    EXPECT_EQ(LineAt(control, control.LineCount() - 1), std::string(3000, 'b'));  // lost from the front only
}

TEST(TextStore, TextIsCutIntoLinesAtEveryKindOfBreak) {
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"abc\r\n", {"abc", ""}},
        {"abc", {"abc"}},
        {"a\rb\nc\r\nd", {"a", "b", "c", "d"}},
        {"\n\n", {"", "", ""}},
        {"", {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TextControl control;
        control.Append(3, c.text);
        ASSERT_EQ(control.LineCount(), c.lines.size());
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            EXPECT_EQ(LineAt(control, i), c.lines[i]);
            EXPECT_EQ(control.Store().Line(i).colour, 3);
        }
    }
    // A line longer than a block holds is kept whole up to what fits.
    TextControl control;
    control.Append(0, std::string(10000, 'z'));
    EXPECT_EQ(LineAt(control, 0).size(), kMaxLineLength);
}

TEST(TextStore, OnlyTheFirstAppendSinceTheLastDrawingAsksForOne) {
    TextControl control;
    EXPECT_TRUE(control.Append(0, "a"));
    EXPECT_TRUE(control.Flags() & TWF_DRAWPOSTED);
    EXPECT_FALSE(control.Append(0, "b\nc"));
    EXPECT_EQ(control.TakePending(), 3u);
    EXPECT_FALSE(control.Flags() & TWF_DRAWPOSTED);
    EXPECT_TRUE(control.Append(0, "d"));
}

TEST(TextScrolling, LineUpAtTheFirstLineAndLineDownWhileFollowingDoNothing) {
    TextControl few = Filled(5);
    EXPECT_FALSE(few.ScrollUp(1));  // all lines fit: the top line is 0
    TextControl many = Filled(100);
    EXPECT_FALSE(many.ScrollDown(1));
    EXPECT_EQ(many.TopLine(), 90u);
    EXPECT_TRUE(many.ScrollUp(95));
    EXPECT_EQ(many.TopLine(), 0u);
    EXPECT_FALSE(many.ScrollUp(1));
    EXPECT_FALSE(many.Flags() & TWF_FOLLOW);
    // Down stops at the last page and follows the end again.
    EXPECT_TRUE(many.ScrollDown(1000));
    EXPECT_EQ(many.TopLine(), 90u);
    EXPECT_TRUE(many.Flags() & TWF_FOLLOW);
}

TEST(TextScrolling, TheVerticalBarMapsTheTopLineOntoOneToAThousand) {
    EXPECT_FALSE(Filled(10).Vertical().Shown());  // everything fits
    TextControl control = Filled(1010);
    EXPECT_EQ(control.Vertical().min, 1);
    EXPECT_EQ(control.Vertical().max, 1000);
    EXPECT_EQ(control.Vertical().pos, 1000);
    struct Case {
        int thumb;
        std::size_t top;
        bool follows;
    };
    for (const Case& c : {Case{1, 0, false}, Case{500, 500, false}, Case{999, 999, false}, Case{1000, 1000, true}}) {
        SCOPED_TRACE(c.thumb);
        control.ScrollToThumb(c.thumb);
        EXPECT_EQ(control.TopLine(), c.top);
        EXPECT_EQ((control.Flags() & TWF_FOLLOW) != 0, c.follows);
        if (!c.follows) {
            EXPECT_EQ(control.Vertical().pos, static_cast<int>(c.top * 1000 / 1000 + 1));
        }
    }
}

TEST(TextScrolling, KeysMoveByPagesLinesAndColumns) {
    TextControl control = Filled(100);
    struct Step {
        TextKey key;
        std::size_t top;
    };
    const Step steps[] = {{TextKey::PageUp, 80},   {TextKey::Up, 79},        {TextKey::FirstLine, 0},
                          {TextKey::PageDown, 10}, {TextKey::Down, 11},      {TextKey::LastLine, 90},
                          {TextKey::Down, 90}};
    for (const Step& s : steps) {
        control.HandleKey(s.key);
        EXPECT_EQ(control.TopLine(), s.top) << static_cast<int>(s.key);
    }
    // Columns move only while the horizontal bar is shown, within its range.
    EXPECT_FALSE(control.HandleKey(TextKey::Right));
    control.SetLongestShown(100);  // 40 columns shown: range 0 to 60
    EXPECT_TRUE(control.Horizontal().Shown());
    EXPECT_TRUE(control.HandleKey(TextKey::End));
    EXPECT_EQ(control.FirstColumn(), 60u);
    EXPECT_FALSE(control.HandleKey(TextKey::Right));
    EXPECT_TRUE(control.ScrollColumns(-40));
    EXPECT_EQ(control.FirstColumn(), 20u);
    EXPECT_TRUE(control.ScrollColumns(-40));
    EXPECT_EQ(control.FirstColumn(), 0u);
    control.SetLongestShown(30);  // fits: bar hidden, position reset
    EXPECT_FALSE(control.Horizontal().Shown());
}

TEST(TextScrolling, GrowingTheWindowUntilTheLastLineShowsFollowsTheEndAgain) {
    TextControl control = Filled(30);
    control.ScrollUp(5);
    ASSERT_FALSE(control.Flags() & TWF_FOLLOW);
    control.SetViewSize(12, 40);
    EXPECT_FALSE(control.Flags() & TWF_FOLLOW);
    control.SetViewSize(30, 40);
    EXPECT_TRUE(control.Flags() & TWF_FOLLOW);
}

TEST(TextSelection, ACopyMadeBottomUpEqualsTheSameSelectionMadeTopDown) {
    TextControl control = Filled(30);
    control.ScrollUp(20);  // top line 0
    auto select = [&](long fromRow, long fromColumn, long toRow, long toColumn) {
        control.BeginSelection(fromRow, fromColumn);
        control.MoveSelection(toRow, toColumn, 0);
        control.EndSelection(toRow, toColumn);
        return control.SelectedText();
    };
    const std::string down = select(1, 2, 3, 4);
    EXPECT_EQ(down, "ne 1\r\nline 2\r\nline");
    EXPECT_EQ(select(3, 4, 1, 2), down);
    // Within one line, past its end, and an empty selection.
    EXPECT_EQ(select(5, 40, 5, 2), "ne 5");
    EXPECT_EQ(select(4, 3, 4, 3), "");
    EXPECT_FALSE(control.HasSelection());
    // A point below the last line anchors at the end of the last line.
    TextControl few = Filled(3);
    few.BeginSelection(0, 0);
    few.EndSelection(8, 0);
    EXPECT_EQ(few.SelectedText(), "line 0\r\nline 1\r\nline 2");
}

TEST(TextSelection, DroppedTextMovesTheSelectionOrResetsWhatFellOff) {
    TextControl control;
    control.SetViewSize(3000, 40);
    control.SetLimit(1, 8192);
    for (int i = 0; i < 1500; ++i) control.Append(0, "a");  // 1365 lines fill the first block
    control.BeginSelection(0, 0);
    control.EndSelection(1400, 1);
    ASSERT_TRUE(control.HasSelection());
    for (int i = 0; i < 2000; ++i) control.Append(0, "b");  // the first block is reused once
    EXPECT_EQ(control.Selection().first, TextPoint{});
    EXPECT_EQ(control.Selection().second, (TextPoint{1400 - 1365, 1}));
    // Lowering the limit drops a selection that reaches discarded text.
    control.BeginSelection(0, 0);
    control.EndSelection(1, 1);
    control.SetLimit(1, 0);
    EXPECT_FALSE(control.HasSelection());
}

TEST(TextSelection, DraggingOutsideScrollsOneStepAtATimeWithTheEnd) {
    TextControl control = Filled(100);
    control.BeginSelection(5, 3);
    control.MoveSelection(0, 3, TWF_ABOVE);
    EXPECT_TRUE(control.AutoScrollStep());
    EXPECT_EQ(control.TopLine(), 89u);
    EXPECT_EQ(control.Selection().first, (TextPoint{89, 3}));
    control.MoveSelection(2, 3, 0);  // back inside: no more steps
    EXPECT_FALSE(control.AutoScrollStep());
}

TEST(TextSearch, FindsOccurrencesInTurnWithoutWrappingAndFoldsCaseUnlessAsked) {
    TextControl control;
    control.SetViewSize(3, 40);
    for (const char* line : {"alpha", "Beta gamma", "delta", "eps", "zeta", "eta BETA", "theta"}) control.Append(0, line);
    control.HandleKey(TextKey::FirstLine);
    EXPECT_TRUE(control.Search("beta", false));
    EXPECT_EQ(control.Selection().first, (TextPoint{1, 0}));
    EXPECT_EQ(control.SelectedText(), "Beta");
    EXPECT_EQ(control.TopLine(), 0u);  // already visible: the view stays
    EXPECT_TRUE(control.Search("beta", false));
    EXPECT_EQ(control.Selection().first, (TextPoint{5, 4}));
    EXPECT_EQ(control.TopLine(), 4u);  // below the page: brought to the top, which is the end
    EXPECT_TRUE(control.Flags() & TWF_FOLLOW);
    EXPECT_FALSE(control.Search("beta", false));  // no wrap
    control.HandleKey(TextKey::FirstLine);
    control.BeginSelection(0, 0);
    control.EndSelection(0, 0);
    EXPECT_TRUE(control.Search("BETA", true));
    EXPECT_EQ(control.Selection().first, (TextPoint{5, 4}));
    EXPECT_FALSE(TextControl().Search("x", false));  // empty store
    EXPECT_FALSE(control.Search("", false));
}

TEST(TextColours, TheTableHoldsOneTo256EntriesAndAnswersOutOfRangeIndexes) {
    TextControl control;
    EXPECT_EQ(control.SetColorCount(13), 1);
    EXPECT_EQ(control.SetColorCount(1000), 13);
    EXPECT_EQ(control.ColorCount(), 256);
    EXPECT_EQ(control.SetColorCount(0), 256);
    EXPECT_EQ(control.ColorCount(), 1);
    control.SetColorCount(13);
    const ColorRef red = Rgb(255, 0, 0);
    EXPECT_EQ(control.SetColor(20, red), red);  // out of range: the colour comes back
    EXPECT_EQ(control.SetColor(5, red), control.Color(0));
    EXPECT_EQ(control.Color(5), red);
    EXPECT_EQ(control.Color(-1), control.Color(0));
    EXPECT_EQ(control.Color(13), control.Color(0));
}

}  // namespace
}  // namespace ui
