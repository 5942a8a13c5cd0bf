#pragma once
// Reading PCM WAV files for the command-line analyser.
#include "lumet/lumet.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lumet {

struct WavData {
    LUMET_WAVEFORMAT format{};
    std::vector<unsigned char> samples;  // the data chunk, whole frames only

    uint32_t Frames() const { return format.nBlockAlign ? uint32_t(samples.size() / format.nBlockAlign) : 0; }
};

// Reads a RIFF/WAVE file with a PCM format chunk (plain or extensible). False with *error
// set when the file cannot be read or is not such a file.
bool ReadWav(const std::string& path, WavData* out, std::string* error);

// Same, from the file's bytes.
bool ParseWav(const std::vector<unsigned char>& bytes, WavData* out, std::string* error);

}  // namespace lumet
