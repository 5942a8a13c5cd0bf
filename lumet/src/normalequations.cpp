/*
 * Solves a small dense linear system by Gauss-Jordan elimination: each column takes the largest
 * entry among rows not yet used as its pivot and is cleared from every other row, so each unknown
 * is read off directly. A column whose best pivot is negligible is skipped and its unknown stays
 * 0.
 */
#include "lumet/src/normalequations.h"

#include <algorithm>
#include <cmath>

namespace lumet {

std::vector<double> SolveNormalEquations(std::vector<std::vector<double>> m, std::vector<double> v) {
    const std::size_t k = v.size();
    double scale = 0;
    for (std::size_t i = 0; i < k; ++i) scale = std::max(scale, std::abs(m[i][i]));
    std::vector<bool> used(k, false);
    std::vector<std::size_t> pivotRow(k, k);
    for (std::size_t col = 0; col < k; ++col) {
        std::size_t best = k;
        for (std::size_t r = 0; r < k; ++r)
            if (!used[r] && (best == k || std::abs(m[r][col]) > std::abs(m[best][col]))) best = r;
        // Example: m = [[4,2],[2,1]] leaves row 1 all zero after column 0, so column 1 finds no
        // pivot and x[1] stays 0.
        if (best == k || std::abs(m[best][col]) <= 1e-13 * scale) continue;  // singular direction
        used[best] = true;
        pivotRow[col] = best;
        for (std::size_t r = 0; r < k; ++r) {
            if (r == best || m[r][col] == 0) continue;
            const double f = m[r][col] / m[best][col];
            for (std::size_t c = col; c < k; ++c) m[r][c] -= f * m[best][c];
            v[r] -= f * v[best];
        }
    }
    std::vector<double> x(k, 0.0);
    for (std::size_t col = 0; col < k; ++col)
        if (pivotRow[col] != k) x[col] = v[pivotRow[col]] / m[pivotRow[col]][col];
    return x;
}

}  // namespace lumet
