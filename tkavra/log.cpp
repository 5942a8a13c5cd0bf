/*
 * Keeps the installed logging procedure and one level per message class in atomics, so any thread
 * may log or reconfigure. Every message is formatted before it is handed to the procedure at its
 * class's level.
 */
#include "tkavra/log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "kavra/statusnames.h"

namespace tkavra {
namespace {

std::atomic<TKAVRALOGPROC> g_proc{nullptr};
// Until the module sets them: the levels its normal set-up uses.
std::atomic<DWORD> g_levels[5] = {2, 3, 4, 8, 15};

}  // namespace

void SetProc(TKAVRALOGPROC proc) { g_proc.store(proc); }

void SetLevel(MessageClass type, DWORD level) { g_levels[static_cast<int>(type)].store(level); }

void Log(MessageClass type, const char* format, ...) {
    TKAVRALOGPROC proc = g_proc.load();
    if (proc == nullptr) return;
    char text[1024];
    va_list args;
    va_start(args, format);
    // Messages longer than 1023 characters are cut off. The text is passed through "%s" so that a
    // % inside it is not read as a format.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    proc(g_levels[static_cast<int>(type)].load(), "%s", text);
}

std::string Format(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    // Results longer than 511 characters are truncated.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

void LogFormatDetails(const tWAVEFORMATEX* format) {
    if (format == nullptr) return;
    Log(MessageClass::Details, "  tag %u, %u channels, %u Hz, %u bits, block %u, %u bytes/s", format->wFormatTag,
        format->nChannels, format->nSamplesPerSec, format->wBitsPerSample, format->nBlockAlign,
        format->nAvgBytesPerSec);
}

void LogLockedRegions(void* const* audio1, const DWORD* bytes1, void* const* audio2, const DWORD* bytes2) {
    Log(MessageClass::Details, "  %p (%u bytes), %p (%u bytes)", *audio1, *bytes1, audio2 ? *audio2 : nullptr,
        bytes2 ? *bytes2 : 0u);
}

std::string GuidText(const GUID* guid) {
    if (guid == nullptr) return "null";
    const GUID& g = *guid;
    return Format("{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3, g.Data4[0],
                  g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
}

void ForwardKavraLine(DWORD level, const char* line) {
    if (level != 0) {
        // The library's own level stays in the text as DPF(n), while the message goes out at the
        // Verbose class level.
        Log(MessageClass::Verbose, "DPF(%u): %s", level, line);
        return;
    }
    if (TKAVRALOGPROC proc = g_proc.load()) proc(1, "WARNING: %s", line);
}

HRESULT Outcome(const char* call, HRESULT status) {
    const unsigned raw = static_cast<unsigned>(status);
    // The status is cast to unsigned so that %08x prints a negative code as its full 32-bit
    // pattern beside the name from KavraStatusName.
    if (status < 0) Log(MessageClass::Critical, "%s failed: %s (0x%08x)", call, KavraStatusName(status), raw);
    Log(MessageClass::Terse, "%s returned %s (0x%08x)", call, KavraStatusName(status), raw);
    return status;
}

}  // namespace tkavra
