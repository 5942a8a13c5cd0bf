#include "module/support/random.h"

#include <cstdint>

DWORD g_dwSeed = 0;

DWORD GetRandomDWORD(DWORD seed, DWORD range, DWORD* next) {
    DWORD following = seed * 214013u + 2531011u;
    if (next != nullptr) *next = following;
    if (range == 0) return 0;
    auto value = static_cast<std::int32_t>(following % range);
    // Read as a signed number and made non-negative (the lowest value stays as it is).
    return static_cast<DWORD>(value < 0 && value != INT32_MIN ? -value : value);
}

float GetRandomFloat(DWORD seed, float scale, DWORD* next) {
    DWORD magnitude = GetRandomDWORD(seed, 100000, next);
    DWORD sign = GetRandomDWORD(seed, 2, nullptr);
    float value = static_cast<float>(magnitude) * scale * 0.00001f;
    return sign != 0 ? -value : value;
}
