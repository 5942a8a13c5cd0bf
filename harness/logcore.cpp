// The producer side of logging: formatting, indenting, line ends, level checks and
// the queue that carries raw lines from a worker thread to the user-interface thread.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "harness/testshell.h"
#include "sys/clock.h"

int FormatInto(char* buffer, std::size_t size, const char* format, va_list args) {
    if (size == 0) return 0;
    if (format == nullptr) {
        buffer[0] = '\0';
        return 0;
    }
    int n = std::vsnprintf(buffer, size, format, args);
    if (n < 0) {
        buffer[0] = '\0';
        return 0;
    }
    return n < static_cast<int>(size) ? n : static_cast<int>(size) - 1;
}

std::unique_lock<std::timed_mutex> CTestShell::LockLog(std::uint32_t milliseconds) {
    // A deadline on the system clock: the timed lock the sanitizers understand.
    return std::unique_lock<std::timed_mutex>(m_logLock,
                                              std::chrono::system_clock::now() + sys::Clock::RealDuration(milliseconds));
}

void CTestShell::SignalDrained() {
    {
        std::lock_guard<std::mutex> guard(m_drainMutex);
        ++m_drainGeneration;
    }
    m_drainSignal.notify_all();
}

char* CTestShell::FixString(DWORD type, char* buffer, DWORD size) {
    if (buffer == nullptr || size < 3) return buffer;
    const std::size_t indent = type == 0 ? 4u * m_dwIndent.load() : 0u;
    const char* text = buffer;
    std::size_t length = strnlen(buffer, size);

    // Each LF (with a CR right before it, if any) becomes CR LF plus the indent.
    std::string out(indent, ' ');
    out.reserve(length + 16);
    for (std::size_t i = 0; i < length; ++i) {
        char c = text[i];
        if (c == '\r' && i + 1 < length && text[i + 1] == '\n') continue;
        if (c == '\n') {
            out += "\r\n";
            out.append(indent, ' ');
        } else {
            out += c;
        }
    }
    out += "\r\n";
    // Whatever would not fit the buffer is cut; the result always ends in CR LF.
    if (out.size() + 1 > size) {
        out.resize(size - 3);
        out += "\r\n";
    }
    char* start = buffer + size - (out.size() + 1);
    std::memcpy(start, out.c_str(), out.size() + 1);
    return start;
}

long CTestShell::LogFormatted(DWORD type, DWORD level, const char* format, va_list args) {
    if (level > m_dwMaxLevel.load()) return 0;
    char buffer[kFormatBufferSize];
    int length = FormatInto(buffer, sizeof buffer, format, args);
    LogRawIndirect(type, level, FixString(type, buffer, sizeof buffer));
    return length;
}

long CTestShell::Log(DWORD level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const long length = LogFormatted(0, level, format, args);
    va_end(args);
    return length;
}

long CTestShell::LogEx(DWORD type, DWORD level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const long length = LogFormatted(type, level, format, args);
    va_end(args);
    return length;
}

DWORD CTestShell::LogSummary(DWORD level, const char* format, ...) {
    if (level > m_dwMaxLevel.load()) return 0;
    char buffer[kFormatBufferSize];
    va_list args;
    va_start(args, format);
    int length = FormatInto(buffer, sizeof buffer, format, args);
    va_end(args);
    char* text = FixString(0, buffer, sizeof buffer);
    char* cr = text + std::strlen(text) - 2;
    // Delivered on the calling thread, not queued; the log lock keeps it from
    // meeting a raw line inside a destination.
    if (!m_bLogReady) return static_cast<DWORD>(length);
    const auto lock = LockLog(kLogLockWaitMs);
    if (lock) LogMsg(LOG_SUMMARY, 0, level, reinterpret_cast<uintptr_t>(text), reinterpret_cast<intptr_t>(cr));
    return static_cast<DWORD>(length);
}

long CTestShell::LogStatusBar(const char* format, ...) {
    if ((m_dwFlags.load() & SF_STATUSBAR) == 0) return 0;
    char buffer[kFormatBufferSize];
    va_list args;
    va_start(args, format);
    int length = FormatInto(buffer, sizeof buffer, format, args);
    va_end(args);
    if (!m_bLogReady) return length;
    auto lock = LockLog(kLogLockWaitMs);
    if (!lock) return length;
    if (m_bQueueMode) {
        m_szPendingStatus.assign(buffer, strnlen(buffer, 511));
        m_bStatusPending = true;
        lock.unlock();
        m_frontEnd.Wake();
        return length;
    }
    m_frontEnd.SetStatusText(0, buffer);
    return length;
}

void CTestShell::LogStdErrorString(DWORD error) {
    char text[256];
    // The GNU strerror_r returns the text (possibly not in the buffer).
    const char* message = strerror_r(static_cast<int>(error), text, sizeof text);
    std::string cleaned = message != nullptr && *message != '\0' ? message : "???";
    for (char& c : cleaned) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    Log(0, " [ GetLastError() returned %d (0x%X) - %s ].", static_cast<int>(error), error, cleaned.c_str());
}

void CTestShell::SendToDestinations(uint32_t message, intptr_t third) {
    for (auto& d : m_destinations) {
        if (d.procedure != nullptr) d.procedure(message, d.privateData, 0, third);
    }
}

// From a worker, deferral switches travel through the queue behind the lines logged
// before them, so a discard cannot miss a line that is still on its way.
void CTestShell::DeferralMessage(uint32_t message, intptr_t third) {
    if (!OnUserInterfaceThread() && m_bLogReady) {
        bool queued = false;
        if (const auto lock = LockLog(kLogLockWaitMs)) queued = m_bQueueMode;
        if (queued) {
            char empty[] = "";
            Enqueue(kDeferralMarker, static_cast<DWORD>(message * 2 + (third != 0 ? 1 : 0)), empty);
            return;
        }
    }
    SendToDestinations(message, third);
}

