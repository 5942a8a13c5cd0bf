/*
 * A Qt scroll-area widget that shows a TextControl. Every access to the control happens under
 * m_mutex, and the painting, scroll bars and clipboard follow what the control reports. Appended
 * text goes through OutputStringColor, which posts one custom event per batch; DrawAppended then
 * moves the pixels already on screen and repaints only the new rows, using m_shownTop and
 * m_shownEnd, the line serials the screen last showed in full. paintEvent draws each byte as one
 * fixed-width column through a glyph table built by Remeasure, highlights the selection and
 * reports the longest line back to set the horizontal range. Scroll-bar actions, keys, the wheel
 * and mouse selection with a timer-driven auto-scroll each call a control method and repaint when
 * it reports a change.
 */
#include "ui/textpane.h"

#include <QApplication>
#include <QBackingStore>
#include <QPaintEngine>
#include <QClipboard>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <cstdarg>
#include <cstdio>

namespace ui {
namespace {

// PrintfColor's buffer, so longer output is cut to 251 characters.
constexpr std::size_t kPrintfBuffer = 252;
// Lines moved by a scroll-bar page step and by a wheel step with Shift or Ctrl held.
constexpr std::size_t kScrollBarPage = 10;
// Auto-scroll pace while selecting outside the window: one step every 50 ms.
constexpr int kAutoScrollMs = 50;

// The queued drawing of appended lines.
const QEvent::Type kDrawAppended = static_cast<QEvent::Type>(QEvent::registerEventType());

// Alpha is not carried, because ColorRef holds only red, green and blue.
QColor ToQColor(ColorRef c) { return QColor(static_cast<int>(RedOf(c)), static_cast<int>(GreenOf(c)), static_cast<int>(BlueOf(c))); }
ColorRef FromQColor(const QColor& c) {
    return Rgb(static_cast<unsigned>(c.red()), static_cast<unsigned>(c.green()), static_cast<unsigned>(c.blue()));
}

// Text is kept as bytes, one column each.
QString Columns(std::string_view text) { return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

TextPane::TextPane(QWidget* parent) : QAbstractScrollArea(parent) {
    setObjectName(QStringLiteral("TextWindowClass"));
    viewport()->setCursor(Qt::IBeamCursor);
    // The pane paints every pixel itself.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Page steps stay at 1 because the action handlers, not the bars, decide how far a page moves.
    verticalScrollBar()->setPageStep(1);
    horizontalScrollBar()->setPageStep(1);
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, &TextPane::OnVerticalAction);
    connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this, &TextPane::OnHorizontalAction);
    // The horizontal thumb scrolls only when released.
    connect(horizontalScrollBar(), &QScrollBar::sliderReleased, this, [this] {
        bool changed;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            changed = m_control.ScrollToColumn(horizontalScrollBar()->sliderPosition());
        }
        if (changed) UpdateView();
    });
    m_autoScroll.setInterval(kAutoScrollMs);
    connect(&m_autoScroll, &QTimer::timeout, this, &TextPane::AutoScroll);
    ReadSystemColours();
    // SetTextFont with no font and no redraw picks the system fixed font and, through Remeasure,
    // gives the control its view size before SyncScrollBars reads the ranges.
    SetTextFont(nullptr, false);
    SyncScrollBars();
}

TextPane::~TextPane() = default;

// Null text is ignored. The colour is cast to one byte, so 257 becomes entry 1. Append returns
// true only for the first append since the last DrawAppended, so a burst of appends is drawn by
// one posted event. The flag is read under the same lock.
void TextPane::OutputStringColor(int colour, const char* text) {
    if (text == nullptr) return;
    bool queue;
    bool immediate;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        queue = m_control.Append(static_cast<std::uint8_t>(colour), text);
        immediate = (m_control.Flags() & TWF_IMMEDIATE) != 0;
    }
    // One drawing per event-loop turn: with immediate drawing it goes ahead of other
    // queued events, otherwise it waits behind them.
    if (queue)
        QCoreApplication::postEvent(this, new QEvent(kDrawAppended),
                                    immediate ? Qt::HighEventPriority : Qt::LowEventPriority);
}

