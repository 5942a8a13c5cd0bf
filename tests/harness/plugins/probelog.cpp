// A log type for the registry tests. It writes down every request and message it
// gets, one line each, so a test can compare them with what the harness must send.
// Several destinations may be installed from it at once; each line starts with the
// display name the destination was installed under.
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "plugins/sorrel_plugin.h"

namespace {

std::mutex g_mutex;
std::string g_journal;
std::string g_handedOut;  // what ProbeLogJournal returned last
std::vector<std::string> g_names;  // a destination's private word is its index + 1
intptr_t g_caps = SORREL_LOGCAP_LINE_ENDS;
intptr_t g_verdictBase = 100;

std::string Shown(const char* text) {
    if (text == nullptr) return "(null)";
    std::string out;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '\r')
            out += "\\r";
        else if (*p == '\n')
            out += "\\n";
        else
            out += *p;
    }
    return out;
}

std::string Pairs(const char* list) {
    if (list == nullptr) return "(null)";
    std::string out;
    for (const char* p = list; *p != '\0';) {
        std::string name = p;
        p += name.size() + 1;
        std::string value = p;
        p += value.size() + 1;
        out += name + "=" + value + ";";
        if (value.empty()) break;
    }
    return out;
}

void Note(const std::string& line) noexcept {
    try {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_journal += line;
        g_journal += '\n';
    } catch (...) {
        // A line lost to memory shortage must not take the harness down with it.
    }
}

std::string NameOf(uintptr_t word) {
    std::lock_guard<std::mutex> lock(g_mutex);
    return word >= 1 && word <= g_names.size() ? g_names[word - 1] : "?";
}

std::string Block(uintptr_t value) {
    const auto* block = reinterpret_cast<const SorrelInfoBlock*>(value);
    if (block == nullptr) return "(no block)";
    return "file=" + Shown(block->text) + " section=" + Shown(block->moduleName) + " own=" + Shown(block->ownName) +
           (block->mainWindow != nullptr ? " window" : " nowindow");
}

intptr_t Install(uintptr_t privateData, uintptr_t second) {
    const auto* block = reinterpret_cast<const SorrelInfoBlock*>(second);
    std::string own = block != nullptr && block->ownName != nullptr ? block->ownName : "";
    Note(own + " install " + Block(second));
    // A name starting with "Refuse" stands for a destination that can't start.
    if (own.rfind("Refuse", 0) == 0) return 1;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_names.push_back(own);
    *reinterpret_cast<uintptr_t*>(privateData) = g_names.size();
    return 0;
}

intptr_t Procedure(uint32_t message, uintptr_t privateData, uintptr_t second, intptr_t third) {
    try {
        if (message == SORREL_LOG_CAPS) {
            Note("? caps " + std::to_string(privateData) + " " + std::to_string(second) + " " + std::to_string(third));
            std::lock_guard<std::mutex> lock(g_mutex);
            return g_caps;
        }
        if (message == SORREL_LOG_INSTALL) return Install(privateData, second);
        const std::string name = NameOf(privateData);
        switch (message) {
        case SORREL_LOG_RESTORE: Note(name + " restore " + Block(second)); break;
        case SORREL_LOG_SAVE: Note(name + " save " + Block(second)); break;
        case SORREL_LOG_END: Note(name + " end " + Block(second)); break;
        case SORREL_LOG_PATHS:
            Note(name + " paths " + Shown(reinterpret_cast<const char*>(second)) + " | " +
                 Shown(reinterpret_cast<const char*>(third)));
            break;
        case SORREL_LOG_START_RUN:
        case SORREL_LOG_START_CASE:
        case SORREL_LOG_NOT_RUN:
        case SORREL_LOG_END_CASE:
        case SORREL_LOG_END_RUN: {
            const auto* record = reinterpret_cast<const logrecord_tag*>(third);
            Note(name + " " + std::to_string(message) + " " + std::to_string(second) + " " +
                 Shown(record != nullptr ? record->szText : nullptr));
            break;
        }
        case SORREL_LOG_CONFIG:
            Note(name + " 5 " + Shown(reinterpret_cast<const char*>(second)) + " " +
                 Pairs(reinterpret_cast<const char*>(third)));
            break;
        case SORREL_LOG_RAW:
        case SORREL_LOG_SUMMARY:
            Note(name + " " + std::to_string(message) + " " + Shown(reinterpret_cast<const char*>(second)));
            break;
        case SORREL_LOG_VERDICT: {
            Note(name + " verdict " + std::to_string(second));
            std::lock_guard<std::mutex> lock(g_mutex);
            return g_verdictBase + static_cast<intptr_t>(second);
        }
        case SORREL_LOG_COMMIT: Note(name + " commit"); break;
        case SORREL_LOG_DEFER: Note(name + " defer " + std::to_string(third)); break;
        case SORREL_LOG_DISCARD: Note(name + " discard"); break;
        default: Note(name + " message " + std::to_string(message)); break;
        }
    } catch (...) {
        // Nothing may leave a destination but its answer.
    }
    return 0;
}

}  // namespace

extern "C" {

intptr_t LogTypeProc(uint32_t request, void* buffer) {
    switch (request) {
    case SORREL_TYPE_PROCEDURE: Note("type procedure"); return reinterpret_cast<intptr_t>(&Procedure);
    case SORREL_TYPE_INIT: Note("type init"); return 0;
    case SORREL_TYPE_NAME:
        Note("type name");
        if (buffer != nullptr) std::strcpy(static_cast<char*>(buffer), "Probe Log");
        return 0;
    case SORREL_TYPE_LEVEL: Note("type level"); return 6;
    case SORREL_TYPE_NUMBER: Note("type number"); return 7;
    default: return 0;
    }
}

// The journal so far, one line per event (valid until the next call).
const char* ProbeLogJournal(void) {
    std::lock_guard<std::mutex> lock(g_mutex);
    try {
        g_handedOut = g_journal;
    } catch (...) {
        g_handedOut.clear();
    }
    return g_handedOut.c_str();
}

// Clears the journal and the settings; installed destinations keep their names.
void ProbeLogReset(void) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_journal.clear();
    g_caps = SORREL_LOGCAP_LINE_ENDS;
    g_verdictBase = 100;
}

// The answer to message 15 from now on.
void ProbeLogSetCaps(intptr_t caps) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_caps = caps;
}

}  // extern "C"
