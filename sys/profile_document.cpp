/*
 * Keeps an INI-style profile as a list of classified lines, so lookups and edits touch only the
 * lines they must. Parse splits the text at each '\n' and moves a CR just before it into the
 * line's own end. It also records whether a byte order mark led the text and takes the first line
 * end it sees as the style for added lines. MakeLine classifies each line once. Value, Keys, Set
 * and Remove each find the first matching header through FindSection and scan up to the next
 * header. Serialize writes the lines back in order, so untouched lines come back byte for byte.
 */
#include "sys/profile_document.h"

#include <set>
#include <utility>

namespace sys::profile_detail {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// '\r' counts as a blank so a last line ending in a lone CR still reads cleanly.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// Strips IsBlank characters from both ends of the view without copying; an all-blank input gives
// an empty view.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Folds only 'A' to 'Z', so bytes of other encodings pass through and matching is case-blind for
// ASCII alone.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    // Folding never changes length, so views of different sizes can never match.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    }
    return true;
}

// Lowercased copy that Keys uses as its set entry, so spellings such as "Port" and "PORT" count
// once.
std::string LowerAscii(std::string_view text) {
    std::string result(text);
    for (char& c : result) c = LowerAscii(c);
    return result;
}

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// Needs two characters, so a lone '"' is not taken as an empty quoted value.
bool IsQuoted(std::string_view text) { return text.size() >= 2 && text.front() == '"' && text.back() == '"'; }

// A header "[name]" reads back as name unless name holds ']' or a line break.
bool IsWritableSection(std::string_view name) {
    // An empty name is refused too, since FindSection never matches an empty section.
    return !name.empty() && name.find(']') == std::string_view::npos && !HasLineBreak(name);
}

// "name=value" reads back as a key called name only when name has no '=' and no
// line break, and does not start like a header or a comment.
bool IsWritableKey(std::string_view name) {
    if (name.empty() || HasLineBreak(name) || name.find('=') != std::string_view::npos) return false;
    char first = name.front();
    return first != '[' && first != ';' && first != '#';
}

// Line breaks would start new lines, so they become spaces. Values that reading
// would trim or unquote are quoted so they come back unchanged.
std::string EncodeValue(std::string_view value) {
    std::string result(value);
    for (char& c : result) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    // A value such as ' a' is written as '" a"' because DecodeValue would otherwise trim it to
    // 'a'. A value already wrapped in quotes gains another pair, so decoding strips only the outer
    // one. The empty value stays empty.
    bool needsQuotes = !result.empty() && (IsBlank(result.front()) || IsBlank(result.back()) || IsQuoted(result));
    return needsQuotes ? "\"" + result + "\"" : result;
}

std::string DecodeValue(std::string_view raw) {
    std::string_view value = Trim(raw);
    // Trims first, then drops exactly one enclosing pair, so '""x""' decodes to '"x"'.
    if (IsQuoted(value)) value = value.substr(1, value.size() - 2);
    return std::string(value);
}

}  // namespace

Document::Line Document::MakeLine(std::string text, std::string end) {
    Line line;
    line.text = std::move(text);
    line.end = std::move(end);
    // Classification looks at the trimmed text, but the key's offsets below come from the
    // untrimmed text, so valueStart indexes line.text directly.
    std::string_view content = Trim(line.text);
    if (content.empty()) {
        line.kind = Kind::Blank;
    } else if (content.front() == ';' || content.front() == '#') {
        line.kind = Kind::Comment;
    } else if (content.front() == '[') {
        // Anything after the closing bracket is ignored, as in "[name] ; note".
        auto close = content.find(']');
        // A '[' line with no ']' stays Kind::Other, so it neither opens a section nor ends the one
        // before it.
        if (close != std::string_view::npos) {
            line.kind = Kind::Section;
            // For example, '[ Audio ] ; x' gives the name 'Audio'.
            line.name = std::string(Trim(content.substr(1, close - 1)));
        }
    } else if (auto equals = line.text.find('='); equals != std::string::npos) {
        std::string_view name = Trim(std::string_view(line.text).substr(0, equals));
        // A line such as '=x' has an empty name and stays Kind::Other.
        if (!name.empty()) {
            line.kind = Kind::Key;
            line.name = std::string(name);
            // Blanks after '=' are skipped so that Set keeps the spacing. For 'k = v', equals is 2
            // and valueStart ends at 4.
            line.valueStart = equals + 1;
            while (line.valueStart < line.text.size() && IsBlank(line.text[line.valueStart])) ++line.valueStart;
        }
    }
    return line;
}