// A null format prints nothing, and an encoding error passes an empty string on.
void TextPane::PrintfColor(int colour, const char* format, ...) {
    char buffer[kPrintfBuffer];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof buffer, format != nullptr ? format : "", args);
    va_end(args);
    if (n < 0) buffer[0] = '\0';
    OutputStringColor(colour, buffer);
}

// The posted drawing event is consumed here; every other event goes to the scroll area.
bool TextPane::event(QEvent* event) {
    if (event->type() == kDrawAppended) {
        DrawAppended();
        return true;
    }
    return QAbstractScrollArea::event(event);
}

// Compares serials, not indexes, so lines discarded from the front between two drawings do not
// shift the comparison. TakePending clears TWF_DRAWPOSTED, so the next append posts a new event.
void TextPane::DrawAppended() {
    std::size_t visible, top, end;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_control.TakePending();
        visible = m_control.VisibleLines();
        top = m_control.FirstSerial() + m_control.TopLine();
        end = m_control.FirstSerial() + m_control.LineCount();
    }
    SyncScrollBars();
    const int width = viewport()->width();
    const int height = viewport()->height();
    // A view that moved back up, or moved a whole screen or more, has no pixels left to reuse.
    if (top < m_shownTop || top - m_shownTop >= visible) {
        viewport()->update();
    } else {
        // Move what is on the screen up by the lines that went by and draw only the
        // rows of lines the screen did not have yet (and the strip below them).
        const std::size_t shift = top - m_shownTop;
        if (shift > 0) viewport()->scroll(0, -static_cast<int>(shift) * m_lineHeight);
        // firstNew is the first row the screen had no line for. For example, shown 100 to 130 with
        // 30 visible, and new top 105 and end 135, scrolls up 5 rows and repaints from row 25
        // down. If more lines existed below top than fit, as when not following the end, firstNew
        // exceeds visible and only the bars change.
        const std::size_t firstNew = m_shownEnd > top ? m_shownEnd - top : 0;
        if (firstNew <= visible) {
            const int y = static_cast<int>(firstNew) * m_lineHeight;
            viewport()->update(0, y, width, height - y);
        }
    }
    // Recorded whether or not anything was drawn, so the next call measures from this view.
    m_shownTop = top;
    m_shownEnd = end;
}

void TextPane::DeleteAll() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_control.Clear();
    }
    // Any auto-scroll in progress stops along with the text.
    m_autoScroll.stop();
    UpdateView();
}

std::size_t TextPane::SetMemoryLimit(std::uint32_t flags, std::size_t bytes) {
    std::size_t limit;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        limit = m_control.SetLimit(flags, bytes);
    }
    // Redraws in full because the new limit may discard text.
    UpdateView();
    return limit;
}

std::size_t TextPane::MemoryLimit() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_control.Limit();
}

bool TextPane::Search(const std::string& pattern, bool matchCase) {
    bool found;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        found = m_control.Search(pattern, matchCase);
    }
    if (found) UpdateView();
    return found;
}

int TextPane::SetColorCount(int count) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_control.SetColorCount(count);
}

int TextPane::ColorCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_control.ColorCount();
}

ColorRef TextPane::SetColor(int index, ColorRef colour) {
    ColorRef old;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        old = m_control.SetColor(index, colour);
    }
    // Repaints the whole view even when the index was out of range.
    viewport()->update();
    return old;
}

ColorRef TextPane::Color(int index) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_control.Color(index);
}

// Without a selection the clipboard is left as it was. The text is taken under the lock and handed
// to the clipboard after the lock is released, each byte as one Latin-1 character.
void TextPane::Copy() {
    std::string text;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_control.HasSelection()) return;
        text = m_control.SelectedText();
    }
    QApplication::clipboard()->setText(Columns(text));
}

