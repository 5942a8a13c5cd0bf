#pragma once
// Normalised cross-correlation: where a reference lies in a recording.
#include <cstddef>
#include <cstdint>

namespace lumet {

struct LagEstimate {
    int64_t lag = 0;      // frames, at the peak
    double fineLag = 0;   // frames, parabola through the peak and its neighbours
    double confidence = 0;  // |normalised correlation| at the peak, 0 .. 1
    int polarity = 1;
};

// Lags 0 .. recordingLength - referenceLength; needs referenceLength <= recordingLength
// and recordingLength <= 2^30. Throws std::bad_alloc.
LagEstimate FindLag(const float* reference, std::size_t referenceLength, const float* recording,
                    std::size_t recordingLength);

}  // namespace lumet
