#pragma once
// Loopback quality: what a driver engineer hears through the loopback cable beyond a
// tone's frequency and level. Glitches in a steady tone (case 400), the round-trip
// latency of a coded pulse (401), and distortion and noise of a tone at two levels
// (402). Each case plays at 48 kHz stereo 16-bit and records the same format over the
// cable the cable wizard found; a failed judgement keeps what it judged beside the
// log file.
#include "harness/contract.h"

// The settings keys of the limits (the module's section of the settings file) and
// their defaults.
inline constexpr const char* kLatencyLimitKey = "LoopbackLatencyLimitMs";
inline constexpr double kDefaultLatencyLimitMs = 100.0;
inline constexpr const char* kThdNoiseLimitKey = "LoopbackThdNoiseLimitDb";
inline constexpr double kDefaultThdNoiseLimitDb = -50.0;
inline constexpr const char* kSnrLimitKey = "LoopbackSnrLimitDb";
inline constexpr double kDefaultSnrLimitDb = 50.0;

// Catalogue entry points.
DWORD Test_LoopbackGlitches();
DWORD Test_LoopbackLatency();
DWORD Test_LoopbackDistortion();
