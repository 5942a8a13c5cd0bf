#include "lumet/src/analysis.h"

#include "lumet/src/windowing.h"

#include <algorithm>
#include <cmath>

namespace lumet {

int Analysis::Slot(int channel) const {
    if (channel < CHANNEL_MONO || channel > CHANNEL_STEREO) return -1;
    if (channels == 1) return 0;
    switch (channel) {
    case CHANNEL_LEFT: return 0;
    case CHANNEL_RIGHT: return 1;
    default: return 2;
    }
}

void Analyzer::Prepare(const Request& request) {
    const uint32_t n = request.frames;
    if (!plan_ || plan_->Length() != n) plan_ = PlanCache::Instance().Get(n);
    samples_.Reserve(n);
    bins_.Reserve(n / 2 + 1);
    if (window_.size() != n || windowKind_ != request.window) {
        MakeWindow(request.window, n, &window_);
        windowKind_ = request.window;
        windowEnergy_ = 0.0;
        for (double w : window_) windowEnergy_ += w * w;
    }
}

void Analyzer::TransformChannel(const Request& request, unsigned channel, Analysis* out) {
    const uint32_t n = request.frames;
    double* x = samples_.data();
    DecodeChannel(request, channel, x);

    double sum = 0.0;
    for (uint32_t i = 0; i < n; ++i) sum += x[i];
    const double mean = sum / n;
    // A DC offset is no sound: it must neither count as power nor leak into low bins.
    double squares = 0.0;
    for (uint32_t i = 0; i < n; ++i) {
        const double v = x[i] - mean;
        squares += v * v;
        x[i] = v * window_[i];
    }
    const double totalPower = squares / n;

    plan_->Execute(x, bins_.data());
    std::vector<double>& power = out->power[channel];
    power.resize(n / 2 + 1);
    const fftw_complex* c = bins_.data();
    for (std::size_t k = 0; k < power.size(); ++k) power[k] = c[k][0] * c[k][0] + c[k][1] * c[k][1];

    out->figures[channel] = FindBase(power, *out, request.minFreq, request.maxFreq, totalPower);
}

void Analyzer::Run(const Request& request, Analysis* out) {
    Prepare(request);
    out->rate = request.rate;
    out->frames = request.frames;
    out->channels = request.channels;
    out->bitsPerSample = request.bitsPerSample;
    out->window = request.window;
    out->windowSum = WindowSum(request.window, request.frames);
    out->windowEnergy = windowEnergy_;

    for (unsigned channel = 0; channel < request.channels; ++channel) TransformChannel(request, channel, out);

    if (request.channels == 2) {
        // Both channels together: the average power spectrum, so a tone present on both
        // sides is refined exactly as on one.
        std::vector<double>& both = out->power[2];
        const std::vector<double>& left = out->power[0];
        const std::vector<double>& right = out->power[1];
        both.resize(left.size());
        for (std::size_t k = 0; k < both.size(); ++k) both[k] = 0.5 * (left[k] + right[k]);
        const double total = 0.5 * (out->figures[0].totalPower + out->figures[1].totalPower);
        out->figures[2] = FindBase(both, *out, request.minFreq, request.maxFreq, total);
    } else {
        out->power[1].clear();
        out->power[2].clear();
        out->figures[1] = out->figures[2] = ChannelFigures{};
    }
}

namespace {

// Power (mean square) that a set of one-sided bins stands for: Parseval, corrected for the
// window. Bins other than Nyquist (for even lengths) stand for two mirrored ones.
struct BinPower {
    const std::vector<double>& power;
    const Analysis& analysis;

    double Weighted(std::size_t k) const {
        const std::size_t n = analysis.frames;
        return (n % 2 == 0 && k == n / 2) ? power[k] : 2.0 * power[k];
    }
    double Scale() const { return 1.0 / (double(analysis.frames) * analysis.windowEnergy); }
    double Sum(std::size_t from, std::size_t to) const {  // [from, to)
        double sum = 0.0;
        for (std::size_t k = from; k < to; ++k) sum += Weighted(k);
        return sum * Scale();
    }
};

// Everything but the base component, from the spectrum rather than by subtracting the base
// power from the total: noise of a -40 dB order would drown in the error of that
// subtraction. The noise hidden under the tone's lobe is taken to be as dense as beside it.
// The DC lobe (bins 0 and 1) is left out: it holds what windowing leaves of the offset.
double RestPower(const BinPower& bins, std::size_t peak, double basePower) {
    const std::size_t first = 2, end = bins.power.size();
    // Wide enough that Hann leakage stays near -90 dB, narrow enough to keep the second
    // harmonic of a low tone outside.
    const std::size_t half = std::clamp<std::size_t>(peak / 2, 3, 32);
    const std::size_t lobeFrom = std::max(first, peak > half ? peak - half : first);
    const std::size_t lobeTo = std::min(end, peak + half + 1);
    const std::size_t outside = (end - first) - (lobeTo - lobeFrom);
    if (outside < 8) return std::max(0.0, bins.Sum(first, end) - basePower);  // too few frames to tell
    const double beside = bins.Sum(first, lobeFrom) + bins.Sum(lobeTo, end);
    return beside * double(end - first) / double(outside);
}

}  // namespace

ChannelFigures FindBase(const std::vector<double>& power, const Analysis& analysis, double minFreq,
                        double maxFreq, double totalPower) {
    ChannelFigures figures;
    figures.totalPower = totalPower;
    const BinPower bins{power, analysis};

    const double binWidth = analysis.BinWidth();
    const std::size_t last = analysis.frames / 2 - 1;  // the peak needs a neighbour above
    // Bins 0 and 1 belong to the (removed) DC offset under a Hann window.
    std::size_t lo = std::max<std::size_t>(2, static_cast<std::size_t>(std::floor(minFreq / binWidth)));
    std::size_t hi = std::min<std::size_t>(last, static_cast<std::size_t>(std::ceil(maxFreq / binWidth)));
    std::size_t k = lo;
    for (std::size_t i = lo + 1; i <= hi; ++i)
        if (power[i] > power[k]) k = i;
    if (lo > hi || !(power[k] > 0.0)) {  // nothing but zeros: no base frequency
        figures.restPower = bins.Sum(2, power.size());
        return figures;
    }

    const double peak = std::sqrt(power[k]);
    const double offset =
        PeakOffset(analysis.window, std::sqrt(power[k - 1]), peak, std::sqrt(power[k + 1]));
    figures.baseFreq = (double(k) + offset) * binWidth;

    // A tone of amplitude A shows 0.5 * A * windowSum * gain(offset) in its peak bin.
    const double amplitude = 2.0 * peak / (analysis.windowSum * RelativeGain(analysis.window, offset));
    figures.basePower = 0.5 * amplitude * amplitude;
    figures.restPower = RestPower(bins, k, figures.basePower);
    return figures;
}

}  // namespace lumet
