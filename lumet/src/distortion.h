#pragma once
// Distortion and noise of a recorded tone: the tone fitted by least squares, then its
// harmonics at exact multiples of the fitted frequency; what each step leaves is the
// distortion plus noise, then the noise alone.
#include <cstddef>

#include "lumet/src/sinefit.h"

namespace lumet {

struct Distortion {
    SineFit fundamental;
    unsigned harmonics = 0;  // harmonics fitted: 2nd up to the 10th, those below rate / 2
    double thdPlusNoiseDb = 0;  // all but the tone and the offset, against the tone (RMS)
    double thdDb = 0;           // the harmonics' power against the tone's
    double snrDb = 0;           // the tone against what the tone, its harmonics and the offset leave
};

// Same preconditions as FitSine. A silent record has no tone: every ratio is 0 dB then.
Distortion MeasureDistortion(const float* samples, std::size_t n, double rate, double approxFreq);

}  // namespace lumet
