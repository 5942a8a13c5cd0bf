/*
 * Draws one spectrum snapshot as a chart of level in dB over a logarithmic frequency axis, either
 * onto a given QPainter or into a new image. PaintSpectrum lays out the plot rectangle and takes
 * its lowest frequency from LowestShownFrequency. ColumnLevels then reduces each trace to one
 * level per pixel column, and ChooseLevels picks the dB range from those columns. The function
 * then draws the title, the grid with its labels, the traces, the base-frequency markers and a
 * legend. All text goes through Labels, which measures and draws either with the painter's font or
 * with the bitmap font, as UsableTextStyle chose.
 */
#include "lumet/src/display/plot_picture.h"

#include "lumet/src/display/bitmap_font.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace lumet {
namespace {

// Trace i takes colour i % 2, so traces alternate between these two colours.
const QColor kTraceColors[] = {QColor(20, 90, 200), QColor(205, 45, 40)};
const QColor kBackground(250, 250, 247);
const QColor kGrid(222, 222, 216);
const QColor kInk(40, 40, 40);

// Text in either style, anchored by a corner or centre as Qt alignment flags say.
class Labels {
public:
    Labels(QPainter& painter, TextStyle style) : painter_(painter), style_(style) {
        if (style_ == TextStyle::SystemFont) {
            QFont font = painter_.font();
            font.setPixelSize(12);
            painter_.setFont(font);
        }
    }

    int Height() const {
        return style_ == TextStyle::Bitmap ? BitmapTextHeight(kScale) : QFontMetrics(painter_.font()).height();
    }

    int Width(const std::string& text) const {
        return style_ == TextStyle::Bitmap ? BitmapTextWidth(text, kScale)
                                           : QFontMetrics(painter_.font()).horizontalAdvance(QString::fromStdString(text));
    }

    // Example: with AlignRight | AlignVCenter, a width of 30 and a height of 12, an anchor at
    // (100, 50) starts the text at (70, 44).
    void Draw(QPointF anchor, const std::string& text, Qt::Alignment align, const QColor& color) {
        const double w = Width(text), h = Height();
        double x = anchor.x(), y = anchor.y();
        if (align & Qt::AlignRight) x -= w;
        if (align & Qt::AlignHCenter) x -= w / 2;
        if (align & Qt::AlignBottom) y -= h;
        if (align & Qt::AlignVCenter) y -= h / 2;
        painter_.setPen(color);
        if (style_ == TextStyle::Bitmap) {
            DrawBitmapText(painter_, QPointF(x, y), text, kScale);
        } else {
            painter_.drawText(QRectF(x, y, w + 2, h), Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(text));
        }
    }

private:
    static constexpr int kScale = 1;
    QPainter& painter_;
    TextStyle style_;
};

// Both values are always passed; snprintf ignores the second when the format uses only one. Text
// longer than 95 characters is cut off.
std::string Format(const char* format, double a, double b = 0.0) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, format, a, b);
    return buffer;
}

struct LevelRange {
    double top;
    double bottom;
};

// Top just above full scale; bottom a little under the noise floor of what is shown.
LevelRange ChooseLevels(const std::vector<std::vector<float>>& columns) {
    std::vector<float> all;
    for (const auto& c : columns) all.insert(all.end(), c.begin(), c.end());
    // With no column levels at all, the range stays 10 dB down to -120 dB.
    double top = 10.0;
    double bottom = -120.0;
    if (!all.empty()) {
        const float peak = *std::max_element(all.begin(), all.end());
        // Top is the peak rounded up to 10 dB plus one more step, never below 10: a peak of -3
        // gives 10, and a peak of 12 gives 30.
        top = std::max(10.0, 10.0 * std::ceil(peak / 10.0) + 10.0);
        // nth_element places the 5th-percentile level at nth without sorting the rest. Bottom is
        // that level rounded down to 20 dB, minus 20, held within [-200, -60]: a level of -97
        // gives -120.
        auto nth = all.begin() + all.size() / 20;
        std::nth_element(all.begin(), nth, all.end());
        bottom = std::clamp(20.0 * std::floor(*nth / 20.0) - 20.0, -200.0, -60.0);
    }
    return {top, bottom};
}

}  // namespace

TextStyle UsableTextStyle() {
    // Qt renders text on images in any thread, but only once a GUI application exists.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr ? TextStyle::SystemFont
                                                                                    : TextStyle::Bitmap;
}

double LowestShownFrequency(const SpectrumSnapshot& snapshot) {
    // Example: a bin width of 2.93 Hz gives first 10, decade 10, and 1 x 10 = 10 Hz. A width of
    // 46.9 Hz gives 20 Hz, because 50 lies above it and 20 does not.
    const double first = std::max(snapshot.binWidth, 10.0);
    const double decade = std::pow(10.0, std::floor(std::log10(first)));
    for (double step : {5.0, 2.0, 1.0})
        if (step * decade <= first) return step * decade;
    return decade;
}

