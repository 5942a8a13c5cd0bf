#include "plugins/console/personlines.h"

#include <cctype>
#include <cstring>
#include <string_view>

#include "plugins/sorrel_plugin.h"

namespace console {
namespace {

// Enough for the calls that explain one failure; a long case's older probes go first.
constexpr std::size_t kHeldLines = 64;

enum class Kind { Hidden, Shown, FailedCall };

bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// "IKavraBuffer::Play failed: KAVRAERR_INVALIDCALL (0x88780032)", the wrapper's line
// for a call that failed (its status name may be "An Unknown Error Code"): the call
// is a name with "::" between its parts, the line ends at the status code.
bool IsFailedCall(std::string_view line) {
    const std::size_t failed = line.find(" failed: ");
    if (failed == std::string_view::npos || failed == 0) return false;
    const std::string_view call = line.substr(0, failed);
    for (std::size_t i = 0; i < call.size(); ++i) {
        if (IsWordChar(call[i])) continue;
        if (call.compare(i, 2, "::") != 0 || i == 0 || i + 2 >= call.size() || call[i + 2] == ':') return false;
        ++i;
    }
    const std::string_view rest = line.substr(failed + 9);
    const std::size_t code = rest.rfind(" (0x");
    if (code == std::string_view::npos || code == 0 || rest.size() != code + 4 + 8 + 1 || rest.back() != ')')
        return false;
    const std::string_view name = rest.substr(0, code);
    if (name.front() == ' ' || name.back() == ' ') return false;
    for (char c : name) {
        if (!IsWordChar(c) && c != ' ') return false;
    }
    for (char c : rest.substr(code + 4, 8)) {
        if (std::isxdigit(static_cast<unsigned char>(c)) == 0) return false;
    }
    return true;
}

// "Evidence (hardware buffer): recording ..., spectrum ..." or "Evidence (recording)
// not kept: ...".
bool IsEvidence(std::string_view line) {
    constexpr std::string_view opening = "Evidence (";
    if (line.substr(0, opening.size()) != opening) return false;
    const std::size_t close = line.find(')', opening.size());
    if (close == std::string_view::npos || close == opening.size()) return false;
    const std::string_view after = line.substr(close + 1);
    return after.substr(0, 2) == ": " || after.substr(0, 11) == " not kept: ";
}

// After its indent a raw line is the wrapper's failed call, an evidence line or one of
// the program's "Error: " lines, or,
// after any leading dashes of a banner too, it begins with one of these words.
Kind KindOf(const std::string& line) {
    const std::size_t indent = line.find_first_not_of(' ');
    if (indent == std::string::npos) return Kind::Hidden;
    const std::string_view text = std::string_view(line).substr(indent);
    if (IsFailedCall(text)) return Kind::FailedCall;
    if (IsEvidence(text)) return Kind::Shown;
    // The program's own problems: a log file or report not written, a plug-in not loaded.
    if (text.rfind("Error: ", 0) == 0) return Kind::Shown;
    const std::size_t at = line.find_first_not_of(" -");
    if (at == std::string::npos) return Kind::Hidden;
    for (const char* word : {"FAIL", "WARNING", "NOT IMPL", "PENDING"}) {
        const std::size_t n = std::strlen(word);
        if (line.compare(at, n, word) != 0) continue;
        if (at + n == line.size() || std::isalnum(static_cast<unsigned char>(line[at + n])) == 0) return Kind::Shown;
    }
    return Kind::Hidden;
}

}  // namespace

std::string PersonLines::Filter(const std::string& lines) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string out;
    for (std::size_t start = 0; start < lines.size();) {
        std::size_t end = lines.find('\n', start);
        if (end == std::string::npos) end = lines.size() - 1;
        const std::string line = lines.substr(start, end - start);
        start = end + 1;
        const Kind kind = KindOf(line);
        if (kind == Kind::Hidden) continue;
        if (kind == Kind::FailedCall && inCase_) {
            held_.push_back(line + '\n');
            if (held_.size() > kHeldLines) held_.pop_front();
            continue;
        }
        for (const std::string& reason : held_) out += reason;
        held_.clear();
        out += line + '\n';
    }
    return out;
}

std::string PersonLines::Record(uint32_t kind, uintptr_t result) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string out;
    // Result 0 is a PASS.
    if (kind == SORREL_LOG_END_CASE && result != 0) {
        for (const std::string& reason : held_) out += reason;
    }
    held_.clear();
    inCase_ = kind == SORREL_LOG_START_CASE;
    return out;
}

}  // namespace console