void TextPane::SetTextFont(const QFont* font, bool redraw) {
    m_font = font != nullptr ? *font : QFontDatabase::systemFont(QFontDatabase::FixedFont);
    viewport()->setFont(m_font);
    Remeasure();
    if (redraw) UpdateView();
}

void TextPane::SetRedraw(bool on) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Sets TWF_IMMEDIATE, which OutputStringColor reads to choose high or low priority for the
    // posted drawing.
    m_control.SetImmediate(on);
}

// m_glyphsUsable turns false when the raw font is invalid or does not map all 256 characters, and
// DrawColumns then falls back to drawText. Line height and character width are at least 1, so
// PointerCell and the view size never divide by zero. The view counts whole cells: a 400-pixel
// viewport with 16-pixel lines shows 25 lines.
void TextPane::Remeasure() {
    m_rawFont = QRawFont::fromFont(m_font);
    // Every byte is one character of one column: its glyph is looked up once per font.
    QChar chars[256];
    for (int c = 0; c < 256; ++c) chars[c] = QChar(static_cast<ushort>(c));
    int count = 256;
    m_glyphsUsable = m_rawFont.isValid() && m_rawFont.glyphIndexesForChars(chars, 256, m_glyphTable.data(), &count) &&
                     count == 256;
    // Cached glyph positions are multiples of the old character width, so they are rebuilt.
    m_positions.clear();
    QFontMetrics metrics(m_font);
    m_lineHeight = std::max(1, metrics.height() + metrics.leading());
    m_charWidth = std::max(1, metrics.averageCharWidth());
    std::lock_guard<std::mutex> lock(m_mutex);
    m_control.SetViewSize(static_cast<std::size_t>(viewport()->height() / m_lineHeight),
                          static_cast<std::size_t>(viewport()->width() / m_charWidth));
}

// Entry 0 of the colour table follows the palette's text colour, while highlight and background
// colours are kept in the pane.
void TextPane::ReadSystemColours() {
    const QPalette& p = palette();
    m_highlight = p.color(QPalette::Active, QPalette::Highlight);
    m_highlightText = p.color(QPalette::Active, QPalette::HighlightedText);
    m_window = p.color(QPalette::Active, QPalette::Base);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_control.SetColor(0, FromQColor(p.color(QPalette::Active, QPalette::Text)));
}

void TextPane::UpdateView() {
    SyncScrollBars();
    viewport()->update();
}

void TextPane::SyncScrollBars() {
    // Clearing this lets paintEvent queue the next deferred sync.
    m_syncQueued = false;
    ScrollRange v, h;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        v = m_control.Vertical();
        h = m_control.Horizontal();
    }
    // Not blocked: the scroll area shows or hides a bar when its range changes. Setting
    // the value calls nothing back (only the bars' actions move the view).
    for (auto [bar, range] : {std::pair{verticalScrollBar(), v}, std::pair{horizontalScrollBar(), h}}) {
        bar->setRange(range.min, range.max);
        bar->setValue(range.pos);
    }
}

// Single and page steps scroll 1 or kScrollBarPage lines, a thumb drag scrolls with the thumb, and
// the two ends go to the first and last line as the keys do.
void TextPane::OnVerticalAction(int action) {
    bool changed = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        switch (action) {
        case QAbstractSlider::SliderSingleStepSub: changed = m_control.ScrollUp(1); break;
        case QAbstractSlider::SliderSingleStepAdd: changed = m_control.ScrollDown(1); break;
        case QAbstractSlider::SliderPageStepSub: changed = m_control.ScrollUp(kScrollBarPage); break;
        case QAbstractSlider::SliderPageStepAdd: changed = m_control.ScrollDown(kScrollBarPage); break;
        case QAbstractSlider::SliderMove:
            changed = m_control.ScrollToThumb(verticalScrollBar()->sliderPosition());
            break;
        case QAbstractSlider::SliderToMinimum: changed = m_control.HandleKey(TextKey::FirstLine); break;
        case QAbstractSlider::SliderToMaximum: changed = m_control.HandleKey(TextKey::LastLine); break;
        default: break;
        }
    }
    // The bar shows where the view is, not where the step would have put the thumb;
    // while dragging the thumb stays under the pointer.
    if (action != QAbstractSlider::SliderMove) {
        std::lock_guard<std::mutex> lock(m_mutex);
        verticalScrollBar()->setSliderPosition(m_control.Vertical().pos);
    }
    if (changed) viewport()->update();
}

