#pragma once
// The text pane's state record and every rule of the control that needs no window:
// appending with follow-the-end, the memory limit, both scroll positions and their
// bar ranges, keys, mouse selection, copy text, search and the colour table. The
// widget only measures, paints and forwards events. Not thread-safe; the pane guards it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/textstore.h"

namespace ui {

enum : std::uint32_t {
    TWF_FOLLOW = 0x1,       // the view shows the last lines and moves with new ones
    TWF_IMMEDIATE = 0x2,    // draw appended lines at once (the redraw switch)
    TWF_SELECTION = 0x4,
    TWF_SELECTING = 0x8,    // the mouse button is down
    TWF_ABOVE = 0x10,       // while selecting, the pointer is outside the window
    TWF_BELOW = 0x20,
    TWF_LEFT = 0x40,
    TWF_RIGHT = 0x80,
    TWF_DRAWPOSTED = 0x100, // a drawing of appended lines is queued
    TWF_OUTSIDE = TWF_ABOVE | TWF_BELOW | TWF_LEFT | TWF_RIGHT,
};

// Colours as 32-bit values with red in the low byte, then green, then blue.
using ColorRef = std::uint32_t;
constexpr ColorRef Rgb(unsigned r, unsigned g, unsigned b) { return r | (g << 8) | (b << 16); }
constexpr unsigned RedOf(ColorRef c) { return c & 0xFF; }
constexpr unsigned GreenOf(ColorRef c) { return (c >> 8) & 0xFF; }
constexpr unsigned BlueOf(ColorRef c) { return (c >> 16) & 0xFF; }

struct TextPoint {
    std::size_t line = 0;
    std::size_t column = 0;
    friend bool operator==(const TextPoint&, const TextPoint&) = default;
    friend bool operator<(const TextPoint& a, const TextPoint& b) {
        return a.line != b.line ? a.line < b.line : a.column < b.column;
    }
};

// A scroll bar's range and position; hidden when min == max.
struct ScrollRange {
    int min = 0;
    int max = 0;
    int pos = 0;
    bool Shown() const { return max > min; }
};

enum class TextKey { PageUp, PageDown, FirstLine, LastLine, Up, Down, Left, Right, Home, End };

class TextControl {
public:
    TextControl();

    // Appending. Text is cut into lines at CR, LF or CR LF; what follows the last break
    // is a line too. Returns true when a drawing must be queued (none was pending).
    bool Append(std::uint8_t colour, std::string_view text);
    // Lines added since the last drawing; clears the count and TWF_DRAWPOSTED.
    std::size_t TakePending();
    void Clear();

    // Memory limit: bit 0 of flags discards text to fit. Returns the limit in bytes.
    std::size_t SetLimit(std::uint32_t flags, std::size_t bytes);
    std::size_t Limit() const;

    // Colour table.
    int SetColorCount(int count);  // 1 to 256; returns the old count
    int ColorCount() const { return static_cast<int>(m_colours.size()); }
    ColorRef SetColor(int index, ColorRef colour);  // returns the old colour (or colour when out of range)
    ColorRef Color(int index) const;                // entry 0 when out of range

    // Geometry in whole lines and characters, from the widget's client size.
    void SetViewSize(std::size_t visibleLines, std::size_t visibleColumns);
    std::size_t VisibleLines() const { return m_visibleLines; }
    std::size_t VisibleColumns() const { return m_visibleColumns; }
    // The first line shown.
    std::size_t TopLine() const;

    // Vertical scrolling; each returns whether the view changed.
    bool ScrollUp(std::size_t lines);
    bool ScrollDown(std::size_t lines);
    bool ScrollToThumb(int position);  // drag or release of the thumb
    ScrollRange Vertical() const;

    // Horizontal scrolling, by characters, only while the bar is shown.
    // The painter reports the longest line it showed; this sets the range.
    void SetLongestShown(std::size_t columns);
    bool ScrollColumns(long delta);  // line or page left (negative) and right
    bool ScrollToColumn(int position);
    ScrollRange Horizontal() const;
    std::size_t FirstColumn() const { return m_firstColumn; }

    bool HandleKey(TextKey key);

    // Mouse selection. row and column count whole lines and characters from the
    // window's top left; outside is a mask of TWF_ABOVE..TWF_RIGHT.
    void BeginSelection(long row, long column);
    void MoveSelection(long row, long column, std::uint32_t outside);
    void EndSelection(long row, long column);
    // While selecting outside the window: one scroll step that way, the end moving with it.
    bool AutoScrollStep();
    bool HasSelection() const { return (m_flags & TWF_SELECTION) != 0; }
    // Anchor and end in order.
    std::pair<TextPoint, TextPoint> Selection() const;
    // The selected text, lines joined by CR LF; empty without a selection.
    std::string SelectedText() const;

    // Finds the pattern after the current selection's start, or from the top line;
    // selects the match and brings its line into view.
    bool Search(std::string_view pattern, bool matchCase);

    std::uint32_t Flags() const { return m_flags; }
    void SetImmediate(bool on);
    // Lines dropped from the front so far: line i is the (FirstSerial() + i)-th line
    // ever appended, which stays the same while old text is discarded.
    std::size_t FirstSerial() const { return m_dropped; }
    const TextStore& Store() const { return m_store; }
    std::size_t LineCount() const { return m_store.LineCount(); }
    TextStore& MutableStore() { return m_store; }

private:
    void AppendLine(std::uint8_t colour, std::string_view line);
    void Dropped(std::size_t lines);
    std::size_t LastTop() const;
    TextPoint PointAt(long row, long column) const;
    void Follow();

    TextStore m_store;
    std::size_t m_top = 0;
    std::size_t m_pending = 0;
    std::size_t m_dropped = 0;
    std::uint32_t m_flags = TWF_FOLLOW;
    TextPoint m_anchor;
    TextPoint m_end;
    std::size_t m_firstColumn = 0;
    std::size_t m_columnMax = 0;  // 0 = horizontal bar hidden
    std::size_t m_visibleLines = 0;
    std::size_t m_visibleColumns = 0;
    long m_pointerRow = 0;        // last pointer position while selecting, clamped
    long m_pointerColumn = 0;
    std::vector<ColorRef> m_colours;
};

}  // namespace ui
