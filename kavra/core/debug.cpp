#include "kavra/core/debug.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace kavra {
namespace {

std::atomic<DWORD> g_level{0};
std::atomic<LPKAVRADEBUGPROC> g_proc{nullptr};

}  // namespace

void SetDebugLevel(DWORD level) { g_level.store(level, std::memory_order_relaxed); }

void SetDebugProc(LPKAVRADEBUGPROC proc) { g_proc.store(proc, std::memory_order_relaxed); }

bool DebugEnabled(DWORD level) { return level != 0 && level <= g_level.load(std::memory_order_relaxed); }

void Dpf(DWORD level, const char* format, ...) {
    if (!DebugEnabled(level)) return;
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (LPKAVRADEBUGPROC proc = g_proc.load(std::memory_order_relaxed)) {
        proc(level, line);
    } else {
        std::fprintf(stderr, "kavra: %s\n", line);
    }
}

HRESULT Refuse(HRESULT status, const char* call, const char* why) {
    Dpf(1, "%s: %s (0x%08x)", call, why, static_cast<unsigned>(status));
    return status;
}

}  // namespace kavra
