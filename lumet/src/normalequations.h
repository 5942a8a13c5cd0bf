#pragma once
// Least squares by the normal equations, shared by the sine fit and the distortion
// measurement.
#include <vector>

namespace lumet {

// Solves m x = v (m symmetric, k x k) by Gaussian elimination with partial pivoting.
// An unknown whose pivot vanishes against the largest diagonal element is left 0 (a
// tone at Nyquist has no sine part, silence no frequency to refine).
std::vector<double> SolveNormalEquations(std::vector<std::vector<double>> m, std::vector<double> v);

}  // namespace lumet