Document Document::Parse(std::string_view text) {
    Document document;
    // substr clamps at the end of the text, so text shorter than the mark just compares unequal.
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
        document.bom_ = true;
        text.remove_prefix(kByteOrderMark.size());
    }
    bool styleKnown = false;
    while (!text.empty()) {
        auto newline = text.find('\n');
        // With npos, substr takes the rest, so a last line without '\n' keeps an empty end.
        std::string_view body = text.substr(0, newline);
        std::string end;
        if (newline == std::string_view::npos) {
            text = {};
        } else {
            text.remove_prefix(newline + 1);
            end = "\n";
            // Only a CR directly before '\n' moves into the end; a CR elsewhere stays in the text.
            if (!body.empty() && body.back() == '\r') {
                body.remove_suffix(1);
                end = "\r\n";
            }
            // Only the first line end found sets newline_; a file with no line end keeps the
            // default "\n".
            if (!styleKnown) document.newline_ = end;
            styleKnown = true;
        }
        // The loop stops once the text is empty, so text ending in '\n' gets no extra empty line,
        // and empty text gives no lines at all.
        document.lines_.push_back(MakeLine(std::string(body), std::move(end)));
    }
    return document;
}

std::string Document::Serialize() const {
    std::string out;
    if (bom_) out += kByteOrderMark;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        out += lines_[i].text;
        // A line that was last without a line end needs one once something follows it.
        bool needsEnd = lines_[i].end.empty() && i + 1 < lines_.size();
        out += needsEnd ? newline_ : lines_[i].end;
    }
    return out;
}

std::optional<std::size_t> Document::FindSection(std::string_view section) const {
    section = Trim(section);
    // "[]" only ends the section before it; no call can name it.
    if (section.empty()) return std::nullopt;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        // First match wins: keys under a later header of the same name are never seen by any
        // lookup.
        if (lines_[i].kind == Kind::Section && EqualsIgnoreCase(lines_[i].name, section)) return i;
    }
    return std::nullopt;
}

std::size_t Document::SectionEnd(std::size_t header) const {
    std::size_t i = header + 1;
    while (i < lines_.size() && lines_[i].kind != Kind::Section) ++i;
    return i;
}

std::optional<std::string> Document::Value(std::string_view section, std::string_view key) const {
    auto header = FindSection(section);
    if (!header) return std::nullopt;
    key = Trim(key);
    for (std::size_t i = *header + 1, end = SectionEnd(*header); i < end; ++i) {
        const Line& line = lines_[i];
        if (line.kind == Kind::Key && EqualsIgnoreCase(line.name, key)) {
            // Everything from valueStart to the line end is the value, so trailing text such as '
            // ; note' stays part of it.
            return DecodeValue(std::string_view(line.text).substr(line.valueStart));
        }
    }
    return std::nullopt;
}

std::vector<std::string> Document::Keys(std::string_view section) const {
    std::vector<std::string> keys;
    auto header = FindSection(section);
    if (!header) return keys;
    std::set<std::string> seen;
    for (std::size_t i = *header + 1, end = SectionEnd(*header); i < end; ++i) {
        const Line& line = lines_[i];
        // insert reports true only on the first lowercased spelling, so later duplicates are
        // dropped.
        if (line.kind == Kind::Key && seen.insert(LowerAscii(line.name)).second) keys.push_back(line.name);
    }
    return keys;
}

bool Document::Set(std::string_view section, std::string_view key, std::string_view value) {
    section = Trim(section);
    key = Trim(key);
    // Names are trimmed before the check, so ' k ' is written as 'k'. A refused name returns false
    // before any line changes.
    if (!IsWritableSection(section) || !IsWritableKey(key)) return false;
    std::string encoded = EncodeValue(value);

    auto header = FindSection(section);
    if (!header) {
        // One blank line separates the new section from what precedes it, unless the document is
        // empty or already ends blank.
        if (!lines_.empty() && lines_.back().kind != Kind::Blank) lines_.push_back(MakeLine("", newline_));
        lines_.push_back(MakeLine("[" + std::string(section) + "]", newline_));
        lines_.push_back(MakeLine(std::string(key) + "=" + encoded, newline_));
        return true;
    }

    // A new key goes after the section's last key, ahead of any comments or
    // blank lines that close the section (they usually belong to what follows).
    std::size_t insertAt = *header + 1;
    for (std::size_t i = *header + 1, end = SectionEnd(*header); i < end; ++i) {
        Line& line = lines_[i];
        if (line.kind != Kind::Key) continue;
        if (EqualsIgnoreCase(line.name, key)) {
            // Keeps everything up to valueStart, so the key's spelling and spacing survive. Only
            // the first matching line changes.
            line.text = line.text.substr(0, line.valueStart) + encoded;
            return true;
        }
        // Follows the last key line seen; with no keys the new line goes right after the header.
        insertAt = i + 1;
    }
    // Example: with the header at 0, keys at 1 and 2 and a comment at 3, the new key is inserted
    // at 3.
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt),
                  MakeLine(std::string(key) + "=" + encoded, newline_));
    return true;
}

bool Document::Remove(std::string_view section, std::string_view key) {
    auto header = FindSection(section);
    if (!header) return false;
    key = Trim(key);
    bool removed = false;
    std::size_t i = *header + 1;
    // The bound is rechecked on each pass because erasing shifts the lines. After an erase, i
    // stays put to look at the line that moved into its place.
    while (i < lines_.size() && lines_[i].kind != Kind::Section) {
        if (lines_[i].kind == Kind::Key && EqualsIgnoreCase(lines_[i].name, key)) {
            lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
            removed = true;
        } else {
            ++i;
        }
    }
    return removed;
}

}  // namespace sys::profile_detail
