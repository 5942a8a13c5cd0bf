#pragma once
// A copy of what the spectrum display shows, independent of the context it came from.
#include <cstdint>
#include <string>
#include <vector>

namespace lumet {

struct SpectrumTrace {
    std::string name;           // "Mono", "Left", "Right"
    std::vector<float> levels;  // dB per bin, bins 0 .. frames/2
    double baseFreq = 0.0;
    double dbPower = 0.0;
};

struct SpectrumSnapshot {
    uint32_t rate = 0;
    uint32_t frames = 0;
    uint16_t bitsPerSample = 0;
    bool rectangularWindow = false;
    double binWidth = 0.0;
    std::vector<SpectrumTrace> traces;
};

}  // namespace lumet
