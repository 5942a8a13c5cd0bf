/*
 * Reads a RIFF/WAVE file whole into memory and pulls out its format and sample bytes. ReadWav
 * loads the bytes and hands them to ParseWav, which walks the chunk list until it has both a "fmt
 * " and a "data" chunk, decoding little-endian fields with U16 and U32. Failures return false with
 * a message in error.
 */
#include "lumet/analyze/wav_file.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace lumet {
namespace {

uint16_t U16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// p[3] is widened before the 24-bit shift so a top byte of 0x80 or more does not shift into the
// sign bit of int.
uint32_t U32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }

constexpr uint16_t kExtensible = 0xFFFE;

}  // namespace

bool ParseWav(const std::vector<unsigned char>& bytes, WavData* out, std::string* error) {
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        *error = "not a RIFF/WAVE file";
        return false;
    }
    bool haveFormat = false, haveData = false;
    std::size_t pos = 12;
    // The walk stops once both chunks are found, so chunks after them are never examined; other
    // chunk types are skipped by their size.
    while (pos + 8 <= bytes.size() && !(haveFormat && haveData)) {
        const unsigned char* chunk = bytes.data() + pos;
        const uint32_t size = U32(chunk + 4);
        const std::size_t body = pos + 8;
        const std::size_t available = bytes.size() - body;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // The first 16 bytes hold the fields read below; a body claiming more than is left of
            // the file is refused.
            if (size < 16 || size > available) {
                *error = "format chunk is cut short";
                return false;
            }
            const unsigned char* f = bytes.data() + body;
            out->format.wFormatTag = U16(f);
            out->format.nChannels = U16(f + 2);
            out->format.nSamplesPerSec = U32(f + 4);
            out->format.nAvgBytesPerSec = U32(f + 8);
            out->format.nBlockAlign = U16(f + 12);
            out->format.wBitsPerSample = U16(f + 14);
            out->format.cbSize = 0;
            // Extensible formats carry the real tag in the first two bytes of their sub-format.
            if (out->format.wFormatTag == kExtensible && size >= 40) out->format.wFormatTag = U16(f + 24);
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // Recorders that stop abruptly leave the size too large: take what is there.
            const std::size_t length = size < available ? size : available;
            out->samples.assign(bytes.begin() + body, bytes.begin() + body + length);
            haveData = true;
        }
        // An odd size is followed by one pad byte. A size past the end pushes pos beyond the
        // buffer, which ends the loop.
        pos = body + size + (size & 1u);  // chunks are word-aligned
    }
    if (!haveFormat || !haveData) {
        *error = haveFormat ? "no data chunk" : "no format chunk";
        return false;
    }
    // Trims a partial last frame: 1003 bytes with nBlockAlign 4 keeps 1000. A block align of 0
    // leaves the bytes as they are.
    if (out->format.nBlockAlign != 0) out->samples.resize(out->samples.size() / out->format.nBlockAlign * out->format.nBlockAlign);
    return true;
}

bool ReadWav(const std::string& path, WavData* out, std::string* error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        *error = "cannot open " + path;
        return false;
    }
    // The extra parentheses make this a variable rather than a function declaration.
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // bad() reports a read error; reaching end of file alone does not set it.
    if (file.bad()) {
        *error = "cannot read " + path;
        return false;
    }
    return ParseWav(bytes, out, error);
}

}  // namespace lumet
