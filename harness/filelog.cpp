// The "Log File" destination: writes every record, raw line, summary and
// configuration block to a file reopened at the start of each run.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <memory>
#include <new>
#include <string>

#include "harness/contract.h"
#include "harness/filelog.h"
#include "harness/logdestination.h"
#include "harness/paths.h"
#include "plugins/destination.h"
#include "sys/profile.h"

namespace {

FileLogSetupHook g_setupHook = nullptr;

// A module may switch deferral, commit or discard from the worker thread while the
// user-interface thread delivers queued lines, and a summary logged on the worker
// arrives on the worker: the writer and the switch are shared by both threads.
std::mutex g_writerMutex;

// A write that fails is said on standard error at once; the log's other destinations
// hear of it at the next record (SayWriteError), where logging is allowed.
void NoteWriteFailure(FileLogState& state, int error) {
    if (!state.opened || !state.writeError.empty()) return;
    state.writeError = error != 0 ? std::strerror(error) : "the write failed";
    std::fprintf(stderr, "sorrel: Error: log file \"%s\" not fully written: %s.\n", state.fileName.c_str(),
                 state.writeError.c_str());
}

void Write(FileLogState& state, const char* text, std::size_t length) {
    if (state.pLog == nullptr || length == 0) return;
    errno = 0;
    if (!state.pLog->Log(text, static_cast<DWORD>(length), state.deferred)) NoteWriteFailure(state, errno);
}

void WriteConfiguration(FileLogState& state, const char* title, const char* list) {
    std::string out = title != nullptr ? title : "Configuration:";
    out += "\r\n";
    const auto pairs = sorrel::ParsePairList(list, sorrel::PairListEnd::AfterEmptyValue);
    const std::size_t longest = sorrel::LongestName(pairs);
    for (const sorrel::NameValue& pair : pairs) {
        out.append(longest + 4 - pair.name.size(), ' ');
        out += pair.name;
        out += " = ";
        out += pair.value;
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
    state.opened = false;
    state.writeError.clear();
    state.writeErrorSaid = false;
    auto* buffer = new (std::nothrow) CLogBuffer(4096);
    if (buffer == nullptr) return {};
    state.pLog = buffer;
    if (state.fileName.empty()) return {};  // no place for a log file: said at start-up
    if (buffer->Open(state.fileName.c_str(), state.flags & 1)) {
        state.opened = true;
        return {};
    }
    return buffer->OpenError();
}

// The destination object: the state plus what each message does with it.
class FileLog final : public sorrel::Destination {
public:
    static constexpr intptr_t kCapabilities = SORREL_LOGCAP_LINE_ENDS | SORREL_LOGCAP_SETUP;

    static std::unique_ptr<FileLog> Install(const SorrelInfoBlock*) {
        auto log = std::make_unique<FileLog>();
        log->state_.fileName = harness::DefaultLogPath();
        return log;
    }

    void Restore(const SorrelInfoBlock& block) override {
        if (!NamesProfile(&block)) return;
        std::lock_guard<std::mutex> lock(g_writerMutex);
        std::string key = std::string("LogFile.") + block.ownName;
        if (auto name = sys::ProfileRead(block.text, block.moduleName, key)) state_.fileName = name->substr(0, 255);
        auto append = sys::ProfileRead(block.text, block.moduleName, std::string("Append.") + block.ownName);
        bool on = append && append->size() == 3 && strncasecmp(append->c_str(), "yes", 3) == 0;
        state_.flags = on ? (state_.flags | 1) : (state_.flags & ~1u);
    }
    void Save(const SorrelInfoBlock& block) override {
        if (!NamesProfile(&block)) return;
        std::lock_guard<std::mutex> lock(g_writerMutex);
        sys::ProfileWrite(block.text, block.moduleName, std::string("LogFile.") + block.ownName, state_.fileName);
        std::string appendKey = std::string("Append.") + block.ownName;
        if (state_.flags & 1)
            sys::ProfileWrite(block.text, block.moduleName, appendKey, "yes");
        else
            sys::ProfileDelete(block.text, block.moduleName, appendKey);
    }
    void Record(uint32_t kind, uintptr_t, const logrecord_tag& record) override {
        std::string refused;
        std::string failedWrite;
        {
            std::lock_guard<std::mutex> lock(g_writerMutex);
            if (kind == SORREL_LOG_START_RUN) {
                refused = StartRun(state_);
                openRefused_ = !refused.empty();
            }
            if (record.szText != nullptr) Write(state_, record.szText, std::strlen(record.szText));
            if (!state_.writeError.empty() && !state_.writeErrorSaid) {
                state_.writeErrorSaid = true;
                failedWrite = state_.writeError;
            }
        }
        // Said outside the writer's lock: the lines come back to this destination too.
        if (!refused.empty()) {
            std::string line = "Error: log file \"" + state_.fileName + "\" not opened: " + refused + ".";
            std::fprintf(stderr, "sorrel: %s\n", line.c_str());
            if (g_IShell != nullptr) g_IShell->Log(1, "%s", line.c_str());
        }
        if (!failedWrite.empty() && g_IShell != nullptr) {
            g_IShell->Log(1, "Error: log file \"%s\" not fully written: %s; lines are missing from it.",
                          state_.fileName.c_str(), failedWrite.c_str());
        }
    }
    bool OutputIncomplete() override {
        std::lock_guard<std::mutex> lock(g_writerMutex);
        return openRefused_ || !state_.writeError.empty();
    }
    void Text(uint32_t, const char* text) override {
        std::lock_guard<std::mutex> lock(g_writerMutex);
        Write(state_, text, std::strlen(text));
    }
    void Configuration(const char* title, const char* pairs) override {
        std::lock_guard<std::mutex> lock(g_writerMutex);
        WriteConfiguration(state_, title, pairs);
    }
    void Setup(void* instance, void* owner) override {
        // The dialog is modal on the user-interface thread and outside any run; it
        // edits a copy, so the writer's lock is not held while it is open.
        if (g_setupHook == nullptr) return;
        FileLogState edited;
        {
            std::lock_guard<std::mutex> lock(g_writerMutex);
            edited.flags = state_.flags;
            edited.fileName = state_.fileName;
        }
        edited.owner = owner;
        g_setupHook(instance, owner, edited);
        std::lock_guard<std::mutex> lock(g_writerMutex);
        state_.owner = owner;
        state_.flags = edited.flags;
        state_.fileName = edited.fileName;
    }
    std::string FileName() {
        std::lock_guard<std::mutex> lock(g_writerMutex);
        return state_.fileName;
    }
    void Commit() override {
        std::lock_guard<std::mutex> lock(g_writerMutex);
        errno = 0;
        if (state_.pLog != nullptr && !state_.pLog->Commit()) NoteWriteFailure(state_, errno);
    }
    void Defer(bool on) override {
        std::lock_guard<std::mutex> lock(g_writerMutex);
        state_.deferred = on;
    }
    void Discard() override {
        std::lock_guard<std::mutex> lock(g_writerMutex);
        if (state_.pLog != nullptr) state_.pLog->DiscardDeferredLog();
    }
    void End(const SorrelInfoBlock*) override {
        std::lock_guard<std::mutex> lock(g_writerMutex);
        if (state_.pLog != nullptr) state_.pLog->Release();
        state_.pLog = nullptr;
    }

private:
    FileLogState state_;
    bool openRefused_ = false;  // this run's file could not be opened
};

}  // namespace

void SetFileLogSetupHook(FileLogSetupHook hook) { g_setupHook = hook; }

intptr_t FileLogMsgProc(uint32_t message, uintptr_t privateData, uintptr_t second, intptr_t third) {
    return sorrel::DestinationProc<FileLog>(message, privateData, second, third);
}

std::string FileLogName(const LogDestination& destination) {
    // Only this procedure's private word points at a FileLog.
    if (destination.procedure != FileLogMsgProc || destination.level == 0 || destination.privateData == 0) return {};
    auto* log = static_cast<FileLog*>(reinterpret_cast<sorrel::Destination*>(destination.privateData));
    return log->FileName();
}
