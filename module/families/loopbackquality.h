#pragma once
// Loopback quality: what a driver engineer hears through the loopback cable beyond a
// tone's frequency and level. Glitches in a steady tone (case 400), the round-trip
// latency of a coded pulse (401), distortion and noise of a tone at two levels (402),
// a tone of its own on each channel (403: a dead, swapped or leaking channel), the
// level at several buffer volumes against their own dB values (404) and the frequency
// response of a multitone from 20 Hz to 20 kHz (405). Each case plays at 48 kHz stereo
// 16-bit and records the same format over the cable the cable wizard found; a failed
// judgement keeps what it judged beside the log file.
#include "harness/contract.h"

// The settings keys of the limits (the module's section of the settings file) and
// their defaults.
inline constexpr const char* kLatencyLimitKey = "LoopbackLatencyLimitMs";
inline constexpr double kDefaultLatencyLimitMs = 100.0;
inline constexpr const char* kThdNoiseLimitKey = "LoopbackThdNoiseLimitDb";
inline constexpr double kDefaultThdNoiseLimitDb = -50.0;
inline constexpr const char* kSnrLimitKey = "LoopbackSnrLimitDb";
inline constexpr double kDefaultSnrLimitDb = 50.0;
// How far below a channel's own tone the other channel's may be heard in it.
inline constexpr const char* kCrosstalkLimitKey = "LoopbackCrosstalkLimitDb";
inline constexpr double kDefaultCrosstalkLimitDb = 40.0;
// How far a level step may come back off the dB the buffer volume was set to.
inline constexpr const char* kGainToleranceKey = "LoopbackGainToleranceDb";
inline constexpr double kDefaultGainToleranceDb = 0.5;
// How far a tone of the response multitone may come back off the one nearest 1 kHz.
inline constexpr const char* kResponseToleranceKey = "LoopbackResponseToleranceDb";
inline constexpr double kDefaultResponseToleranceDb = 1.0;

// Catalogue entry points.
DWORD Test_LoopbackGlitches();
DWORD Test_LoopbackLatency();
DWORD Test_LoopbackDistortion();
DWORD Test_LoopbackChannels();
DWORD Test_LoopbackGain();
DWORD Test_LoopbackResponse();