std::vector<double> FrequencyTicks(double lo, double hi) {
    std::vector<double> ticks;
    // The negated comparisons also reject NaN bounds.
    if (!(lo > 0.0) || !(hi > lo)) return ticks;
    for (double decade = std::pow(10.0, std::floor(std::log10(lo))); decade <= hi; decade *= 10.0)
        for (double step : {1.0, 2.0, 5.0}) {
            const double f = step * decade;
            // The relative slack keeps ticks that pow and the multiplication land just outside the
            // range. Example: lo 20 and hi 24000 give 20, 50, 100, 200, 500, and so on up to
            // 20000.
            if (f >= lo * (1 - 1e-9) && f <= hi * (1 + 1e-9)) ticks.push_back(f);
        }
    return ticks;
}

std::string FrequencyLabel(double frequency) {
    // %g drops trailing zeros: 5000 gives "5k" and 2500 gives "2.5k".
    if (frequency >= 1000.0) return Format("%gk", frequency / 1000.0);
    return Format("%g", frequency);
}

std::vector<float> ColumnLevels(const std::vector<float>& levels, double binWidth, double lo, double hi,
                                int columns) {
    std::vector<float> result;
    if (levels.size() < 2 || columns <= 0 || !(binWidth > 0.0) || !(hi > lo) || !(lo > 0.0)) return result;
    result.resize(columns);
    const double ratio = hi / lo;
    const double lastBin = double(levels.size() - 1);
    for (int x = 0; x < columns; ++x) {
        // k0 and k1 are the fractional bin indices at the column's left and right edges on the log
        // axis. Values beyond lastBin are folded onto it below.
        const double k0 = lo * std::pow(ratio, double(x) / columns) / binWidth;
        const double k1 = lo * std::pow(ratio, double(x + 1) / columns) / binWidth;
        const auto first = static_cast<std::size_t>(std::ceil(std::min(k0, lastBin)));
        const auto last = static_cast<std::size_t>(std::floor(std::min(k1, lastBin)));
        // A whole bin index lies inside [k0, k1) only when first <= last and first < k1; the
        // column then shows the highest of those bins.
        if (first <= last && double(first) < k1) {
            float peak = levels[first];
            for (std::size_t k = first + 1; k <= last; ++k) peak = std::max(peak, levels[k]);
            result[x] = peak;
        } else {
            // Otherwise the column falls between bins and takes the level interpolated at its
            // middle. Example: lo 10, hi 24000, bin width 2.93 and 864 columns make column 0 span
            // k 3.41 to 3.44. First is then 4, above last at 3, so the column blends bins 3 and 4
            // at k of about 3.43.
            const double k = std::min(0.5 * (k0 + k1), lastBin);
            const auto below = static_cast<std::size_t>(std::floor(k));
            const std::size_t above = std::min(below + 1, levels.size() - 1);
            const double t = k - below;
            result[x] = static_cast<float>((1.0 - t) * levels[below] + t * levels[above]);
        }
    }
    return result;
}

