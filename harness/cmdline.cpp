// The command line: settings file, log types, filters, parameter string, verdict
// destination and the start flags.
#include "harness/cmdline.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "harness/testshell.h"

namespace {

// Every value either parser keeps is cut to this many characters, which leaves room for the
// terminator in a buffer of kValueLimit + 1 bytes.
constexpr std::size_t kValueLimit = 511;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
// A token ends at a blank or at the terminator; this tells a lone option letter from a longer
// word, and it marks where an unquoted settings file name stops.
bool EndsToken(char c) { return c == '\0' || IsBlank(c); }

}  // namespace

// The opening quote may be anywhere after source, so with source at the L of /L "x y" the blank is
// skipped. Characters past the limit are still scanned but dropped, so the returned position is
// still the closing quote.
const char* CopyWithQuotes(char* destination, const char* source) {
    const char* open = std::strchr(source, '"');
    if (open == nullptr) return nullptr;
    std::size_t n = 0;
    const char* p = open + 1;
    for (; *p != '\0' && *p != '"'; ++p) {
        char c = *p;
        // A backslash-quote pair yields one quote and steps past it, so the loop goes on: "a\"b"
        // gives a"b. A backslash before any other character is kept.
        if (c == '\\' && p[1] == '"') c = *++p;
        if (n < kValueLimit) destination[n++] = c;
    }
    destination[n] = '\0';
    return p;
}

std::vector<std::string> ProgramArguments(int argc, const char* const* argv) {
    std::vector<std::string> arguments;
    // Index 0, the program's name, is skipped; a null entry becomes an empty string, which
    // ParseArgumentList then ignores.
    for (int i = 1; i < argc && argv != nullptr; ++i) arguments.emplace_back(argv[i] != nullptr ? argv[i] : "");
    return arguments;
}

// A value option takes the next argument whatever it holds, so ["/P", "/A"] sets the parameters to
// /A and sets no start flag. A later /P, /V or plain argument replaces an earlier one, while /L
// and /F values pile up.
CommandLineOptions ParseArgumentList(const std::vector<std::string>& arguments) {
    CommandLineOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        // An option is a whole argument of two characters; anything longer that starts
        // with '/' is a path, and a value is the next argument exactly as given.
        const bool option = arg.size() == 2 && (arg[0] == '/' || arg[0] == '-');
        if (!option) {
            if (arg == "--help") options.help = true;
            else if (arg == "--version") options.version = true;
            // A lone "/" or "-" names nothing.
            else if (arg != "/" && arg != "-" && !arg.empty()) options.settingsFile = arg;
            continue;
        }
        const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(arg[1])));
        switch (letter) {
        case 'A': options.start |= SF_RUNALL | SF_AUTORUN; break;
        case 'R': options.start |= SF_AUTORUN; break;
        case 'C': options.start |= SF_QUITAFTER | SF_AUTORUN; break;
        case 'Z': options.returnRawResult = true; break;
        case 'L':
        case 'F':
        case 'P':
        case 'V': {
            if (i + 1 >= arguments.size()) return options;  // no value: nothing more to read
            std::string value = arguments[++i].substr(0, kValueLimit);
            if (letter == 'L') options.logTypes.push_back(std::move(value));
            else if (letter == 'F') options.filterTypes.push_back(std::move(value));
            else if (letter == 'P') options.parameters = std::move(value);
            else options.verdictName = std::move(value);
            break;
        }
        default: break;
        }
    }
    return options;
}

// Log and filter types are appended to whatever the lists already hold, help and version are not
// acted on here, and the start flags go back to the caller.
DWORD CTestShell::ParseArguments(const std::vector<std::string>& arguments) {
    CommandLineOptions options = ParseArgumentList(arguments);
    if (options.settingsFile) SetSettingsFile(*options.settingsFile);
    if (options.parameters) m_parameters = std::move(options.parameters);
    if (options.verdictName) m_verdictName = std::move(options.verdictName);
    for (auto& value : options.logTypes) m_logTypeList.push_back(std::move(value));
    for (auto& value : options.filterTypes) m_filterTypeList.push_back(std::move(value));
    if (options.returnRawResult) m_bReturnRawResult = true;
    return options.start;
}

// A double-quoted token or any bare word names the settings file, and a / or - with one letter
// before a blank or the end is an option: "my.ini" /R sets the file to my.ini and answers
// SF_AUTORUN.
DWORD CTestShell::ParseCmdLine(const char* commandLine) {
    DWORD start = 0;
    if (commandLine == nullptr) return start;
    const char* p = commandLine;
    char value[kValueLimit + 1];
    while (*p != '\0') {
        if (IsBlank(*p)) {
            ++p;
            continue;
        }
        if (*p == '"') {
            const char* close = std::strchr(p + 1, '"');
            // Without a closing quote, the rest of the line is the name and the scan ends.
            const char* end = close != nullptr ? close : p + std::strlen(p);
            SetSettingsFile(std::string(p + 1, std::min<std::size_t>(end - p - 1, kValueLimit)));
            p = close != nullptr ? close + 1 : end;
            continue;
        }
        if (*p == '/' || *p == '-') {
            const char* letter = p + 1;
            if (*letter == '\0') break;
            if (!EndsToken(letter[1])) {
                p = letter + 1;  // "/AC": the option is ignored and "C" starts a new token
                continue;
            }
            char option = static_cast<char>(std::toupper(static_cast<unsigned char>(*letter)));
            const char* next = letter + 1;
            switch (option) {
            case 'A': start |= SF_RUNALL | SF_AUTORUN; break;
            case 'R': start |= SF_AUTORUN; break;
            case 'C': start |= SF_QUITAFTER | SF_AUTORUN; break;
            case 'Z': m_bReturnRawResult = true; break;
            case 'L':
            case 'F':
            case 'P':
            case 'V': {
                // The value is the next double-quoted text after the letter, so /V "out" stores
                // out; scanning resumes just past its closing quote.
                const char* close = CopyWithQuotes(value, letter);
                if (close == nullptr) return start;  // no value: the rest of the line is not read
                if (option == 'L') m_logTypeList.emplace_back(value);
                if (option == 'F') m_filterTypeList.emplace_back(value);
                if (option == 'P') m_parameters = value;
                if (option == 'V') m_verdictName = value;
                next = *close != '\0' ? close + 1 : close;
                break;
            }
            default: break;
            }
            p = next;
            continue;
        }
        const char* end = p;
        while (!EndsToken(*end)) ++end;
        SetSettingsFile(std::string(p, std::min<std::size_t>(end - p, kValueLimit)));
        p = end;
    }
    return start;
}
