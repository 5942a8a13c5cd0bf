/*
 * Measures a tone's distortion and noise. FitSine gives the fundamental first. One linear
 * least-squares fit then uses an offset column plus a cosine and a sine column for the tone and
 * for each harmonic below half the rate; this gives the harmonic powers. The normal equations are
 * summed sample by sample and solved by SolveNormalEquations, and the residual is then recomputed
 * against the full fitted model.
 */
#include "lumet/src/distortion.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "lumet/src/normalequations.h"

namespace lumet {
namespace {

constexpr unsigned kMaxHarmonic = 10;

// A ratio of zero or less gives -400 dB instead of log10's minus infinity.
double Decibels(double ratio) { return ratio > 0 ? 20 * std::log10(ratio) : -400.0; }

}  // namespace

Distortion MeasureDistortion(const float* samples, std::size_t n, double rate, double approxFreq) {
    Distortion d;
    d.fundamental = FitSine(samples, n, rate, approxFreq);
    const double toneRms = d.fundamental.amplitude / std::numbers::sqrt2;
    // A zero amplitude (silence) returns at this point, with no harmonics and every dB field at
    // its initial 0.
    if (toneRms <= 0) return d;
    // With f = 5000 Hz at 48000 Hz, the loop below stops at the 5th harmonic (25000 Hz), which
    // leaves 3 fitted harmonics; at 1000 Hz it reaches the cap of 9 (the 2nd to the 10th).
    const double f = d.fundamental.frequency;
    while (d.harmonics + 2 <= kMaxHarmonic && (d.harmonics + 2) * f < 0.5 * rate) ++d.harmonics;

    // Columns: offset, then cos and sin of the tone and of each harmonic.
    const std::size_t k = 3 + 2 * std::size_t{d.harmonics};
    std::vector<std::vector<double>> m(k, std::vector<double>(k, 0.0));
    std::vector<double> v(k, 0.0), x(k);
    const double w = 2 * std::numbers::pi * f / rate;
    for (std::size_t i = 0; i < n; ++i) {
        x[0] = 1.0;
        for (unsigned h = 1; h <= d.harmonics + 1; ++h) {
            // Time is counted from the record's middle, so each cos column is even and each sin
            // column odd about it. Their cross sums, and those of the offset with each sin,
            // therefore vanish exactly.
            const double t = w * double(h) * (double(i) - 0.5 * double(n - 1));
            x[2 * h - 1] = std::cos(t);
            x[2 * h] = std::sin(t);
        }
        for (std::size_t r = 0; r < k; ++r) {
            // Only the upper triangle is summed; the loop after this one mirrors it.
            for (std::size_t c = r; c < k; ++c) m[r][c] += x[r] * x[c];
            v[r] += x[r] * samples[i];
        }
    }
    for (std::size_t r = 0; r < k; ++r)
        for (std::size_t c = 0; c < r; ++c) m[r][c] = m[c][r];
    // Harmonics over whole records are nearly orthogonal: the system is well conditioned.
    const std::vector<double> p = SolveNormalEquations(std::move(m), std::move(v));

    double harmonicPower = 0;
    // p[2h-1] and p[2h] are harmonic h's cosine and sine amplitudes, and a sinusoid's mean power
    // is half its squared amplitude.
    for (unsigned h = 2; h <= d.harmonics + 1; ++h) harmonicPower += 0.5 * (p[2 * h - 1] * p[2 * h - 1] + p[2 * h] * p[2 * h]);
    // Summed directly: the difference of sums would lose a clean tone's tiny residual.
    double noise = 0;
    for (std::size_t i = 0; i < n; ++i) {
        double model = p[0];
        for (unsigned h = 1; h <= d.harmonics + 1; ++h) {
            const double t = w * double(h) * (double(i) - 0.5 * double(n - 1));
            model += p[2 * h - 1] * std::cos(t) + p[2 * h] * std::sin(t);
        }
        const double e = samples[i] - model;
        noise += e * e;
    }
    const double noiseRms = std::sqrt(noise / double(n));
    d.thdPlusNoiseDb = Decibels(d.fundamental.residualRms / toneRms);
    // Worked: an amplitude of 1 gives toneRms² = 0.5, so a harmonic power of 1e-4 gives
    // 10·log10(2e-4) ≈ -37.0 dB.
    d.thdDb = harmonicPower > 0 ? 10 * std::log10(harmonicPower / (toneRms * toneRms)) : -400.0;
    d.snrDb = noiseRms > 0 ? Decibels(toneRms / noiseRms) : 400.0;
    return d;
}

}  // namespace lumet
