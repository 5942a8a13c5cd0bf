/*
 * Converts hundredths of a decibel into linear gain. For example, -2000 gives 0.1 and -600 gives
 * about 0.5.
 */
#include "kavra/core/gains.h"

#include <cmath>

namespace kavra {

float VolumeToGain(LONG hundredthsOfDb) {
    if (hundredthsOfDb <= KAVRABVOLUME_MIN) return 0.0f;
    if (hundredthsOfDb >= 0) return 1.0f;
    return static_cast<float>(std::pow(10.0, hundredthsOfDb / 2000.0));
}

StereoGain PanToGains(LONG pan) {
    StereoGain gain;
    if (pan > 0) gain.left = VolumeToGain(-pan);
    if (pan < 0) gain.right = VolumeToGain(pan);
    return gain;
}

}  // namespace kavra
