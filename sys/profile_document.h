#pragma once
// The text model behind the profile calls. A file is a list of lines, each kept
// exactly as read (with its own line end) and classified once, so an edit changes
// only the lines it must and everything else is written back byte for byte.
// No file access and no locking here: sys/profile.cpp does both.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sys::profile_detail {

class Document {
public:
    static Document Parse(std::string_view text);
    std::string Serialize() const;

    // Lookups use the first matching section and the first matching key in it;
    // names match ignoring ASCII case and surrounding blanks.
    std::optional<std::string> Value(std::string_view section, std::string_view key) const;
    // Key names in file order, each once (with the spelling of its first line).
    std::vector<std::string> Keys(std::string_view section) const;

    // False, changing nothing, when the section or key name could not be written
    // as a line that reads back as that name.
    bool Set(std::string_view section, std::string_view key, std::string_view value);
    // Removes every line of the key in the section lookups use (so no later
    // duplicate shows through); true when a line went.
    bool Remove(std::string_view section, std::string_view key);

private:
    enum class Kind { Blank, Comment, Section, Key, Other };
    struct Line {
        std::string text;            // without the line end
        std::string end;             // "\n", "\r\n", or "" on a last line that had none
        Kind kind = Kind::Other;
        std::string name;            // section or key name, trimmed
        std::size_t valueStart = 0;  // key lines: where the value starts
    };

    static Line MakeLine(std::string text, std::string end);
    std::optional<std::size_t> FindSection(std::string_view section) const;
    std::size_t SectionEnd(std::size_t header) const;

    std::vector<Line> lines_;
    bool bom_ = false;
    std::string newline_ = "\n";  // for lines we add: the file's own style
};

// Called with each temporary file's name right after it is created, before anything
// is written into it (tests look at its permissions and count the writes). Null = none.
extern void (*g_temporaryCreated)(const std::string& temporary);

}  // namespace sys::profile_detail
