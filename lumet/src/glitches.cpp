#include "lumet/src/glitches.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "lumet/src/normalequations.h"

namespace lumet {
namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// y[i] ~ a cos(w i) + b sin(w i) + c over absolute sample numbers, so that the phases of
// two stretches compare directly.
struct Local {
    double a = 0, b = 0, c = 0;
    double rms = 0;  // of what the stretch leaves

    double At(double w, std::size_t i) const {
        const double t = w * double(i);
        return a * std::cos(t) + b * std::sin(t) + c;
    }
    double Amplitude() const { return std::hypot(a, b); }
    double Phase() const { return std::atan2(a, b); }
};

Local FitStretch(const float* y, std::size_t first, std::size_t count, double w) {
    std::vector<std::vector<double>> m(3, std::vector<double>(3, 0.0));
    std::vector<double> v(3, 0.0);
    for (std::size_t i = first; i < first + count; ++i) {
        const double t = w * double(i);
        const double x[3] = {std::cos(t), std::sin(t), 1.0};
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) m[r][c] += x[r] * x[c];
            v[r] += x[r] * y[i];
        }
    }
    const std::vector<double> p = SolveNormalEquations(std::move(m), std::move(v));
    Local fit;
    fit.a = p[0];
    fit.b = p[1];
    fit.c = p[2];
    double sum = 0;
    for (std::size_t i = first; i < first + count; ++i) {
        const double e = y[i] - fit.At(w, i);
        sum += e * e;
    }
    fit.rms = std::sqrt(sum / double(count));
    return fit;
}

}  // namespace

