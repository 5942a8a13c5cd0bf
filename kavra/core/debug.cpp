/*
 * Routes formatted debug text either to a process-wide callback or to stderr. The level threshold
 * and the callback are relaxed atomics shared by all threads. Dpf formats only when its level
 * passes DebugEnabled, Notice always writes at level 0, and Refuse logs at level 1 and then
 * returns the status it was given.
 */
#include "kavra/core/debug.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace kavra {
namespace {

std::atomic<DWORD> g_level{0};
std::atomic<LPKAVRADEBUGPROC> g_proc{nullptr};

__attribute__((format(printf, 2, 0))) void Write(DWORD level, const char* format, va_list args) {
    char line[512];
    // Output longer than 511 characters is truncated, and vsnprintf always terminates the buffer.
    std::vsnprintf(line, sizeof line, format, args);
    if (LPKAVRADEBUGPROC proc = g_proc.load(std::memory_order_relaxed)) {
        proc(level, line);
    } else {
        std::fprintf(stderr, "kavra: %s\n", line);
    }
}

}  // namespace

void SetDebugLevel(DWORD level) { g_level.store(level, std::memory_order_relaxed); }

void SetDebugProc(LPKAVRADEBUGPROC proc) { g_proc.store(proc, std::memory_order_relaxed); }

// Level 0 never passes here, so with the default threshold of 0 Dpf writes nothing.
bool DebugEnabled(DWORD level) { return level != 0 && level <= g_level.load(std::memory_order_relaxed); }

void Dpf(DWORD level, const char* format, ...) {
    if (!DebugEnabled(level)) return;
    va_list args;
    va_start(args, format);
    Write(level, format, args);
    va_end(args);
}

void Notice(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Write(0, format, args);
    va_end(args);
}

HRESULT Refuse(HRESULT status, const char* call, const char* why) {
    Dpf(1, "%s: %s (0x%08x)", call, why, static_cast<unsigned>(status));
    return status;
}

}  // namespace kavra
