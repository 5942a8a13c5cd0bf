#include "lumet/src/distortion.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace lumet {
namespace {

constexpr unsigned kMaxHarmonic = 10;

// Least squares by the normal equations, Gaussian elimination with partial pivoting;
// harmonics over whole records are nearly orthogonal, so the system is well conditioned.
// An unknown whose pivot vanishes is left 0.
std::vector<double> SolveNormal(std::vector<std::vector<double>> m, std::vector<double> v) {
    const std::size_t k = v.size();
    std::vector<double> x(k, 0.0);
    std::vector<std::size_t> pivotRow(k, k);
    std::vector<bool> used(k, false);
    double scale = 0;
    for (std::size_t i = 0; i < k; ++i) scale = std::max(scale, std::abs(m[i][i]));
    for (std::size_t col = 0; col < k; ++col) {
        std::size_t best = k;
        for (std::size_t r = 0; r < k; ++r)
            if (!used[r] && (best == k || std::abs(m[r][col]) > std::abs(m[best][col]))) best = r;
        if (best == k || std::abs(m[best][col]) <= 1e-13 * scale) continue;
        used[best] = true;
        pivotRow[col] = best;
        for (std::size_t r = 0; r < k; ++r) {
            if (r == best || m[r][col] == 0) continue;
            const double f = m[r][col] / m[best][col];
            for (std::size_t c = col; c < k; ++c) m[r][c] -= f * m[best][c];
            v[r] -= f * v[best];
        }
    }
    for (std::size_t col = 0; col < k; ++col)
        if (pivotRow[col] != k) x[col] = v[pivotRow[col]] / m[pivotRow[col]][col];
    return x;
}

double Decibels(double ratio) { return ratio > 0 ? 20 * std::log10(ratio) : -400.0; }

}  // namespace

Distortion MeasureDistortion(const float* samples, std::size_t n, double rate, double approxFreq) {
    Distortion d;
    d.fundamental = FitSine(samples, n, rate, approxFreq);
    const double toneRms = d.fundamental.amplitude / std::numbers::sqrt2;
    if (toneRms <= 0) return d;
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
            const double t = w * double(h) * (double(i) - 0.5 * double(n - 1));
            x[2 * h - 1] = std::cos(t);
            x[2 * h] = std::sin(t);
        }
        for (std::size_t r = 0; r < k; ++r) {
            for (std::size_t c = r; c < k; ++c) m[r][c] += x[r] * x[c];
            v[r] += x[r] * samples[i];
        }
    }
    for (std::size_t r = 0; r < k; ++r)
        for (std::size_t c = 0; c < r; ++c) m[r][c] = m[c][r];
    const std::vector<double> p = SolveNormal(std::move(m), std::move(v));

    double harmonicPower = 0;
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
    d.thdDb = harmonicPower > 0 ? 10 * std::log10(harmonicPower / (toneRms * toneRms)) : -400.0;
    d.snrDb = noiseRms > 0 ? Decibels(toneRms / noiseRms) : 400.0;
    return d;
}

}  // namespace lumet