void TextPane::OnHorizontalAction(int action) {
    bool changed = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A page is the number of visible columns. Jumps to either end do nothing here, so the
        // thumb is put back where the view is. SliderMove leaves the thumb under the pointer for
        // the release handler.
        const long page = static_cast<long>(m_control.VisibleColumns());
        switch (action) {
        case QAbstractSlider::SliderSingleStepSub: changed = m_control.ScrollColumns(-1); break;
        case QAbstractSlider::SliderSingleStepAdd: changed = m_control.ScrollColumns(1); break;
        case QAbstractSlider::SliderPageStepSub: changed = m_control.ScrollColumns(-page); break;
        case QAbstractSlider::SliderPageStepAdd: changed = m_control.ScrollColumns(page); break;
        default: break;
        }
    }
    if (action != QAbstractSlider::SliderMove) {
        std::lock_guard<std::mutex> lock(m_mutex);
        horizontalScrollBar()->setSliderPosition(m_control.Horizontal().pos);
    }
    if (changed) viewport()->update();
}

// One step per wheel event whatever its size: a delta of 240 still moves one line, or
// kScrollBarPage lines for a page step.
void TextPane::WheelStep(bool up, bool page) {
    const std::size_t lines = page ? kScrollBarPage : 1;
    bool changed;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        changed = up ? m_control.ScrollUp(lines) : m_control.ScrollDown(lines);
    }
    if (changed) UpdateView();
}

void TextPane::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // A new size changes how many whole lines and columns fit, so the control's view size is
    // updated before the bars.
    Remeasure();
    SyncScrollBars();
}

void TextPane::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const QRect area = event->rect();
    painter.setFont(m_font);
    const int ascent = QFontMetrics(m_font).ascent();

    // The lock is held for the whole paint, so lines, top and selection stay consistent while they
    // are drawn.
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::size_t visible = m_control.VisibleLines();
    const std::size_t top = m_control.TopLine();
    const std::size_t topSerial = m_control.FirstSerial() + top;
    // Only a paint into the window's own surface changes what the screen shows; a
    // grab or render into another device does not.
    QBackingStore* surface = viewport()->backingStore();
    const bool onScreen = surface != nullptr && painter.paintEngine() != nullptr &&
                          painter.paintEngine()->paintDevice() == surface->paintDevice();
    // Only an on-screen paint covering the whole viewport records what the screen shows, because
    // DrawAppended reuses those pixels.
    if (onScreen && area.contains(viewport()->rect())) {
        m_shownTop = topSerial;
        m_shownEnd = m_control.FirstSerial() + m_control.LineCount();
    } else if (onScreen && topSerial != m_shownTop) {
        // Part of the window is drawn for a view that has moved since the rest was:
        // draw it all again.
        viewport()->update();
    }
    const std::size_t first = m_control.FirstColumn();
    const std::size_t columns = m_control.VisibleColumns() + 1;  // the partly shown character too
    const bool selected = m_control.HasSelection();
    const auto [selFirst, selLast] = m_control.Selection();

    painter.fillRect(area, m_window);
    std::size_t longest = 0;
    int y = 0;
    std::size_t row = 0;
    // Rows outside the dirty area are not drawn but still count toward longest, so the horizontal
    // range does not depend on which part was repainted.
    for (auto cursor = m_control.Store().At(top); cursor.Valid() && row < visible; cursor.Next(), ++row, y += m_lineHeight) {
        const TextLine line = cursor.Line();
        longest = std::max(longest, line.text.size());
        if (y + m_lineHeight <= area.top() || y > area.bottom()) continue;
        // A line shorter than the first shown column draws nothing.
        std::string_view shown = first < line.text.size() ? line.text.substr(first, columns) : std::string_view();
        DrawColumns(painter, 0, y + ascent, shown, ToQColor(m_control.Color(line.colour)));
        if (!selected) continue;
        const std::size_t index = cursor.Index();
        if (index < selFirst.line || index > selLast.line) continue;
        std::size_t from = index == selFirst.line ? selFirst.column : 0;
        std::size_t to = index == selLast.line ? selLast.column : line.text.size();
        to = std::min(to, line.text.size());
        from = std::max(from, first);
        if (to <= from) continue;
        const int x = static_cast<int>(from - first) * m_charWidth;
        const QRect band(x, y, static_cast<int>(to - from) * m_charWidth, m_lineHeight);
        // The band covers the normal text, and the selected part is drawn again in the highlight
        // text colour.
        painter.fillRect(band, m_highlight);
        DrawColumns(painter, x, y + ascent, line.text.substr(from, to - from), m_highlightText);
    }

    // The horizontal range follows the longest line shown; the bars are set after painting.
    const ScrollRange before = m_control.Horizontal();
    m_control.SetLongestShown(longest);
    const ScrollRange after = m_control.Horizontal();
    // The bars are not changed inside a paint. One queued sync and repaint applies the new range,
    // and m_syncQueued stops later paints from queuing more before it runs.
    if ((before.max != after.max || before.pos != after.pos) && !m_syncQueued) {
        m_syncQueued = true;
        QMetaObject::invokeMethod(this, [this] {
            SyncScrollBars();
            viewport()->update();
        }, Qt::QueuedConnection);
    }
}

