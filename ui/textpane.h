#pragma once
// The read-only, append-only log view: draws a TextControl, maps scroll bars, keys,
// wheel and mouse onto it and coalesces the drawing of appended lines into one
// repaint per event-loop turn. Appending is safe from any thread; everything else
// runs on the GUI thread.
#include <QAbstractScrollArea>
#include <QColor>
#include <QFont>
#include <QPointF>
#include <QRawFont>
#include <QTimer>
#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "ui/textcontrol.h"

namespace ui {

class TextPane : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TextPane(QWidget* parent = nullptr);
    ~TextPane() override;

    // Any thread: appends text (cut into lines) in a colour of the table.
    void OutputStringColor(int colour, const char* text);
    // Any thread: formats into 252 characters (the rest is cut) and appends.
    void PrintfColor(int colour, const char* format, ...) __attribute__((format(printf, 3, 4)));

    // The control's messages (GUI thread).
    void DeleteAll();
    // Bit 0 of flags discards text to fit; returns the limit in bytes.
    std::size_t SetMemoryLimit(std::uint32_t flags, std::size_t bytes);
    std::size_t MemoryLimit() const;
    bool Search(const std::string& pattern, bool matchCase);
    int SetColorCount(int count);
    int ColorCount() const;
    ColorRef SetColor(int index, ColorRef colour);
    ColorRef Color(int index) const;
    void Copy();
    // Null restores the stock fixed-pitch font.
    void SetTextFont(const QFont* font, bool redraw);
    QFont TextFont() const { return m_font; }
    void SetRedraw(bool on);
    // Key presses and colour changes the parent forwards: 0 when handled, -1 otherwise.
    int FocusProc(QEvent* event);
    // One wheel step: a line, or a scroll-bar page, up or down.
    void WheelStep(bool up, bool page);

    // State, for the window and the tests.
    std::size_t LineCount() const;
    std::size_t TopLine() const;
    std::uint32_t Flags() const;
    std::string LineText(std::size_t line) const;
    int LineColour(std::size_t line) const;
    std::string SelectedText() const;
    int LineHeight() const { return m_lineHeight; }
    int CharWidth() const { return m_charWidth; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int, int) override {}

private:
    void DrawAppended();
    void SyncScrollBars();
    void Remeasure();
    void ReadSystemColours();
    void UpdateView();
    void OnVerticalAction(int action);
    void OnHorizontalAction(int action);
    void AutoScroll();
    // Row and column under a viewport point, clamped to the window, and which sides it is beyond.
    void PointerCell(QPoint at, long& row, long& column, std::uint32_t& outside) const;
    // Draws characters at fixed columns; the text needs no shaping.
    void DrawColumns(QPainter& painter, int x, int baseline, std::string_view text, const QColor& colour);

    mutable std::mutex m_mutex;  // guards m_control: appends may come from a worker thread
    TextControl m_control;
    QFont m_font;
    QRawFont m_rawFont;
    std::array<quint32, 256> m_glyphTable{};  // glyph of each byte in the raw font
    bool m_glyphsUsable = false;
    std::vector<quint32> m_glyphs;            // scratch for drawing
    std::vector<QPointF> m_positions;         // column positions, grown as needed
    int m_lineHeight = 1;
    int m_charWidth = 1;
    QColor m_highlight;
    QColor m_highlightText;
    QColor m_window;
    QTimer m_autoScroll;
    bool m_syncQueued = false;
    // What the screen shows, as serial numbers of lines (see TextControl::FirstSerial):
    // the first line shown and one past the last line there was when it was drawn.
    std::size_t m_shownTop = 0;
    std::size_t m_shownEnd = 0;
};

}  // namespace ui
