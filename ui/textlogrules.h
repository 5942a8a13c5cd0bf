#pragma once
// The "Window" destination's rules that need no window: its twelve message colours
// and their names, which entry a message is written in, the configuration block's
// lines and the profile keys. No Qt here.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/textcontrol.h"

namespace ui {

constexpr int kMessageColours = 12;
constexpr int kPaneColours = kMessageColours + 1;  // entry 0 is plain text
constexpr std::size_t kDefaultTextLimit = 1048576;
constexpr int kConfigurationEntry = 2;
constexpr int kSummaryEntry = 9;

// Names and default colours of entries 1 to 12 (index 0 here = entry 1).
const std::array<const char*, kMessageColours>& MessageColourNames();
const std::array<ColorRef, kMessageColours>& DefaultMessageColours();

// The colour-table entry for a message kind and its second value.
int GetColorIndex(std::uint32_t kind, std::uintptr_t value);

// The lines a configuration message is written as: the title ("Configuration:" when
// there is none), each pair with its name right-aligned in a column four wider than
// the longest name, then a line of one space. The list ends at an empty name or value.
std::vector<std::string> ConfigurationLines(const char* title, const char* pairs);

// The destination's settings as the profile holds them (keys named after the
// destination's display name).
struct TextLogSettings {
    std::size_t limit = kDefaultTextLimit;
    std::array<ColorRef, kMessageColours> colours = DefaultMessageColours();
};
void ReadTextLogSettings(const std::string& file, const std::string& section, const std::string& name,
                         TextLogSettings& settings);
// Keys equal to their defaults are deleted, so a profile holds only what differs.
void WriteTextLogSettings(const std::string& file, const std::string& section, const std::string& name,
                          const TextLogSettings& settings);

// A limit field of a dialog as the dialog reads it: an unsigned decimal number, at
// most maxChars characters; false for no number or one that does not fit 32 bits.
bool ParseDialogNumber(const std::string& text, std::size_t maxChars, std::uint32_t& value);

}  // namespace ui
