#pragma once
// Least-squares fit of one sine plus offset to mono samples.
#include <cstddef>

namespace lumet {

struct SineFit {
    double frequency = 0;  // Hz
    double amplitude = 0;
    double phase = 0;  // radians at sample 0, -pi .. pi
    double offset = 0;
    double residualRms = 0;
};

// Needs n >= 4 and 0 < approxFreq < rate / 2; throws nothing but std::bad_alloc.
SineFit FitSine(const float* samples, std::size_t n, double rate, double approxFreq);

}  // namespace lumet