// Each byte is placed at its index times the character width from x, so every character fills one
// fixed column whatever the font's own advances.
void TextPane::DrawColumns(QPainter& painter, int x, int baseline, std::string_view text, const QColor& colour) {
    if (text.empty()) return;
    if (painter.pen().color() != colour) painter.setPen(colour);
    if (!m_glyphsUsable) {
        painter.drawText(x, baseline, Columns(text));
        return;
    }
    const std::size_t n = text.size();
    m_glyphs.resize(n);
    for (std::size_t i = 0; i < n; ++i) m_glyphs[i] = m_glyphTable[static_cast<unsigned char>(text[i])];
    // m_positions only grows and is reused: positions 0 to n - 1 are the same for every run.
    for (std::size_t i = m_positions.size(); i < n; ++i) m_positions.emplace_back(static_cast<qreal>(i) * m_charWidth, 0);
    QGlyphRun run;
    run.setRawFont(m_rawFont);
    run.setRawData(m_glyphs.data(), m_positions.data(), static_cast<int>(n));
    // A glyph run takes no decorations from the painter's font, so underline and strike-out are
    // copied from m_font.
    run.setUnderline(m_font.underline());
    run.setStrikeOut(m_font.strikeOut());
    painter.drawGlyphRun(QPointF(x, baseline), run);
}

// Returns 0 for a handled event and -1 otherwise, which keyPressEvent turns into accept or ignore
// so unhandled keys reach the parent. Ctrl+Insert copies, and Ctrl with Page Up or Page Down goes
// to the first or last line. Mapped keys return 0 whether or not the view moved.
int TextPane::FocusProc(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) {
        ReadSystemColours();
        viewport()->update();
        return 0;
    }
    if (event->type() != QEvent::KeyPress) return -1;
    auto* key = static_cast<QKeyEvent*>(event);
    const bool ctrl = (key->modifiers() & Qt::ControlModifier) != 0;
    if (ctrl && key->key() == Qt::Key_Insert) {
        Copy();
        return 0;
    }
    TextKey action;
    switch (key->key()) {
    case Qt::Key_PageUp: action = ctrl ? TextKey::FirstLine : TextKey::PageUp; break;
    case Qt::Key_PageDown: action = ctrl ? TextKey::LastLine : TextKey::PageDown; break;
    case Qt::Key_Up: action = TextKey::Up; break;
    case Qt::Key_Down: action = TextKey::Down; break;
    case Qt::Key_Left: action = TextKey::Left; break;
    case Qt::Key_Right: action = TextKey::Right; break;
    case Qt::Key_Home: action = TextKey::Home; break;
    case Qt::Key_End: action = TextKey::End; break;
    default: return -1;
    }
    bool changed;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        changed = m_control.HandleKey(action);
    }
    if (changed) UpdateView();
    return 0;
}

