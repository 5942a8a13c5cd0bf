// A filter for the registry tests: writes down every message it gets and refuses
// the cases a test names.
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "plugins/sorrel_plugin.h"

namespace {

// This mutex guards every global below, including the journal written through Note.
std::mutex g_mutex;
std::string g_journal;
std::string g_handedOut;
// A private word of 0 matches no name, so NameOf answers "?".
std::vector<std::string> g_names;  // a filter's private word is its index + 1
std::set<std::string> g_refused;   // case IDs answered with 0; "*" = every case
// The default is reset by ProbeFilterReset and replaced by ProbeFilterSetCaps.
intptr_t g_caps = SORREL_FILTERCAP_QUERY1;

std::string Text(const char* text) { return text != nullptr ? text : "(null)"; }

// The list is NUL-separated names and values ending at an empty name. For example, "a\0b\0\0"
// becomes "a=b;".
std::string Pairs(const char* list) {
    if (list == nullptr) return "(null)";
    std::string out;
    for (const char* p = list; *p != '\0';) {
        std::string name = p;
        p += name.size() + 1;
        std::string value = p;
        p += value.size() + 1;
        out += name + "=" + value + ";";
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
    // Words start at 1, so word 1 names g_names[0]. Zero or a word past the end gives "?".
    return word >= 1 && word <= g_names.size() ? g_names[word - 1] : "?";
}

bool Refused(const char* caseId) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // "*" refuses every case, even one with a null ID.
    return g_refused.count("*") != 0 || (caseId != nullptr && g_refused.count(caseId) != 0);
}

// The info and record pointers are read as the block or query that each message carries. A case is
// answered 1 unless it is refused, in which case it gets 0.
intptr_t Procedure(uint32_t message, uintptr_t privateData, uintptr_t info, uintptr_t record) {
    try {
        const auto* block = reinterpret_cast<const SorrelInfoBlock*>(info);
        const auto* query = reinterpret_cast<const SorrelFilterQuery*>(record);
        if (message == SORREL_FILTER_CAPS) {
            Note("? caps");
            std::lock_guard<std::mutex> lock(g_mutex);
            return g_caps;
        }
        if (message == SORREL_FILTER_INSTALL) {
            std::string own = block != nullptr ? Text(block->ownName) : "(no block)";
            Note(own + " install file=" + Text(block->text) + " section=" + Text(block->moduleName));
            // A filter whose own name starts with "Refuse" answers 1 and is neither named nor
            // given a private word.
            if (own.rfind("Refuse", 0) == 0) return 1;
            std::lock_guard<std::mutex> lock(g_mutex);
            g_names.push_back(own);
            *reinterpret_cast<uintptr_t*>(privateData) = g_names.size();
            return 0;
        }
        // Every later message finds the filter's name through the word stored at install.
        const std::string name = NameOf(privateData);
        switch (message) {
        case SORREL_FILTER_QUERY0:
        case SORREL_FILTER_QUERY1:
            Note(name + " query" + std::to_string(message) + " minor=" + std::to_string(query->idMinor) +
                 " id=" + Text(query->caseId) + " name=" + Text(query->fullName) + " count=" +
                 std::to_string(query->count) + " position=" + std::to_string(query->position) +
                 " extra=" + Pairs(query->extraList));
            return Refused(query->caseId) ? 0 : 1;
        case SORREL_FILTER_CONFIG_MSG:
            Note(name + " config minor=" + std::to_string(query->idMinor) + " " + Pairs(query->extraList));
            break;
        case SORREL_FILTER_END: Note(name + " end own=" + Text(block->ownName)); break;
        default: Note(name + " message " + std::to_string(message)); break;
        }
    } catch (...) {
        // Nothing may leave a filter but its answer.
    }
    return 0;
}

}  // namespace

extern "C" {

intptr_t FilterTypeProc(uint32_t request, void* buffer) {
    switch (request) {
    // The type procedure hands out the address of the message procedure. The name request copies
    // "Probe Filter" into the caller's buffer.
    case SORREL_TYPE_PROCEDURE: return reinterpret_cast<intptr_t>(&Procedure);
    case SORREL_TYPE_NAME:
        if (buffer != nullptr) std::strcpy(static_cast<char*>(buffer), "Probe Filter");
        return 0;
    default: return 0;
    }
}

const char* ProbeFilterJournal(void) {
    std::lock_guard<std::mutex> lock(g_mutex);
    try {
        // The copy in g_handedOut keeps the returned pointer valid after the lock is released,
        // until the next call replaces it.
        g_handedOut = g_journal;
    } catch (...) {
        g_handedOut.clear();
    }
    return g_handedOut.c_str();
}

// Clears the journal and the settings; installed filters keep their names.
void ProbeFilterReset(void) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_journal.clear();
    g_refused.clear();
    // Only the journal, the refusals and the caps are reset. g_names keeps its entries, so private
    // words handed out earlier still resolve.
    g_caps = SORREL_FILTERCAP_QUERY1;
}

void ProbeFilterSetCaps(intptr_t caps) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_caps = caps;
}

// Refuses the case with this ID ("*": every case) from now on.
void ProbeFilterRefuse(const char* caseId) {
    std::lock_guard<std::mutex> lock(g_mutex);
    try {
        // A null ID adds nothing, and an ID given twice is stored once in the set.
        if (caseId != nullptr) g_refused.insert(caseId);
    } catch (...) {
    }
}

}  // extern "C"