void CTestShell::SetDeferredLogging(BOOL on) { DeferralMessage(SORREL_LOG_DEFER, on ? 1 : 0); }
void CTestShell::CommitLog() { DeferralMessage(SORREL_LOG_COMMIT, 0); }
void CTestShell::DiscardDeferredLog() { DeferralMessage(SORREL_LOG_DISCARD, 0); }

UINT CTestShell::IncrementIndent() { return m_dwIndent.fetch_add(1); }

UINT CTestShell::DecrementIndent() {
    DWORD before = m_dwIndent.load();
    while (before != 0 && !m_dwIndent.compare_exchange_weak(before, before - 1)) {
    }
    return before;
}

void CTestShell::LogRawIndirect(DWORD type, DWORD level, char* text) {
    Enqueue(type, level, text);
}

void CTestShell::Enqueue(DWORD type, DWORD level, char* text) {
    if (!m_bLogReady) return;
    auto lock = LockLog(kLogLockWaitMs);
    if (!lock) return;
    const std::size_t length = std::strlen(text);
    const std::size_t entry = length + 9;
    while (m_bQueueMode) {
        if (entry > kLogQueueSize) return;
        if (m_cbQueue + entry <= kLogQueueSize) {
            char* at = m_queue->data() + m_cbQueue;
            std::memcpy(at, &type, 4);
            std::memcpy(at + 4, &level, 4);
            std::memcpy(at + 8, text, length + 1);
            bool wasEmpty = m_cbQueue == 0;
            m_cbQueue += entry;
            lock.unlock();
            if (wasEmpty) m_frontEnd.Wake();
            return;
        }
        // Full. The user-interface thread is the one that drains it, so when it is
        // the writer (a dialog logging while a case waits) it delivers in place.
        if (OnUserInterfaceThread()) {
            DeliverQueueLocked();
            continue;
        }
        // Anyone else gives the user-interface thread up to 10 ms to drain it, then retries.
        std::uint64_t generation;
        {
            std::lock_guard<std::mutex> guard(m_drainMutex);
            generation = m_drainGeneration;
        }
        lock.unlock();
        m_frontEnd.Wake();
        {
            std::unique_lock<std::mutex> wait(m_drainMutex);
            m_drainSignal.wait_for(wait, sys::Clock::RealDuration(10),
                                   [&] { return m_drainGeneration != generation; });
        }
        lock = LockLog(1000);
        if (!lock) return;
    }
    if (type == kDeferralMarker) {
        lock.unlock();
        SendToDestinations(level / 2, level % 2);
        return;
    }
    LogMsg(LOG_RAW, type, level, reinterpret_cast<uintptr_t>(text),
           reinterpret_cast<intptr_t>(text + length - 2));
}

void CTestShell::ActiveLog() {
    if (!m_bLogReady) return;
    bool drained = false;
    if (const auto lock = LockLog(kLogLockWaitMs)) {
        drained = DeliverQueueLocked();
        if (m_bStatusPending) {
            m_bStatusPending = false;
            m_frontEnd.SetStatusText(0, m_szPendingStatus);
        }
    }
    if (drained) SignalDrained();
}

bool CTestShell::DeliverQueueLocked() {
    std::size_t at = 0;
    while (at + 9 <= m_cbQueue) {
        char* entry = m_queue->data() + at;
        DWORD type, level;
        std::memcpy(&type, entry, 4);
        std::memcpy(&level, entry + 4, 4);
        char* text = entry + 8;
        std::size_t length = std::strlen(text);
        if (type == kDeferralMarker)
            SendToDestinations(level / 2, level % 2);
        else
            LogMsg(LOG_RAW, type, level, reinterpret_cast<uintptr_t>(text),
                   reinterpret_cast<intptr_t>(text + length - 2));
        at += length + 9;
    }
    const bool drained = m_cbQueue != 0;
    m_cbQueue = 0;
    return drained;
}

void CTestShell::SetQueueMode(bool on) {
    if (!m_bLogReady) return;
    if (const auto lock = LockLog(kLogLockWaitMs)) m_bQueueMode = on;
}

void CTestShell::LogMsg(DWORD kind, DWORD type, DWORD level, uintptr_t second, intptr_t third) {
    std::vector<std::string> incomplete;  // destinations that could not write all of this run
    for (auto& d : m_destinations) {
        if (d.level == 0 || d.level < level) continue;
        if (kind < LOG_STARTRUN || kind > LOG_ENDRUN) return;
        if (kind == LOG_RAW && d.logType != type) continue;
        char* cr = nullptr;
        if (kind == LOG_RAW || kind == LOG_SUMMARY) {
            cr = reinterpret_cast<char*>(third);
        } else if (kind != LOG_CONFIG && third != 0) {
            cr = reinterpret_cast<logrecord_tag*>(third)->pEnd;
        }
        // Destinations that do not ask for line ends see the text without its final CR LF.
        bool cut = cr != nullptr && (d.flags & SORREL_LOGCAP_LINE_ENDS) == 0;
        if (cut) *cr = '\0';
        const intptr_t answer = d.procedure != nullptr ? d.procedure(kind, d.privateData, second, third) : 0;
        if (cut) *cr = '\r';
        if (kind == LOG_ENDRUN && answer != 0) incomplete.push_back(d.name);
    }
    // After the loop: the line goes to every destination, these included.
    for (const std::string& name : incomplete) {
        m_bOutputMissing = true;
        Log(1, "Error: the log destination \"%s\" could not write all of this run's output; the run's report is "
               "incomplete.", name.c_str());
    }
}