void TextPane::keyPressEvent(QKeyEvent* event) {
    if (FocusProc(event) == 0)
        event->accept();
    else
        event->ignore();
}

void TextPane::changeEvent(QEvent* event) {
    // Palette changes reread the colours before the base class handles the event.
    if (event->type() == QEvent::PaletteChange) FocusProc(event);
    QAbstractScrollArea::changeEvent(event);
}

// The outside mask comes from the raw position and the cell from the position clamped into the
// viewport. For example, a pointer 30 pixels above the window gives TWF_ABOVE and row 0.
void TextPane::PointerCell(QPoint at, long& row, long& column, std::uint32_t& outside) const {
    const int w = viewport()->width();
    const int h = viewport()->height();
    outside = 0;
    if (at.y() < 0) outside |= TWF_ABOVE;
    if (at.y() >= h) outside |= TWF_BELOW;
    if (at.x() < 0) outside |= TWF_LEFT;
    if (at.x() >= w) outside |= TWF_RIGHT;
    const int x = std::clamp(at.x(), 0, std::max(0, w - 1));
    const int y = std::clamp(at.y(), 0, std::max(0, h - 1));
    row = y / m_lineHeight;
    column = x / m_charWidth;
}

void TextPane::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    long row, column;
    std::uint32_t outside;
    PointerCell(event->position().toPoint(), row, column, outside);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_control.BeginSelection(row, column);
    }
    viewport()->update();
}

void TextPane::mouseMoveEvent(QMouseEvent* event) {
    long row, column;
    std::uint32_t outside;
    PointerCell(event->position().toPoint(), row, column, outside);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Moves without a selection in progress are dropped before the timer is touched.
        if ((m_control.Flags() & TWF_SELECTING) == 0) return;
        m_control.MoveSelection(row, column, outside);
    }
    // Outside the window the view keeps moving that way at a steady pace.
    if (outside != 0 && !m_autoScroll.isActive()) m_autoScroll.start();
    // The timer runs only while the pointer is outside and stops as soon as it comes back.
    if (outside == 0) m_autoScroll.stop();
    viewport()->update();
}

void TextPane::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    long row, column;
    std::uint32_t outside;
    PointerCell(event->position().toPoint(), row, column, outside);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_control.EndSelection(row, column);
    }
    // Releasing the button ends auto-scrolling wherever the pointer is.
    m_autoScroll.stop();
    UpdateView();
}

void TextPane::AutoScroll() {
    bool moved;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        moved = m_control.AutoScrollStep();
    }
    if (moved) UpdateView();
}

void TextPane::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    // A wheel turn with no vertical part is ignored, so the event can pass to the parent.
    if (delta == 0) {
        event->ignore();
        return;
    }
    WheelStep(delta > 0, (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) != 0);
    event->accept();
}

std::size_t TextPane::LineCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_control.LineCount();
}

std::size_t TextPane::TopLine() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_control.TopLine();
}

std::uint32_t TextPane::Flags() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_control.Flags();
}

// line is an index from the oldest line still kept, not a serial.
std::string TextPane::LineText(std::size_t line) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::string(m_control.Store().Line(line).text);
}

int TextPane::LineColour(std::size_t line) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_control.Store().Line(line).colour;
}

std::string TextPane::SelectedText() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_control.SelectedText();
}

}  // namespace ui
