#pragma once
// Volume and pan laws: hundredths of a decibel of attenuation, -10000 is silence.
#include "kavra/kavradefs.h"

namespace kavra {

struct StereoGain {
    float left = 1.0f;
    float right = 1.0f;
};

float VolumeToGain(LONG hundredthsOfDb);
// Pan attenuates the far side only, so the centre keeps full level on both sides.
StereoGain PanToGains(LONG pan);

}  // namespace kavra
