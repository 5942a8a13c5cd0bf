#include "lumet/src/windowing.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lumet {
namespace {

double Sinc(double d) {
    if (std::fabs(d) < 1e-12) return 1.0;
    const double x = std::numbers::pi * d;
    return std::sin(x) / x;
}

}  // namespace

void MakeWindow(Window kind, uint32_t n, std::vector<double>* w) {
    w->resize(n);
    if (kind == Window::Rectangular) {
        std::fill(w->begin(), w->end(), 1.0);
        return;
    }
    // Periodic, not symmetric: its transform has exactly three non-zero bins, which is what
    // makes the refinement below exact.
    const double step = 2.0 * std::numbers::pi / n;
    for (uint32_t i = 0; i < n; ++i) (*w)[i] = 0.5 - 0.5 * std::cos(step * i);
}

double WindowSum(Window kind, uint32_t n) {
    return kind == Window::Rectangular ? double(n) : n / 2.0;
}

double PeakOffset(Window kind, double below, double peak, double above) {
    if (!(peak > 0.0)) return 0.0;
    const bool up = above >= below;
    const double ratio = (up ? above : below) / peak;
    double offset;
    if (kind == Window::Hann) {
        // Hann: neighbour / peak = (1 + d) / (2 - d) for a tone d bins above the peak bin.
        offset = (2.0 * ratio - 1.0) / (ratio + 1.0);
    } else {
        // Rectangle: neighbour / peak = d / (1 - d).
        offset = ratio / (1.0 + ratio);
    }
    offset = std::clamp(offset, 0.0, 0.5);
    return up ? offset : -offset;
}

double RelativeGain(Window kind, double d) {
    if (kind == Window::Rectangular) return std::fabs(Sinc(d));
    const double denominator = 1.0 - d * d;
    if (std::fabs(denominator) < 1e-9) return 0.5;  // the limit at d = +-1
    return std::fabs(Sinc(d) / denominator);
}

}  // namespace lumet
