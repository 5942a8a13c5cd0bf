/*
 * Holds the state behind a scrolling text view: the lines in a block-limited store, the top line,
 * a column offset, a selection and a colour table. Append returns true only for the first append
 * after TakePending, so the caller posts one redraw per batch. When the store drops lines from its
 * front, Dropped shifts the top line and the selection to match. While TWF_FOLLOW is set the view
 * sits on the last lines; scrolling away clears the flag, and reaching the end sets it again.
 */
#include "ui/textcontrol.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace ui {
namespace {

// Vertical thumb positions run from 1 to this value, whatever the line count.
constexpr int kThumbRange = 1000;
constexpr std::size_t kPageLines = 10;  // scroll-bar page requests

// When case need not match, only ASCII A to Z fold to lower case; every other byte maps to itself.
std::array<unsigned char, 256> FoldingTable(bool matchCase) {
    std::array<unsigned char, 256> table{};
    for (int c = 0; c < 256; ++c) table[static_cast<std::size_t>(c)] = static_cast<unsigned char>(c);
    if (!matchCase) {
        for (int c = 'A'; c <= 'Z'; ++c) table[static_cast<std::size_t>(c)] = static_cast<unsigned char>(c - 'A' + 'a');
    }
    return table;
}

}  // namespace

// Starts with one colour, black, and SetColorCount never goes below one, so m_colours.front()
// always exists.
TextControl::TextControl() : m_colours{Rgb(0, 0, 0)} {}

// CR, LF and CR LF each end a line, and the text after the last break is a line too. "a" CR LF "b"
// LF appends "a", "b" and an empty line, and empty text appends one empty line.
bool TextControl::Append(std::uint8_t colour, std::string_view text) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        AppendLine(colour, text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    AppendLine(colour, text.substr(start));
    if (m_flags & TWF_DRAWPOSTED) return false;
    m_flags |= TWF_DRAWPOSTED;
    return true;
}

void TextControl::AppendLine(std::uint8_t colour, std::string_view line) {
    Dropped(m_store.Append(colour, line));
    ++m_pending;
}

void TextControl::Dropped(std::size_t lines) {
    if (lines == 0) return;
    m_dropped += lines;
    // While following, TopLine recomputes the top anyway. Otherwise the top moves up with the
    // text: top 10 with 3 lines dropped becomes 7. A selection point on a dropped line resets to
    // the default point.
    if ((m_flags & TWF_FOLLOW) == 0) m_top = m_top > lines ? m_top - lines : 0;
    for (TextPoint* p : {&m_anchor, &m_end}) {
        if (p->line >= lines)
            p->line -= lines;
        else
            *p = TextPoint{};
    }
}

std::size_t TextControl::TakePending() {
    std::size_t pending = m_pending;
    m_pending = 0;
    m_flags &= ~TWF_DRAWPOSTED;
    return pending;
}

void TextControl::Clear() {
    // Every line cleared counts as dropped, like the lines the limit discards.
    m_dropped += m_store.LineCount();
    m_store.Clear();
    m_top = 0;
    m_pending = 0;
    m_anchor = m_end = TextPoint{};
    m_firstColumn = 0;
    m_columnMax = 0;
    m_flags = (m_flags & ~(TWF_SELECTION | TWF_SELECTING | TWF_OUTSIDE)) | TWF_FOLLOW;
}

std::size_t TextControl::SetLimit(std::uint32_t flags, std::size_t bytes) {
    // Bytes round up to whole blocks, with at least one block: 0 bytes gives one block, and one
    // byte over two blocks gives three. Limit then reports blocks times the block size, which can
    // exceed the request.
    std::size_t blocks = bytes / kTextBlockSize + (bytes % kTextBlockSize != 0 ? 1 : 0);
    const bool discard = (flags & 1) != 0;
    // A selection reaching text that is discarded here is dropped rather than moved.
    std::size_t dropped = m_store.SetBlockLimit(std::max<std::size_t>(blocks, 1), discard);
    if (dropped != 0) {
        // Tested before Dropped, because Dropped shifts the selection's line numbers.
        bool lost = HasSelection() && Selection().first.line < dropped;
        Dropped(dropped);
        if (lost) m_flags &= ~TWF_SELECTION;
        m_pending = std::min(m_pending, m_store.LineCount());
    }
    return Limit();
}

