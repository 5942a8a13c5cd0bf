#pragma once
// Checking an analysis request and reading its samples.
#include "lumet/lumet.h"

#include <cstdint>

namespace lumet {

enum class Window { Hann, Rectangular };

struct Request {
    uint32_t rate = 0;
    uint16_t channels = 0;
    uint16_t bitsPerSample = 0;
    uint16_t blockAlign = 0;
    const unsigned char* data = nullptr;
    uint32_t frames = 0;
    Window window = Window::Hann;
    double minFreq = 0.0;  // base frequency search band in Hz, 0 .. rate/2 unless narrowed
    double maxFreq = 0.0;
};

// LUMET_OK with *out filled, or an error code (with the failure detail set).
int ParseRequest(const LUMET_ANALYZE_PARAM* param, Request* out);
int ParseRequest(const LUMET_ANALYZE_PARAM_W* param, Request* out);

// Writes request.frames samples of one channel (0 or 1) in 16-bit units.
void DecodeChannel(const Request& request, unsigned channel, double* out);

}  // namespace lumet
