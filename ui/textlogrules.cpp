/*
 * Window-free rules for the text-log destination: the twelve message entries' names and default
 * colours, the choice of colour-table entry for a message kind and value, the lines a
 * configuration message is written as, reading and writing the buffer limit and colours in the
 * profile, and parsing a dialog's limit field. Array index i of the name and colour tables
 * describes pane entry i + 1, and the profile's Color keys use the same index i.
 */
#include "ui/textlogrules.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>

#include "plugins/destination.h"
#include "sys/profile.h"

namespace ui {

const std::array<const char*, kMessageColours>& MessageColourNames() {
    static const std::array<const char*, kMessageColours> names = {
        "Start Test Run",        "Configuration Message",    "Start Test Case",
        "Skip Test Case",        "End Test Case (Pass)",     "End Test Case (Pending)",
        "End Test Case (Fail)",  "End Test Case (All Else)", "Summary Information",
        "End Test Run (Pass)",   "End Test Run (Pending)",   "End Test Run (Fail)",
    };
    return names;
}

const std::array<ColorRef, kMessageColours>& DefaultMessageColours() {
    static const std::array<ColorRef, kMessageColours> colours = {
        Rgb(0, 0, 255),   Rgb(128, 0, 128), Rgb(0, 0, 128),   Rgb(128, 128, 0),
        Rgb(0, 128, 0),   Rgb(128, 128, 0), Rgb(255, 0, 0),   Rgb(255, 0, 0),
        Rgb(0, 0, 255),   Rgb(0, 128, 0),   Rgb(128, 128, 0), Rgb(255, 0, 0),
    };
    return colours;
}

// Kind picks the entry; for end-of-case messages the value refines it: 0 gives entry 5, 4 gives 6,
// 1 gives 7 and any other value, such as 2, gives 8, matching the Pass, Pending, Fail and All Else
// names.
int GetColorIndex(std::uint32_t kind, std::uintptr_t value) {
    switch (kind) {
    case SORREL_LOG_START_RUN: return 1;
    case SORREL_LOG_CONFIG: return 2;
    case SORREL_LOG_START_CASE: return 3;
    case SORREL_LOG_NOT_RUN: return 4;
    case SORREL_LOG_END_CASE:
        switch (value) {
        case 0: return 5;
        case 4: return 6;
        case 1: return 7;
        default: return 8;
        }
    case SORREL_LOG_SUMMARY: return 9;
    // The same split for end-of-run messages, except that every value other than 0 or 4 lands in
    // entry 12.
    case SORREL_LOG_END_RUN: return value == 0 ? 10 : value == 4 ? 11 : 12;
    // Unknown kinds are written in entry 0, the plain-text colour.
    default: return 0;
    }
}

std::vector<std::string> ConfigurationLines(const char* title, const char* pairs) {
    std::vector<std::string> lines;
    lines.emplace_back(title != nullptr ? title : "Configuration:");
    const auto list = sorrel::ParsePairList(pairs, sorrel::PairListEnd::BeforeEmptyValue);
    const std::size_t longest = sorrel::LongestName(list);
    for (const sorrel::NameValue& pair : list) {
        std::string line;
        try {
            // Right-aligns the name: with a longest name of 6 characters the name "os" gets 8
            // spaces, so every " = " starts at column 10.
            line.assign(longest + 4 - pair.name.size(), ' ');
        } catch (const std::bad_alloc&) {
            line = "    ";  // no room for the column: a plain indent
        }
        line += pair.name;
        line += " = ";
        line += pair.value;
        lines.push_back(std::move(line));
    }
    lines.emplace_back(" ");
    return lines;
}

namespace {

// Builds a key in a 600-byte buffer, and snprintf cuts longer keys short. With a number, the
// format receives the number first and the name second.
std::string Key(const char* format, const std::string& name, int number = -1) {
    char key[600];
    if (number < 0)
        std::snprintf(key, sizeof key, format, name.c_str());
    else
        std::snprintf(key, sizeof key, format, number, name.c_str());
    return key;
}

}  // namespace

void ReadTextLogSettings(const std::string& file, const std::string& section, const std::string& name,
                         TextLogSettings& settings) {
    const std::string limitKey = Key("BufferSize.%s", name);
    std::uint32_t kilobytes = sys::GetPrivateProfileIntA(section.c_str(), limitKey.c_str(), 1024, file.c_str());
    // The profile holds kilobytes; the default of 1024 gives exactly kDefaultTextLimit bytes.
    settings.limit = static_cast<std::size_t>(kilobytes) * 1024;
    // A missing key leaves the built-in colour, so a profile from which WriteTextLogSettings
    // deleted the default keys reads back the same table.
    for (int number = kMessageColours - 1; number >= 0; --number) {
        const std::string key = Key("Color%d.%s", name, number);
        const auto index = static_cast<std::size_t>(number);
        settings.colours[index] =
            sys::GetPrivateProfileIntA(section.c_str(), key.c_str(), DefaultMessageColours()[index], file.c_str());
    }
}

void WriteTextLogSettings(const std::string& file, const std::string& section, const std::string& name,
                          const TextLogSettings& settings) {
    const std::string limitKey = Key("BufferSize.%s", name);
    // The limit is written in whole kilobytes: 1500000 bytes is stored as 1464 and reads back as
    // 1499136. Only the exact default deletes the key.
    if (settings.limit == kDefaultTextLimit)
        sys::ProfileDelete(file, section, limitKey);
    else
        sys::ProfileWrite(file, section, limitKey, std::to_string(settings.limit / 1024));
    for (int number = 0; number < kMessageColours; ++number) {
        const std::string key = Key("Color%d.%s", name, number);
        const auto index = static_cast<std::size_t>(number);
        if (settings.colours[index] == DefaultMessageColours()[index])
            sys::ProfileDelete(file, section, key);
        else
            sys::ProfileWrite(file, section, key, std::to_string(settings.colours[index]));
    }
}

// Only the first maxChars characters count, and whitespace is allowed around a single run of
// digits: "  42 " gives 42, while "", "4x" and "4 2" give false. value changes only on success.
bool ParseDialogNumber(const std::string& text, std::size_t maxChars, std::uint32_t& value) {
    std::string field = text.substr(0, maxChars);
    std::size_t i = 0;
    while (i < field.size() && std::isspace(static_cast<unsigned char>(field[i]))) ++i;
    std::size_t start = i;
    std::uint64_t n = 0;
    while (i < field.size() && std::isdigit(static_cast<unsigned char>(field[i]))) {
        n = n * 10 + static_cast<std::uint64_t>(field[i] - '0');
        // Checking after every digit stops long before the 64-bit sum could overflow: "4294967295"
        // passes and "4294967296" fails.
        if (n > 0xFFFFFFFFull) return false;
        ++i;
    }
    if (i == start) return false;
    while (i < field.size() && std::isspace(static_cast<unsigned char>(field[i]))) ++i;
    if (i != field.size()) return false;
    value = static_cast<std::uint32_t>(n);
    return true;
}

}  // namespace ui