GlitchScan FindGlitches(const float* y, std::size_t n, double rate, double approxFreq) {
    GlitchScan scan;
    // Stretches of 10 ms (at least 32 samples): long enough to fit, short enough that the
    // tone's slow drift (two clocks) stays far below the threshold within one.
    const std::size_t block = std::max<std::size_t>(32, std::size_t(std::lround(rate / 100)));
    if (n < 2 * block) return scan;
    // Where the tone is: from the first 10 ms at least half as loud as the loudest.
    std::vector<double> loudness;
    for (std::size_t at = 0; at + block <= n; at += block) {
        double sum = 0;
        for (std::size_t k = at; k < at + block; ++k) sum += double(y[k]) * y[k];
        loudness.push_back(sum);
    }
    const double loudest = *std::max_element(loudness.begin(), loudness.end());
    if (loudest <= 0) return scan;
    const std::size_t arrival =
        block * std::size_t(std::find_if(loudness.begin(), loudness.end(), [&](double e) { return e >= 0.25 * loudest; }) -
                            loudness.begin());
    // The frequency from the next 100 ms at most, which a later glitch cannot bias.
    const std::size_t head = std::min(n - arrival, std::max<std::size_t>(10 * block, std::size_t(rate / 10)));
    scan.tone = FitSine(y + arrival, head, rate, approxFreq);
    const double amplitude = scan.tone.amplitude;
    const double w = kTwoPi * scan.tone.frequency / rate;
    scan.tone.phase = std::remainder(scan.tone.phase - std::fmod(w * double(arrival), kTwoPi), kTwoPi);
    if (amplitude <= 0) return scan;

    // The noise: the median of the stretches' own residuals, which a few glitches leave alone.
    std::vector<double> noise;
    for (std::size_t at = arrival; at + block <= n; at += block) noise.push_back(FitStretch(y, at, block, w).rms);
    std::nth_element(noise.begin(), noise.begin() + std::ptrdiff_t(noise.size() / 2), noise.end());
    const double sigma = noise[noise.size() / 2];
    scan.threshold = std::max(12 * sigma, 1e-3 * amplitude);

    const auto clean = [&](const Local& fit) {
        return fit.rms < scan.threshold / 4 && std::abs(fit.Amplitude() - amplitude) < 0.2 * amplitude;
    };
    // The first clean stretch: what comes before it (the sound arriving) is not judged.
    std::size_t start = n;
    Local model;
    for (std::size_t at = arrival > block ? arrival - block : 0; at + block <= n; at += block / 4 + 1) {
        model = FitStretch(y, at, block, w);
        if (clean(model)) {
            start = at;
            break;
        }
    }
    if (start == n) {
        scan.tone.amplitude = 0;
        return scan;
    }
    scan.judgedFrom = std::int64_t(start);
    std::size_t cleanSince = start;
    std::size_t i = start + block, fittedUpTo = i;
    while (i < n) {
        if (std::abs(y[i] - model.At(w, i)) <= scan.threshold) {
            ++i;
            if (i - fittedUpTo >= block) {  // follow the tone's drift
                model = FitStretch(y, i - block, block, w);
                fittedUpTo = i;
            }
            continue;
        }
        // A glitch starts at i: the first clean stretch after it says which.
        std::size_t after = i + 1;
        Local next;
        bool found = false;
        for (; after + block <= n; ++after) {
            next = FitStretch(y, after, block, w);
            if (clean(next)) {
                found = true;
                break;
            }
        }
        Glitch glitch;
        glitch.frame = std::int64_t(i);
        if (!found) {
            // Never clean again: a dropout to the end.
            glitch.kind = GlitchKind::Dropout;
            glitch.frames = std::int64_t(n - i);
            for (std::size_t k = i; k < n; ++k) glitch.size = std::max(glitch.size, std::abs(y[k] - model.At(w, k)));
            glitch.size /= amplitude;
            scan.longestClean = std::max(scan.longestClean, std::int64_t(i - cleanSince));
            scan.glitches.push_back(glitch);
            return scan;
        }
        // The phase moved by `shift` samples: y continues as the old tone `shift` samples on.
        const double turn = std::remainder(next.Phase() - model.Phase(), kTwoPi);
        const double shift = turn / w;
        const std::int64_t frames = std::llround(shift);
        if (frames == 0) {
            std::size_t last = i;
            for (std::size_t k = i; k < after; ++k) {
                const double e = std::abs(y[k] - model.At(w, k));
                if (e > scan.threshold) last = k;
                glitch.size = std::max(glitch.size, e);
            }
            glitch.frames = std::int64_t(last - i + 1);
            glitch.kind = glitch.frames <= 3 ? GlitchKind::Pop : GlitchKind::Dropout;
        } else {
            // Where the old tone gives way to the new: the split with the least squared error,
            // from half a period before the first sample off (a change near a crest shows late).
            const std::size_t back = std::size_t(std::ceil(std::numbers::pi / w)) + 2;
            const std::size_t from = std::max(cleanSince, i > back ? i - back : 0), to = after + block;
            std::vector<double> oldError(to - from), newError(to - from);
            double total = 0;
            for (std::size_t k = from; k < to; ++k) {
                oldError[k - from] = std::pow(y[k] - model.At(w, k), 2);
                newError[k - from] = std::pow(y[k] - next.At(w, k), 2);
                total += newError[k - from];
            }
            std::size_t split = from;
            double before = 0, bestError = total;
            for (std::size_t k = from; k < after; ++k) {
                before += oldError[k - from];
                total -= newError[k - from];
                if (before + total < bestError) {
                    bestError = before + total;
                    split = k + 1;
                }
            }
            glitch.kind = GlitchKind::Frames;
            glitch.frame = std::int64_t(split);
            glitch.frames = frames;
            for (std::size_t k = from; k < after; ++k) glitch.size = std::max(glitch.size, std::sqrt(oldError[k - from]));
        }
        glitch.size /= amplitude;
        scan.longestClean = std::max(scan.longestClean, glitch.frame - std::int64_t(cleanSince));
        scan.glitches.push_back(glitch);
        model = next;
        cleanSince = after;
        i = after + block;
        fittedUpTo = i;
    }
    scan.longestClean = std::max(scan.longestClean, std::int64_t(n - cleanSince));
    return scan;
}

}  // namespace lumet
