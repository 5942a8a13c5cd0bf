#pragma once
// Glitches in a recorded tone: the tone is locked onto and each sample predicted from the
// tone as the last clean stretch had it; a sample off by more than the threshold starts a
// glitch, which the first clean stretch after it classifies: the same phase after a
// sample or three is a pop, after more a dropout, a phase moved by whole frames is frames
// dropped or added, placed where the two phases meet.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "lumet/src/sinefit.h"

namespace lumet {

enum class GlitchKind { Pop = 1, Dropout = 2, Frames = 3 };

struct Glitch {
    GlitchKind kind = GlitchKind::Pop;
    std::int64_t frame = 0;   // where it starts
    std::int64_t frames = 0;  // Frames: dropped (> 0) or added (< 0); else its length
    double size = 0;          // the largest departure from the tone, in the tone's amplitude
};

struct GlitchScan {
    SineFit tone;                     // the tone at the start of the record
    std::vector<Glitch> glitches;     // in order
    double threshold = 0;             // the departure that starts a glitch
    std::int64_t judgedFrom = 0;      // the first frame of the first clean stretch
    std::int64_t longestClean = 0;    // frames, judged part only
};

// Same preconditions as FitSine. A record without a tone (nothing clean to lock onto)
// gives a zero amplitude and no glitches.
GlitchScan FindGlitches(const float* samples, std::size_t n, double rate, double approxFreq);

}  // namespace lumet