std::size_t TextControl::Limit() const {
    std::size_t blocks = m_store.BlockLimit();
    return blocks == kUnlimitedBlocks ? kUnlimitedBlocks : blocks * kTextBlockSize;
}

int TextControl::SetColorCount(int count) {
    int old = ColorCount();
    count = std::clamp(count, 1, 256);
    // Returns the old count. New entries copy colour 0, and the count stays within 1 to 256.
    m_colours.resize(static_cast<std::size_t>(count), m_colours.front());
    return old;
}

ColorRef TextControl::SetColor(int index, ColorRef colour) {
    // Out of range, nothing changes and the given colour itself is returned.
    if (index < 0 || index >= ColorCount()) return colour;
    ColorRef old = m_colours[static_cast<std::size_t>(index)];
    m_colours[static_cast<std::size_t>(index)] = colour;
    return old;
}

ColorRef TextControl::Color(int index) const {
    if (index < 0 || index >= ColorCount()) return m_colours.front();
    return m_colours[static_cast<std::size_t>(index)];
}

void TextControl::SetViewSize(std::size_t visibleLines, std::size_t visibleColumns) {
    m_visibleLines = visibleLines;
    m_visibleColumns = visibleColumns;
    // The last line came into view: follow the end again.
    if ((m_flags & TWF_FOLLOW) == 0 && m_top >= LastTop()) Follow();
}

// The top line that puts the last line at the bottom: 50 lines with 20 visible gives 30, and no
// more lines than fit gives 0.
std::size_t TextControl::LastTop() const {
    std::size_t total = m_store.LineCount();
    return total > m_visibleLines ? total - m_visibleLines : 0;
}

// m_top is clamped because lines or the view may have shrunk since it was set.
std::size_t TextControl::TopLine() const { return (m_flags & TWF_FOLLOW) ? LastTop() : std::min(m_top, LastTop()); }

void TextControl::Follow() {
    m_flags |= TWF_FOLLOW;
    m_top = LastTop();
}

bool TextControl::ScrollUp(std::size_t lines) {
    std::size_t top = TopLine();
    // Returns false only when already at the top; any scroll up leaves follow mode.
    if (top == 0) return false;
    m_top = top > lines ? top - lines : 0;
    m_flags &= ~TWF_FOLLOW;
    return true;
}

bool TextControl::ScrollDown(std::size_t lines) {
    // Following means the view is already at the end, so nothing moves; reaching LastTop resumes
    // following.
    if (m_flags & TWF_FOLLOW) return false;
    m_top = TopLine() + lines;
    if (m_top >= LastTop()) Follow();
    return true;
}

bool TextControl::ScrollToThumb(int position) {
    std::size_t range = LastTop();
    if (range == 0) return false;
    std::size_t p = static_cast<std::size_t>(std::clamp(position, 0, kThumbRange));
    // Positions 0 and 1 map to the first line; other positions give p * range / 1000. With range
    // 30, position 500 gives top 15, and 1000 gives 30, which follows the end.
    std::size_t top = p <= 1 ? 0 : p * range / kThumbRange;
    if (top >= range) {
        Follow();
    } else {
        m_top = top;
        m_flags &= ~TWF_FOLLOW;
    }
    return true;
}

ScrollRange TextControl::Vertical() const {
    std::size_t range = LastTop();
    if (range == 0) return ScrollRange{};
    // The inverse plus one: top 0 gives 1, and top 15 of range 30 gives 501. Following always
    // gives 1000. With range 0 the default ScrollRange is returned.
    int pos = (m_flags & TWF_FOLLOW) ? kThumbRange : static_cast<int>(TopLine() * kThumbRange / range + 1);
    return ScrollRange{1, kThumbRange, std::min(pos, kThumbRange)};
}

