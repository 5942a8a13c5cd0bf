#pragma once
// What a card is configured with when a session opens: its hardware resources and
// how the device behaves where a driver can go wrong (its policy; the healthy
// device unless the backend installs another).
#include <cstdint>
#include <memory>

#include "kavra/kavradefs.h"

namespace kavra {

class CardPolicy;
std::shared_ptr<const CardPolicy> HealthyPolicy();

// Where the loopback cable from the line output ends.
enum class Cable : std::uint8_t { Line, Microphone, None };

struct CardConfig {
    std::uint32_t voices = 32;
    std::uint32_t voices3D = 16;
    std::uint32_t memoryBytes = 8u << 20;
    Cable cable = Cable::Line;
    std::shared_ptr<const CardPolicy> policy = HealthyPolicy();  // never null
};

}  // namespace kavra
