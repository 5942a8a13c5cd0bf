// The profile text model: any file reads and writes back byte for byte, and an edit
// that is accepted reads back as made, leaving the other keys as they were.
// Input: file text, then NUL-separated section, key and value for the edit.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sys/profile_document.h"
#include "tests/fuzz/fuzzcheck.h"

using sys::profile_detail::Document;

namespace {

std::vector<std::string_view> Split(std::string_view input, std::size_t parts) {
    std::vector<std::string_view> out;
    while (out.size() + 1 < parts) {
        auto nul = input.find('\0');
        if (nul == std::string_view::npos) break;
        out.push_back(input.substr(0, nul));
        input.remove_prefix(nul + 1);
    }
    out.push_back(input);
    return out;
}

// What a value reads back as: line breaks cannot be stored and become blanks.
std::string Stored(std::string_view value) {
    std::string text(value);
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    return text;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// Names match ignoring ASCII case and surrounding blanks.
bool SameName(std::string_view a, std::string_view b) {
    auto trim = [](std::string_view t) {
        while (!t.empty() && IsBlank(t.front())) t.remove_prefix(1);
        while (!t.empty() && IsBlank(t.back())) t.remove_suffix(1);
        return t;
    };
    a = trim(a);
    b = trim(b);
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Every key the section lists can be read.
void CheckKeysReadable(const Document& document, std::string_view section) {
    for (const auto& key : document.Keys(section)) FUZZ_CHECK(document.Value(section, key).has_value());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto parts = Split(input, 4);
    const std::string_view text = parts[0];
    const std::string_view section = parts.size() > 1 ? parts[1] : "Section";
    const std::string_view key = parts.size() > 2 ? parts[2] : "Key";
    const std::string_view value = parts.size() > 3 ? parts[3] : "value";

    const Document original = Document::Parse(text);
    FUZZ_CHECK(original.Serialize() == text);
    CheckKeysReadable(original, section);

    Document edited = original;
    if (edited.Set(section, key, value)) {
        const std::string written = edited.Serialize();
        const Document reread = Document::Parse(written);
        FUZZ_CHECK(reread.Serialize() == written);
        const auto readBack = reread.Value(section, key);
        FUZZ_CHECK(readBack.has_value() && *readBack == Stored(value));
        // Other keys of the section keep their values.
        for (const auto& other : original.Keys(section)) {
            if (!SameName(other, key)) FUZZ_CHECK(reread.Value(section, other) == original.Value(section, other));
        }
        CheckKeysReadable(reread, section);
    }

    Document removed = original;
    const bool wasThere = original.Value(section, key).has_value();
    FUZZ_CHECK(removed.Remove(section, key) == wasThere);
    FUZZ_CHECK(!Document::Parse(removed.Serialize()).Value(section, key).has_value());
    return 0;
}