void TextControl::SetLongestShown(std::size_t columns) {
    if (columns > m_visibleColumns) {
        // A longest line of 120 columns with 80 visible allows first columns 0 to 40.
        m_columnMax = columns - m_visibleColumns;
        m_firstColumn = std::min(m_firstColumn, m_columnMax);
    } else {
        m_columnMax = 0;
        m_firstColumn = 0;
    }
}

bool TextControl::ScrollColumns(long delta) {
    if (m_columnMax == 0) return false;
    // Computed as long so that a negative delta clamps at column 0; returns false when the column
    // does not change.
    long column = static_cast<long>(m_firstColumn) + delta;
    column = std::clamp(column, 0L, static_cast<long>(m_columnMax));
    if (static_cast<std::size_t>(column) == m_firstColumn) return false;
    m_firstColumn = static_cast<std::size_t>(column);
    return true;
}

bool TextControl::ScrollToColumn(int position) {
    return ScrollColumns(static_cast<long>(position) - static_cast<long>(m_firstColumn));
}

ScrollRange TextControl::Horizontal() const {
    if (m_columnMax == 0) return ScrollRange{};
    return ScrollRange{0, static_cast<int>(m_columnMax), static_cast<int>(m_firstColumn)};
}

bool TextControl::HandleKey(TextKey key) {
    switch (key) {
    case TextKey::PageUp: return ScrollUp(m_visibleLines);
    case TextKey::PageDown: return ScrollDown(m_visibleLines);
    case TextKey::FirstLine: {
        // Reports a change unless the view was already at the top and not following. When
        // everything fits, the view goes back to following.
        bool changed = TopLine() != 0 || (m_flags & TWF_FOLLOW);
        m_top = 0;
        m_flags &= ~TWF_FOLLOW;
        if (LastTop() == 0) Follow();
        return changed;
    }
    case TextKey::LastLine: {
        bool changed = (m_flags & TWF_FOLLOW) == 0;
        Follow();
        return changed;
    }
    case TextKey::Up: return ScrollUp(1);
    case TextKey::Down: return ScrollDown(1);
    case TextKey::Left: return ScrollColumns(-1);
    case TextKey::Right: return ScrollColumns(1);
    case TextKey::Home: return ScrollToColumn(0);
    case TextKey::End: return ScrollToColumn(static_cast<int>(m_columnMax));
    }
    return false;
}

TextPoint TextControl::PointAt(long row, long column) const {
    std::size_t total = m_store.LineCount();
    if (total == 0) return TextPoint{};
    std::size_t line = TopLine() + static_cast<std::size_t>(std::max(row, 0L));
    // A negative row or column counts as 0, and a row past the text maps to the end of the last
    // line. Columns are not clamped to the line's length here; SelectedText clamps them.
    if (line >= total) return TextPoint{total - 1, m_store.Line(total - 1).text.size()};
    return TextPoint{line, m_firstColumn + static_cast<std::size_t>(std::max(column, 0L))};
}

void TextControl::BeginSelection(long row, long column) {
    m_flags = (m_flags & ~(TWF_SELECTION | TWF_OUTSIDE)) | TWF_SELECTING;
    m_pointerRow = row;
    m_pointerColumn = column;
    m_anchor = m_end = PointAt(row, column);
}

void TextControl::MoveSelection(long row, long column, std::uint32_t outside) {
    if ((m_flags & TWF_SELECTING) == 0) return;
    // Only the TWF_OUTSIDE bits of outside are taken, and the first move marks a selection.
    m_flags = (m_flags & ~TWF_OUTSIDE) | (outside & TWF_OUTSIDE) | TWF_SELECTION;
    m_pointerRow = row;
    m_pointerColumn = column;
    m_end = PointAt(row, column);
}

