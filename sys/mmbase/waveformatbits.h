#pragma once
// The standard wave formats as bits of a mask: rate (1 = 11.025, 2 = 22.05,
// 4 = 44.1 kHz), mono or stereo, 8 or 16 bits. Wave-device caps and capture caps
// both report them.
#include <cstdint>

constexpr std::uint32_t WAVE_FORMAT_1M08 = 0x1;
constexpr std::uint32_t WAVE_FORMAT_1S08 = 0x2;
constexpr std::uint32_t WAVE_FORMAT_1M16 = 0x4;
constexpr std::uint32_t WAVE_FORMAT_1S16 = 0x8;
constexpr std::uint32_t WAVE_FORMAT_2M08 = 0x10;
constexpr std::uint32_t WAVE_FORMAT_2S08 = 0x20;
constexpr std::uint32_t WAVE_FORMAT_2M16 = 0x40;
constexpr std::uint32_t WAVE_FORMAT_2S16 = 0x80;
constexpr std::uint32_t WAVE_FORMAT_4M08 = 0x100;
constexpr std::uint32_t WAVE_FORMAT_4S08 = 0x200;
constexpr std::uint32_t WAVE_FORMAT_4M16 = 0x400;
constexpr std::uint32_t WAVE_FORMAT_4S16 = 0x800;
