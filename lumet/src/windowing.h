#pragma once
// Analysis windows and the peak refinement that belongs to each.
#include "lumet/src/request.h"

#include <cstdint>
#include <vector>

namespace lumet {

// Fills w with the window of length n (periodic Hann, or all ones).
void MakeWindow(Window kind, uint32_t n, std::vector<double>* w);

// Sum of the window's coefficients: its gain for a tone that falls on a bin.
double WindowSum(Window kind, uint32_t n);

// Where a tone lies relative to peak bin k, in bins (-0.5 .. 0.5), from the magnitudes of
// bins k-1, k and k+1. Exact for one tone under the given window.
double PeakOffset(Window kind, double below, double peak, double above);

// The window's response to a tone d bins away, relative to its response at d = 0.
double RelativeGain(Window kind, double d);

}  // namespace lumet
