#pragma once
// Drawing a spectrum: level in dB over a logarithmic frequency axis, base frequency marked.
#include "lumet/src/analysis_snapshot.h"

#include <QImage>
#include <QPainter>
#include <QRect>

#include <string>
#include <vector>

namespace lumet {

enum class TextStyle { SystemFont, Bitmap };

// System fonts need a Qt GUI application that can render text on the calling thread.
TextStyle UsableTextStyle();

void PaintSpectrum(QPainter& painter, const QRect& area, const SpectrumSnapshot& snapshot, TextStyle style);
QImage RenderSpectrum(const SpectrumSnapshot& snapshot, QSize size, TextStyle style);

// The frequency range drawn: from the first bin (at least 10 Hz, rounded down to a decade
// step) to half the sample rate.
double LowestShownFrequency(const SpectrumSnapshot& snapshot);

// Grid frequencies 1, 2, 5 x 10^n within [lo, hi].
std::vector<double> FrequencyTicks(double lo, double hi);
// "50", "500", "5k", "50k".
std::string FrequencyLabel(double frequency);

// One level per pixel column of a log axis from lo to hi: the highest bin inside the column,
// or where a column falls between two bins, the level interpolated between them.
std::vector<float> ColumnLevels(const std::vector<float>& levels, double binWidth, double lo, double hi,
                                int columns);

}  // namespace lumet
