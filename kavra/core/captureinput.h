#pragma once
// What a backend gives the capture objects: the input of one card as stereo float
// frames on the device clock (kMixRate per second), with its analog path applied,
// and what the capture side is configured with for the session.
#include <cstdint>

#include "kavra/core/config.h"

namespace kavra {

class CaptureInput {
public:
    virtual ~CaptureInput() = default;

    // Any thread. The configuration read when the capture device object was made.
    virtual const CardConfig& Config() const = 0;
    // Any thread. The driver flags of the capture device's caps (certified,
    // emulated driver); a device with no certification known returns 0.
    virtual DWORD DriverFlags() const { return KAVRACCAPS_CERTIFIED; }
    // Any thread. The device frame the input has reached now; never goes backwards.
    virtual std::uint64_t Present() = 0;
    // Any thread; may take the card lock, so callers hold no card lock. Frames
    // [first, first + count) as the converter sees them, values within [-1, 1].
    virtual void Read(std::uint64_t first, std::uint32_t count, float* stereo) = 0;
};

}  // namespace kavra
