// Three-parameter fit at the given frequency, then Gauss-Newton steps on the frequency with
// the linearised four-parameter model, each step kept only when the residual falls.
#include "lumet/src/sinefit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "lumet/src/normalequations.h"

namespace lumet {
namespace {

template <std::size_t K>
using Matrix = std::array<std::array<double, K>, K>;

template <std::size_t K>
std::array<double, K> Solve(const Matrix<K>& m, const std::array<double, K>& v) {
    std::vector<std::vector<double>> rows(K);
    for (std::size_t r = 0; r < K; ++r) rows[r].assign(m[r].begin(), m[r].end());
    const std::vector<double> x = SolveNormalEquations(std::move(rows), std::vector<double>(v.begin(), v.end()));
    std::array<double, K> out{};
    std::copy(x.begin(), x.end(), out.begin());
    return out;
}

// y[n] ~ a cos(w tau) + b sin(w tau) + c with tau centred on the record, which keeps the
// frequency nearly independent of the phase terms.
struct Model {
    double w = 0;  // rad/s
    double a = 0, b = 0, c = 0;
    double sumSquares = 0;  // of the residual
};

class Fitter {
public:
    Fitter(const float* samples, std::size_t n, double rate)
        : y_(samples), n_(n), rate_(rate), mid_(0.5 * double(n - 1)), half_(0.5 * double(n - 1) / rate) {
        cos_.resize(n);
        sin_.resize(n);
    }

    Model Linear(double w) {
        Tabulate(w);
        Matrix<3> m{};
        std::array<double, 3> v{};
        for (std::size_t i = 0; i < n_; ++i) {
            const std::array<double, 3> x{cos_[i], sin_[i], 1.0};
            Accumulate(m, v, x, y_[i]);
        }
        const auto p = Solve(Mirror(m), v);
        Model model{w, p[0], p[1], p[2], 0};
        model.sumSquares = Residual(model);
        return model;
    }

    // The frequency step the linearised model asks for at `model` (tables at model.w).
    double FrequencyStep(const Model& model) const {
        Matrix<4> m{};
        std::array<double, 4> v{};
        for (std::size_t i = 0; i < n_; ++i) {
            const double u = Tau(i) / half_;  // -1 .. 1
            const std::array<double, 4> x{cos_[i], sin_[i], 1.0, u * (model.b * cos_[i] - model.a * sin_[i])};
            Accumulate(m, v, x, y_[i]);
        }
        return Solve(Mirror(m), v)[3] / half_;
    }

    double Tau(std::size_t i) const { return (double(i) - mid_) / rate_; }
    double HalfSpan() const { return half_; }

private:
    void Tabulate(double w) {
        for (std::size_t i = 0; i < n_; ++i) {
            const double t = w * Tau(i);
            cos_[i] = std::cos(t);
            sin_[i] = std::sin(t);
        }
    }

    template <std::size_t K>
    static void Accumulate(Matrix<K>& m, std::array<double, K>& v, const std::array<double, K>& x, double y) {
        for (std::size_t r = 0; r < K; ++r) {
            for (std::size_t c = r; c < K; ++c) m[r][c] += x[r] * x[c];
            v[r] += x[r] * y;
        }
    }

    template <std::size_t K>
    static Matrix<K> Mirror(Matrix<K> m) {
        for (std::size_t r = 0; r < K; ++r)
            for (std::size_t c = 0; c < r; ++c) m[r][c] = m[c][r];
        return m;
    }

    // Summed directly: the difference of sums would lose a clean tone's tiny residual.
    double Residual(const Model& model) const {
        double sum = 0;
        for (std::size_t i = 0; i < n_; ++i) {
            const double e = y_[i] - (model.a * cos_[i] + model.b * sin_[i] + model.c);
            sum += e * e;
        }
        return sum;
    }

    const float* y_;
    std::size_t n_;
    double rate_, mid_, half_;
    std::vector<double> cos_, sin_;
};

}  // namespace

SineFit FitSine(const float* samples, std::size_t n, double rate, double approxFreq) {
    constexpr double kTwoPi = 2 * std::numbers::pi;
    Fitter fitter(samples, n, rate);
    const double nyquist = std::numbers::pi * rate;
    Model best = fitter.Linear(kTwoPi * approxFreq);
    for (int iteration = 0; iteration < 50; ++iteration) {
        double step = fitter.FrequencyStep(best);
        if (!std::isfinite(step) || step == 0) break;
        bool improved = false;
        // Halve a step that overshoots; an accepted trial leaves the tables at its frequency.
        for (int halving = 0; halving < 30; ++halving, step *= 0.5) {
            const double w = best.w + step;
            if (w <= 0 || w >= nyquist) continue;
            const Model trial = fitter.Linear(w);
            if (trial.sumSquares <= best.sumSquares) {
                best = trial;
                improved = true;
                break;
            }
        }
        if (!improved) break;
        // Done once the step moves the phase at the ends of the record by under 1e-10 rad.
        if (std::abs(step) * fitter.HalfSpan() < 1e-10) break;
    }

    SineFit fit;
    fit.frequency = best.w / kTwoPi;
    fit.amplitude = std::hypot(best.a, best.b);
    fit.offset = best.c;
    fit.residualRms = std::sqrt(best.sumSquares / double(n));
    // A sin(w tau + p) with tau = t - tMid, so the phase at t = 0 is p - w tMid; the turns
    // to tMid are reduced before scaling to keep long records exact.
    const double turns = fit.frequency * fitter.HalfSpan();
    const double phase = std::atan2(best.a, best.b) - kTwoPi * (turns - std::floor(turns));
    fit.phase = std::remainder(phase, kTwoPi);
    return fit;
}

}  // namespace lumet
