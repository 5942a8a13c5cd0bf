// The RIFF/WAVE parser the test families load their sounds with: any file is either
// refused or gives a format and a sample range that lies inside the file.
// Input: the file.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "harness/contract.h"
#include "module/support/waveres.h"
#include "tests/fuzz/fuzzcheck.h"

namespace {

// A shell that formats every log line (so the format and its arguments are checked
// too) and drops it.
class QuietShell final : public ITestShell {
public:
    long Log(DWORD, const char* format, ...) override {
        va_list args;
        va_start(args, format);
        Format(format, args);
        va_end(args);
        return 0;
    }
    long LogEx(DWORD, DWORD, const char* format, ...) override {
        va_list args;
        va_start(args, format);
        Format(format, args);
        va_end(args);
        return 0;
    }
    DWORD LogSummary(DWORD, const char*, ...) override { return 0; }
    long LogStatusBar(const char*, ...) override { return 0; }
    void LogStdErrorString(DWORD) override {}
    void SetDeferredLogging(BOOL) override {}
    void CommitLog() override {}
    void DiscardDeferredLog() override {}
    int GetProfileStringA(const char*, const char*, char* buffer, UINT size) override {
        if (size > 0) buffer[0] = '\0';
        return 0;
    }
    int WriteProfileStringA(const char*, const char*) override { return 0; }
    UINT GetProfileIntA(const char*, UINT defaultValue) override { return defaultValue; }
    int WriteProfileInt(const char*, UINT) override { return 0; }
    UINT GetProfileBinary(const char*, BYTE*, UINT) override { return 0; }
    UINT GetProfileBinarySize(const char*) override { return 0; }
    int WriteProfileBinary(const char*, const BYTE*, UINT) override { return 0; }
    UINT IncrementIndent() override { return 0; }
    UINT DecrementIndent() override { return 0; }
    BOOL RequestAbort() override { return FALSE; }
    BOOL RequestAbortWithPM() override { return FALSE; }
    void Randomize() override {}
    DWORD Random() override { return 0; }
    DWORD GetRandomSeed() override { return 0; }
    void SetRandomSeed(DWORD) override {}
    BOOL InstallMenuItem(const char*, const char*, UINT) override { return FALSE; }
    UINT GetString(char* buffer, UINT size, UINT) override {
        if (size > 0) buffer[0] = '\0';
        return 0;
    }
    long GetMetric(UINT) override { return 0; }

private:
    static void Format(const char* format, va_list args) {
        char line[1024];
        std::vsnprintf(line, sizeof line, format, args);
    }
};

QuietShell g_shell;
volatile unsigned g_sink;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    g_IShell = &g_shell;
    // A copy of exactly the input's size, so a read past the file's end shows.
    const std::vector<BYTE> file(data, data + size);
    const BYTE* begin = file.data();
    const BYTE* end = begin + file.size();
    WaveCursor cursor{begin, end};
    tWAVEFORMATEX format{};
    DWORD dataSize = 0xFFFFFFFF;
    if (ReadWaveFileWaveFormat(&cursor, &format, &dataSize) == KAVRA_OK) {
        FUZZ_CHECK(format.wFormatTag == WAVE_FORMAT_PCM);
        FUZZ_CHECK(cursor.at >= begin + 12 && cursor.at <= cursor.end && cursor.end <= end);
        FUZZ_CHECK(cursor.Remaining() == dataSize);
        // The whole sample range can be read.
        unsigned sum = 0;
        for (const BYTE* p = cursor.at; p < cursor.end; ++p) sum += *p;
        g_sink = sum;
    }
    return 0;
}
