// The "Log File" destination: writes every record, raw line, summary and
// configuration block to a file reopened at the start of each run.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "harness/contract.h"
#include "harness/filelog.h"
#include "harness/paths.h"
#include "sys/profile.h"

namespace {

FileLogSetupHook g_setupHook = nullptr;

// A module may switch deferral, commit or discard from the worker thread while the
// user-interface thread delivers queued lines, and a summary logged on the worker
// arrives on the worker: the writer and the switch are shared by both threads.
std::mutex g_writerMutex;

FileLogState* StateOf(uintptr_t privateData) { return reinterpret_cast<FileLogState*>(privateData); }

void Write(FileLogState& state, const char* text, std::size_t length) {
    if (state.pLog != nullptr && length > 0) state.pLog->Log(text, static_cast<DWORD>(length), state.deferred);
}

void WriteConfiguration(FileLogState& state, const char* title, const char* list) {
    std::string out = title != nullptr ? title : "Configuration:";
    out += "\r\n";
    // The list ends at an empty name or right after a pair whose value is empty.
    std::vector<std::pair<const char*, const char*>> pairs;
    for (const char* p = list; p != nullptr && *p != '\0';) {
        const char* name = p;
        const char* value = name + std::strlen(name) + 1;
        pairs.emplace_back(name, value);
        if (*value == '\0') break;
        p = value + std::strlen(value) + 1;
    }
    std::size_t longest = 0;
    for (const auto& [name, value] : pairs) longest = std::max(longest, std::strlen(name));
    for (const auto& [name, value] : pairs) {
        out.append(longest + 4 - std::strlen(name), ' ');
        out += name;
        out += " = ";
        out += value;
        out += "\r\n";
    }
    out += "\r\n\r\n";
    Write(state, out.data(), out.size());
}

bool NamesProfile(const SorrelInfoBlock* block) {
    return block != nullptr && block->text != nullptr && block->moduleName != nullptr && block->ownName != nullptr;
}

// Returns why the file could not be opened ("" when it was, or when there is no memory).
std::string StartRun(FileLogState& state) {
    if (state.pLog != nullptr) state.pLog->Release();
    state.pLog = nullptr;
    auto* buffer = new (std::nothrow) CLogBuffer(4096);
    if (buffer == nullptr) return {};
    state.pLog = buffer;
    if (state.fileName.empty()) return {};  // no place for a log file: said at start-up
    if (buffer->Open(state.fileName.c_str(), state.flags & 1)) return {};
    return buffer->OpenError();
}

}  // namespace

void SetFileLogSetupHook(FileLogSetupHook hook) { g_setupHook = hook; }

intptr_t FileLogMsgProc(uint32_t message, uintptr_t privateData, uintptr_t second, intptr_t third) {
    if (message == SORREL_LOG_CAPS) return SORREL_LOGCAP_LINE_ENDS | SORREL_LOGCAP_SETUP;
    if (message == SORREL_LOG_VERDICT) return 0;
    if (message == SORREL_LOG_INSTALL) {
        auto* word = reinterpret_cast<uintptr_t*>(privateData);
        auto* state = new (std::nothrow) FileLogState;
        if (state == nullptr) return 1;
        state->fileName = harness::DefaultLogPath();
        *word = reinterpret_cast<uintptr_t>(state);
        return 0;
    }
    FileLogState* state = StateOf(privateData);
    if (state == nullptr) return 0;
    const auto* block = reinterpret_cast<const SorrelInfoBlock*>(second);
    if (message == SORREL_LOG_SETUP) {
        // The dialog is modal on the user-interface thread and outside any run.
        state->owner = reinterpret_cast<void*>(third);
        if (g_setupHook != nullptr) g_setupHook(reinterpret_cast<void*>(second), state->owner, *state);
        return 0;
    }
    std::string refused;
    {
        std::lock_guard<std::mutex> lock(g_writerMutex);
        switch (message) {
        case SORREL_LOG_RESTORE: {
            if (!NamesProfile(block)) break;
            std::string key = std::string("LogFile.") + block->ownName;
            if (auto name = sys::ProfileRead(block->text, block->moduleName, key)) state->fileName = name->substr(0, 255);
            auto append = sys::ProfileRead(block->text, block->moduleName, std::string("Append.") + block->ownName);
            bool on = append && append->size() == 3 && strncasecmp(append->c_str(), "yes", 3) == 0;
            state->flags = on ? (state->flags | 1) : (state->flags & ~1u);
            break;
        }
        case SORREL_LOG_SAVE: {
            if (!NamesProfile(block)) break;
            sys::ProfileWrite(block->text, block->moduleName, std::string("LogFile.") + block->ownName, state->fileName);
            std::string appendKey = std::string("Append.") + block->ownName;
            if (state->flags & 1)
                sys::ProfileWrite(block->text, block->moduleName, appendKey, "yes");
            else
                sys::ProfileDelete(block->text, block->moduleName, appendKey);
            break;
        }
        case SORREL_LOG_START_RUN:
            refused = StartRun(*state);
            [[fallthrough]];
        case SORREL_LOG_START_CASE:
        case SORREL_LOG_NOT_RUN:
        case SORREL_LOG_END_CASE:
        case SORREL_LOG_END_RUN: {
            const auto* record = reinterpret_cast<const logrecord_tag*>(third);
            if (record != nullptr && record->szText != nullptr) Write(*state, record->szText, std::strlen(record->szText));
            break;
        }
        case SORREL_LOG_RAW:
        case SORREL_LOG_SUMMARY: {
            const char* text = reinterpret_cast<const char*>(second);
            if (text != nullptr) Write(*state, text, std::strlen(text));
            break;
        }
        case SORREL_LOG_CONFIG:
            WriteConfiguration(*state, reinterpret_cast<const char*>(second), reinterpret_cast<const char*>(third));
            break;
        case SORREL_LOG_END:
            if (state->pLog != nullptr) state->pLog->Release();
            delete state;
            break;
        case SORREL_LOG_COMMIT:
            if (state->pLog != nullptr) state->pLog->Commit();
            break;
        case SORREL_LOG_DEFER:
            state->deferred = third != 0;
            break;
        case SORREL_LOG_DISCARD:
            if (state->pLog != nullptr) state->pLog->DiscardDeferredLog();
            break;
        default:
            break;
        }
    }
    if (!refused.empty() && message == SORREL_LOG_START_RUN) {
        // Said outside the writer's lock: the line comes back to this destination too.
        std::string line = "Error: log file \"" + state->fileName + "\" not opened: " + refused + ".";
        std::fprintf(stderr, "sorrel: %s\n", line.c_str());
        if (g_IShell != nullptr) g_IShell->Log(1, "%s", line.c_str());
    }
    return 0;
}
