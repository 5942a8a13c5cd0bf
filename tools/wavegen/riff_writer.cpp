/*
 * Collects chunks in call order into one buffer and wraps them in a RIFF/WAVE header only when
 * File is called, so the caller's order of Add calls is the file's chunk order. Every multi-byte
 * field is written little-endian by the byte helpers, and each chunk body is padded to an even
 * length while its size field keeps the unpadded length. File can be called at any point and
 * returns a full copy each time.
 */
#include "riff_writer.h"

namespace {

// Writes the low 16 bits least significant byte first; higher bits of v are dropped.
void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Two little-endian halves, low half first, e.g. 0x12345678 becomes bytes 78 56 34 12.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

void PutId(std::vector<std::uint8_t>& out, const char id[4]) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(id[i]));
}

std::vector<std::uint8_t> ZString(const std::string& text) {
    std::vector<std::uint8_t> out(text.begin(), text.end());
    out.push_back(0);
    return out;
}

}  // namespace

// Size field is the body's own length; the pad byte added for odd bodies is not counted in it.
void RiffWriter::AddChunk(const char id[4], const std::vector<std::uint8_t>& body) {
    PutId(chunks_, id);
    Put32(chunks_, static_cast<std::uint32_t>(body.size()));
    chunks_.insert(chunks_.end(), body.begin(), body.end());
    if (body.size() % 2 != 0) chunks_.push_back(0);  // chunks start on even offsets
}

void RiffWriter::AddFormat(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits, bool withExtraSize) {
    std::vector<std::uint8_t> body;
    // Bytes per frame, e.g. 2 channels of 16 bits give 4, so the byte rate written below for 44100
    // Hz is 176400.
    std::uint16_t align = static_cast<std::uint16_t>(channels * bits / 8);
    Put16(body, 1);
    Put16(body, channels);
    Put32(body, rate);
    Put32(body, rate * align);
    Put16(body, align);
    Put16(body, bits);
    if (withExtraSize) Put16(body, 0);
    AddChunk("fmt ", body);
}

void RiffWriter::AddFact(std::uint32_t frames) {
    std::vector<std::uint8_t> body;
    Put32(body, frames);
    AddChunk("fact", body);
}

void RiffWriter::AddData(const std::vector<std::uint8_t>& samples) { AddChunk("data", samples); }

// Builds an INFO list whose INAM and ICMT entries are zero-terminated; e.g. "C-E-G-C arpeggio" is
// 17 bytes with its zero, so it gets one pad byte to reach 18.
void RiffWriter::AddList(const std::string& title, const std::string& comment) {
    std::vector<std::uint8_t> body;
    PutId(body, "INFO");
    for (const auto& [id, text] : {std::pair{"INAM", title}, std::pair{"ICMT", comment}}) {
        std::vector<std::uint8_t> value = ZString(text);
        PutId(body, id);
        Put32(body, static_cast<std::uint32_t>(value.size()));
        body.insert(body.end(), value.begin(), value.end());
        if (value.size() % 2 != 0) body.push_back(0);
    }
    AddChunk("LIST", body);
}

void RiffWriter::AddSampler(std::uint32_t rate) {
    // A sampler chunk with no loops: manufacturer, product, period, unity note 60, ...
    std::vector<std::uint8_t> body;
    Put32(body, 0);
    Put32(body, 0);
    // Sample period in nanoseconds by integer division, e.g. 1000000000 / 44100 = 22675.
    Put32(body, 1000000000u / rate);
    Put32(body, 60);
    for (int i = 0; i < 5; ++i) Put32(body, 0);  // pitch fraction, SMPTE, loops, extra data
    AddChunk("smpl", body);
}

std::vector<std::uint8_t> RiffWriter::File() const {
    std::vector<std::uint8_t> out;
    PutId(out, "RIFF");
    // The RIFF size counts the "WAVE" identifier plus every chunk, not the eight header bytes
    // before it.
    Put32(out, static_cast<std::uint32_t>(4 + chunks_.size()));
    PutId(out, "WAVE");
    out.insert(out.end(), chunks_.begin(), chunks_.end());
    return out;
}