void PaintSpectrum(QPainter& painter, const QRect& area, const SpectrumSnapshot& snapshot, TextStyle style) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillRect(area, kBackground);
    Labels labels(painter, style);

    const int lineHeight = labels.Height();
    // The margins leave room for the dB labels on the left, the title and legend above (two text
    // lines), and the frequency labels and "Hz" below.
    const QRectF plot = QRectF(area).adjusted(58, 22 + 2 * lineHeight, -18, -(18 + 2 * lineHeight));
    // A plot that is too small, or a snapshot with no traces, leaves only the background.
    if (plot.width() < 40 || plot.height() < 40 || snapshot.traces.empty()) {
        painter.restore();
        return;
    }

    const double lo = LowestShownFrequency(snapshot);
    // The upper end is the Nyquist frequency.
    const double hi = snapshot.rate / 2.0;
    // One column per whole pixel of plot width, matching the x + 0.5 centres used for the trace
    // path.
    const int columns = static_cast<int>(plot.width());
    std::vector<std::vector<float>> traceColumns;
    for (const SpectrumTrace& trace : snapshot.traces)
        traceColumns.push_back(ColumnLevels(trace.levels, snapshot.binWidth, lo, hi, columns));
    const LevelRange range = ChooseLevels(traceColumns);

    // log(f / lo) / log(hi / lo) is 0 at lo and 1 at hi.
    auto xOf = [&](double f) { return plot.left() + plot.width() * std::log(f / lo) / std::log(hi / lo); };
    auto yOf = [&](double db) {
        // Levels outside the range are clamped, so a trace runs along the plot edge instead of
        // leaving the plot.
        const double t = (range.top - std::clamp(db, range.bottom, range.top)) / (range.top - range.bottom);
        return plot.top() + plot.height() * t;
    };

    // Title.
    const char* channels = snapshot.traces.size() == 2 ? "stereo" : "mono";
    char title[160];
    std::snprintf(title, sizeof title, "Spectrum  %u Hz, %u-bit %s, %u frames, %s window", snapshot.rate,
                  unsigned(snapshot.bitsPerSample), channels, snapshot.frames,
                  snapshot.rectangularWindow ? "rectangular" : "Hann");
    labels.Draw(QPointF(area.left() + 12, area.top() + 10), title, Qt::AlignLeft | Qt::AlignTop, kInk);

    // Grid and axis labels.
    painter.setPen(QPen(kGrid, 1));
    // Spans over 100 dB get 20 dB grid steps, so their labels do not crowd.
    const double dbStep = (range.top - range.bottom) > 100 ? 20.0 : 10.0;
    for (double db = std::ceil(range.bottom / dbStep) * dbStep; db <= range.top; db += dbStep) {
        painter.setPen(QPen(kGrid, 1));
        painter.drawLine(QPointF(plot.left(), yOf(db)), QPointF(plot.right(), yOf(db)));
        labels.Draw(QPointF(plot.left() - 6, yOf(db)), Format("%g", db), Qt::AlignRight | Qt::AlignVCenter, kInk);
    }
    for (double f : FrequencyTicks(lo, hi)) {
        painter.setPen(QPen(kGrid, 1));
        painter.drawLine(QPointF(xOf(f), plot.top()), QPointF(xOf(f), plot.bottom()));
        labels.Draw(QPointF(xOf(f), plot.bottom() + 5), FrequencyLabel(f), Qt::AlignHCenter | Qt::AlignTop, kInk);
    }
    labels.Draw(QPointF(plot.right(), plot.bottom() + 7 + lineHeight), "Hz", Qt::AlignRight | Qt::AlignTop, kInk);
    labels.Draw(QPointF(plot.left() - 6, plot.top() - 6), "dB", Qt::AlignRight | Qt::AlignBottom, kInk);
    painter.setPen(QPen(kInk, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(plot);

    // Traces, then the base-frequency markers on top of them.
    painter.setClipRect(plot);
    // The clip set above keeps traces, and the marker tips that reach above the plot top, inside
    // the plot rectangle.
    for (std::size_t i = 0; i < traceColumns.size(); ++i) {
        QPainterPath path;
        for (int x = 0; x < columns; ++x) {
            const QPointF point(plot.left() + x + 0.5, yOf(traceColumns[i][x]));
            if (x == 0)
                path.moveTo(point);
            else
                path.lineTo(point);
        }
        painter.setPen(QPen(kTraceColors[i % 2], 1.3));
        painter.drawPath(path);
    }
    for (std::size_t i = 0; i < snapshot.traces.size(); ++i) {
        const double f = snapshot.traces[i].baseFreq;
        // Base frequencies outside the shown range, or NaN, get no marker.
        if (!(f >= lo && f <= hi)) continue;
        QPen pen(kTraceColors[i % 2], 1.0, Qt::DashLine);
        painter.setPen(pen);
        painter.drawLine(QPointF(xOf(f), plot.top()), QPointF(xOf(f), plot.bottom()));
        const QPointF tip(xOf(f), plot.top());
        painter.setPen(Qt::NoPen);
        painter.setBrush(kTraceColors[i % 2]);
        // A small filled arrowhead sits at the top of the marker line and points down into the
        // plot.
        painter.drawPolygon(QPolygonF({tip, tip + QPointF(-5, -1), tip + QPointF(0, 8), tip + QPointF(5, -1)}));
        painter.setBrush(Qt::NoBrush);
    }
    painter.setClipping(false);

    // Legend above the plot, right-aligned: one entry per channel.
    double right = plot.right();
    // Walks the channels last to first while moving leftwards, so the first channel ends up
    // leftmost. Each entry moves the next one left by its text width plus 24 px.
    for (std::size_t i = snapshot.traces.size(); i-- > 0;) {
        const SpectrumTrace& trace = snapshot.traces[i];
        const std::string text = trace.name + Format(": base %.1f Hz, level %.1f dB", trace.baseFreq, trace.dbPower);
        const QPointF anchor(right, plot.top() - 6);
        labels.Draw(anchor, text, Qt::AlignRight | Qt::AlignBottom, kTraceColors[i % 2]);
        right -= labels.Width(text) + 24;
    }
    painter.restore();
}

QImage RenderSpectrum(const SpectrumSnapshot& snapshot, QSize size, TextStyle style) {
    QImage image(size, QImage::Format_RGB32);
    // A null image, from an invalid size or a failed allocation, is returned as it is.
    if (image.isNull()) return image;
    QPainter painter(&image);
    PaintSpectrum(painter, image.rect(), snapshot, style);
    // Ending the painter finishes all drawing before the image is returned.
    painter.end();
    return image;
}

}  // namespace lumet
