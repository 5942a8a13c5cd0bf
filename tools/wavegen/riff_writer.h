#pragma once
// Builds RIFF/WAVE files chunk by chunk, in the order the caller adds them.
#include <cstdint>
#include <string>
#include <vector>

class RiffWriter {
public:
    // "fmt " of 16 bytes, or 18 with a zero cbSize field.
    void AddFormat(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits, bool withExtraSize);
    void AddFact(std::uint32_t frames);
    void AddData(const std::vector<std::uint8_t>& samples);
    void AddList(const std::string& title, const std::string& comment);
    void AddSampler(std::uint32_t rate);
    std::vector<std::uint8_t> File() const;

private:
    void AddChunk(const char id[4], const std::vector<std::uint8_t>& body);
    std::vector<std::uint8_t> chunks_;
};
