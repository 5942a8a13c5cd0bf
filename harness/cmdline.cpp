// The command line: settings file, log types, filters, parameter string, verdict
// destination and the start flags.
#include "harness/cmdline.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "harness/testshell.h"

namespace {

constexpr std::size_t kValueLimit = 511;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool EndsToken(char c) { return c == '\0' || IsBlank(c); }

bool TakesQuotedValue(const char* arg) {
    return (arg[0] == '/' || arg[0] == '-') && arg[1] != '\0' && arg[2] == '\0' &&
           std::strchr("lLfFpPvV", arg[1]) != nullptr;
}

std::string Quote(const char* arg) {
    std::string out = "\"";
    for (const char* p = arg; *p != '\0'; ++p) {
        if (*p == '"') out += '\\';
        out += *p;
    }
    return out + "\"";
}

}  // namespace

const char* CopyWithQuotes(char* destination, const char* source) {
    const char* open = std::strchr(source, '"');
    if (open == nullptr) return nullptr;
    std::size_t n = 0;
    const char* p = open + 1;
    for (; *p != '\0' && *p != '"'; ++p) {
        char c = *p;
        if (c == '\\' && p[1] == '"') c = *++p;
        if (n < kValueLimit) destination[n++] = c;
    }
    destination[n] = '\0';
    return p;
}

std::string JoinCommandLine(int argc, const char* const* argv) {
    std::string line;
    bool quoteNext = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (!line.empty()) line += ' ';
        // An absolute path would otherwise read as an option letter ("/tmp" as /t).
        bool looksLikeOption = (arg[0] == '/' || arg[0] == '-') && std::strlen(arg) > 2;
        bool plain = *arg != '\0' && std::strpbrk(arg, " \t\"") == nullptr && !looksLikeOption;
        line += (quoteNext || !plain) ? Quote(arg) : std::string(arg);
        quoteNext = TakesQuotedValue(arg);
    }
    return line;
}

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
