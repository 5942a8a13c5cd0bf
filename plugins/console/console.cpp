// The console log type: shows the log on standard output so that unattended runs
// can be followed as they go. Lines end in "\n"; results are coloured only when
// standard output is a terminal, so redirected logs stay plain text.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "plugins/sorrel_plugin.h"

namespace {

constexpr const char* kDefaultName = "Console";
constexpr intptr_t kDefaultLevel = 10;
constexpr intptr_t kDefaultLogType = 0;

constexpr const char* kGreen = "\033[32m";
constexpr const char* kRed = "\033[31m";
constexpr const char* kYellow = "\033[33m";
constexpr const char* kPlain = "\033[0m";

struct ConsoleState {
    bool colour = false;
};

const char* ResultWord(uintptr_t code) {
    static const char* const words[] = {"PASS", "FAIL", "ABORTED", "NOT IMPL", "PENDING"};
    return code < 5 ? words[code] : "FAIL";
}

const char* ColourOf(const std::string& word) {
    if (word == "PASS") return kGreen;
    if (word == "PENDING" || word == "NOT IMPL") return kYellow;
    return kRed;
}

// The harness's CR LF line ends become "\n"; the text arrives without its final line end.
std::string Lines(const char* text) {
    std::string out;
    for (const char* p = text != nullptr ? text : ""; *p != '\0'; ++p) {
        if (p[0] == '\r' && p[1] == '\n') continue;
        out += *p;
    }
    out += '\n';
    return out;
}

// Wraps the occurrence of `word` found at `at` (npos: none) in its colour.
void Colour(std::string& text, std::size_t at, const std::string& word) {
    if (at == std::string::npos) return;
    text.insert(at + word.size(), kPlain);
    text.insert(at, ColourOf(word));
}

// "End Case: ID 16.4:1 : PASS : name : [time]" or "End Case: name : PASS : [time]".
void ColourEndCase(std::string& text, const std::string& word) {
    const std::string field = " : " + word + " : ";
    std::size_t at = text.rfind(field + "[");
    if (at == std::string::npos) at = text.find(field);
    Colour(text, at == std::string::npos ? at : at + 3, word);
}

// "End Tests:module:PASS:[time]".
void ColourEndRun(std::string& text, const std::string& word) {
    std::size_t at = text.rfind(":" + word + ":[");
    Colour(text, at == std::string::npos ? at : at + 1, word);
}

// The statistics end with a "Status: PASS" line.
void ColourStatusLine(std::string& text) {
    const std::string label = "Status: ";
    std::size_t at = text.find(label);
    if (at == std::string::npos || (at != 0 && text[at - 1] != '\n')) return;
    for (const char* word : {"PASS", "FAIL", "ABORTED", "PENDING"}) {
        if (text.compare(at + label.size(), std::strlen(word), word) == 0) {
            Colour(text, at + label.size(), word);
            return;
        }
    }
}

std::string Configuration(const char* title, const char* list) {
    std::string out = title != nullptr ? title : "Configuration:";
    out += '\n';
    for (const char* p = list; p != nullptr && *p != '\0';) {
        const char* name = p;
        const char* value = name + std::strlen(name) + 1;
        out += name;
        out += " = ";
        out += value;
        out += '\n';
        p = value + std::strlen(value) + 1;
    }
    out += '\n';
    return out;
}

void Show(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);  // unattended runs show their progress as it happens
}

intptr_t ConsoleLogMsgProc(uint32_t message, uintptr_t privateData, uintptr_t second, intptr_t third) {
    try {
        if (message == SORREL_LOG_CAPS) return 0;  // texts without their final line end
        if (message == SORREL_LOG_INSTALL) {
            auto* state = new (std::nothrow) ConsoleState;
            if (state == nullptr) return 1;
            state->colour = ::isatty(STDOUT_FILENO) == 1;
            *reinterpret_cast<uintptr_t*>(privateData) = reinterpret_cast<uintptr_t>(state);
            return 0;
        }
        auto* state = reinterpret_cast<ConsoleState*>(privateData);
        if (state == nullptr) return 0;
        switch (message) {
        case SORREL_LOG_START_RUN:
        case SORREL_LOG_START_CASE:
        case SORREL_LOG_NOT_RUN:
        case SORREL_LOG_END_CASE:
        case SORREL_LOG_END_RUN: {
            const auto* record = reinterpret_cast<const logrecord_tag*>(third);
            if (record == nullptr) break;
            std::string text = Lines(record->szText);
            if (state->colour && message == SORREL_LOG_END_CASE) ColourEndCase(text, ResultWord(second));
            if (state->colour && message == SORREL_LOG_END_RUN) ColourEndRun(text, ResultWord(second));
            Show(text);
            break;
        }
        case SORREL_LOG_RAW:
        case SORREL_LOG_SUMMARY: {
            std::string text = Lines(reinterpret_cast<const char*>(second));
            if (state->colour && message == SORREL_LOG_SUMMARY) ColourStatusLine(text);
            Show(text);
            break;
        }
        case SORREL_LOG_CONFIG:
            Show(Configuration(reinterpret_cast<const char*>(second), reinterpret_cast<const char*>(third)));
            break;
        case SORREL_LOG_VERDICT:
            return static_cast<intptr_t>(second);  // the run status becomes the exit code
        case SORREL_LOG_END:
            delete state;
            break;
        default:
            // Nothing is held back: the console shows progress, the log file keeps the record.
            break;
        }
    } catch (...) {
        // Nothing may leave a destination but its answer.
    }
    return 0;
}

}  // namespace

extern "C" intptr_t LogTypeProc(uint32_t request, void* buffer) {
    switch (request) {
    case SORREL_TYPE_PROCEDURE: return reinterpret_cast<intptr_t>(&ConsoleLogMsgProc);
    case SORREL_TYPE_NAME:
        if (buffer != nullptr) std::strcpy(static_cast<char*>(buffer), kDefaultName);
        return 0;
    case SORREL_TYPE_LEVEL: return kDefaultLevel;
    case SORREL_TYPE_NUMBER: return kDefaultLogType;
    default: return 0;
    }
}