void TextControl::EndSelection(long row, long column) {
    if ((m_flags & TWF_SELECTING) == 0) return;
    m_flags &= ~(TWF_SELECTING | TWF_OUTSIDE);
    m_end = PointAt(row, column);
    if (m_end == m_anchor)
        m_flags &= ~TWF_SELECTION;
    else
        m_flags |= TWF_SELECTION;
}

bool TextControl::AutoScrollStep() {
    if ((m_flags & TWF_SELECTING) == 0 || (m_flags & TWF_OUTSIDE) == 0) return false;
    bool moved = false;
    if (m_flags & TWF_ABOVE) moved |= ScrollUp(1);
    if (m_flags & TWF_BELOW) moved |= ScrollDown(1);
    if (m_flags & TWF_LEFT) moved |= ScrollColumns(-1);
    if (m_flags & TWF_RIGHT) moved |= ScrollColumns(1);
    // The end is re-mapped from the last pointer position, so the selection grows into the text
    // just scrolled in.
    if (moved) m_end = PointAt(m_pointerRow, m_pointerColumn);
    return moved;
}

std::pair<TextPoint, TextPoint> TextControl::Selection() const {
    return m_end < m_anchor ? std::pair{m_end, m_anchor} : std::pair{m_anchor, m_end};
}

std::string TextControl::SelectedText() const {
    if (!HasSelection()) return {};
    auto [first, last] = Selection();
    std::string text;
    auto cursor = m_store.At(first.line);
    for (; cursor.Valid() && cursor.Index() <= last.line; cursor.Next()) {
        std::string_view line = cursor.Line().text;
        std::size_t from = cursor.Index() == first.line ? std::min(first.column, line.size()) : 0;
        std::size_t to = cursor.Index() == last.line ? std::min(last.column, line.size()) : line.size();
        // Lines are joined with CR LF, and columns are clamped to each line. From (0,3) to (1,2)
        // over "abcdef" and "xyz" gives "def", CR LF, "xy".
        if (cursor.Index() != first.line) text += "\r\n";
        if (to > from) text.append(line.substr(from, to - from));
    }
    return text;
}

bool TextControl::Search(std::string_view pattern, bool matchCase) {
    if (pattern.empty() || m_store.LineCount() == 0) return false;
    const auto fold = FoldingTable(matchCase);
    // Starts at the top line's first column, or one column past the selection's start so that
    // repeating the search finds the next match. It searches forward only and never wraps.
    TextPoint start = HasSelection() ? Selection().first : TextPoint{TopLine(), 0};
    if (HasSelection()) ++start.column;

    const std::size_t n = pattern.size();
    for (auto cursor = m_store.At(start.line); cursor.Valid(); cursor.Next()) {
        std::string_view line = cursor.Line().text;
        std::size_t from = cursor.Index() == start.line ? start.column : 0;
        for (std::size_t at = from; at + n <= line.size(); ++at) {
            // Compared from the pattern's last character backwards.
            std::size_t k = n;
            while (k > 0 && fold[static_cast<unsigned char>(line[at + k - 1])] ==
                                fold[static_cast<unsigned char>(pattern[k - 1])])
                --k;
            if (k != 0) continue;
            std::size_t found = cursor.Index();
            m_anchor = TextPoint{found, at};
            m_end = TextPoint{found, at + n};
            m_flags |= TWF_SELECTION;
            std::size_t top = TopLine();
            // Only a match below the view scrolls it, putting the found line at the top unless
            // that passes LastTop.
            if (found >= top + m_visibleLines) {
                m_top = found;
                m_flags &= ~TWF_FOLLOW;
                if (m_top >= LastTop()) Follow();
            }
            return true;
        }
    }
    return false;
}

void TextControl::SetImmediate(bool on) {
    if (on)
        m_flags |= TWF_IMMEDIATE;
    else
        m_flags &= ~TWF_IMMEDIATE;
}

}  // namespace ui
