// Restoring the harness's settings from a settings file: any file restores, and the
// settings it gives survive a save and a second restore unchanged (the second save
// writes the same file as the first). Also the two number parsers on their own.
// Input: the lines of the module's section (the file may open further sections).
// Everything lives in a scratch directory made at start-up; nothing of the user's
// is read or written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <unistd.h>

#include "fixture.h"
#include "harness/settingsvalues.h"
#include "tests/fuzz/fuzzcheck.h"

namespace {

struct Scratch {
    std::string home;
    std::string baseline;
    std::string settings;
    std::unique_ptr<HarnessSession> session;
};
Scratch* g_scratch = nullptr;

void RemoveScratch() {
    if (g_scratch == nullptr) return;
    std::error_code ignored;
    std::filesystem::remove_all(g_scratch->home, ignored);
}

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void Write(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    FUZZ_CHECK(out.good());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Every save syncs the file to disk; memory-backed storage keeps that cheap.
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    if ((tmp == nullptr || *tmp == '\0') && ::access("/dev/shm", W_OK | X_OK) == 0) base = "/dev/shm";
    std::string pattern = base + "/sorrel-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    g_scratch = new Scratch{pattern, pattern + "/baseline.ini", pattern + "/settings.ini", nullptr};
    std::atexit(RemoveScratch);
    // The default profile, the log file and the plug-in directories all point into
    // the scratch directory.
    for (const char* variable : {"SORREL_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME"})
        ::setenv(variable, g_scratch->home.c_str(), 1);
    Fixture().Reset();
    g_scratch->session = std::make_unique<HarnessSession>("", false);
    if (!g_scratch->session->Start()) std::abort();
    CBrannock& shell = *g_scratch->session->shell;
    shell.SetFlags(SF_QUIET);
    // What every input starts from, so each run is the same whatever ran before.
    shell.SetSettingsFile(g_scratch->baseline);
    shell.SaveCurrentSettings(FALSE);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);

    FontDescription font;
    if (ParseFontAttr(input, font)) FUZZ_CHECK(font.height <= 0 && font.weight >= 0);
    WindowRect rect{};
    if (ParsePosition(input, rect) == PositionValue::Valid)
        FUZZ_CHECK(rect.right >= rect.left && rect.bottom >= rect.top);

    CBrannock& shell = *g_scratch->session->shell;
    shell.SetSettingsFile(g_scratch->baseline);
    shell.RestorePreviousSettings(FALSE);

    Write(g_scratch->settings, "[" + shell.ModuleName() + "]\n" + input);
    shell.SetSettingsFile(g_scratch->settings);
    shell.RestorePreviousSettings(FALSE);
    FUZZ_CHECK(shell.Selection().size() <= shell.SelectionCapacity());
    shell.SaveCurrentSettings(FALSE);
    const std::string saved = Read(g_scratch->settings);
    shell.RestorePreviousSettings(FALSE);
    shell.SaveCurrentSettings(FALSE);
    FUZZ_CHECK(Read(g_scratch->settings) == saved);
    // What the restores posted to the window is handled, so nothing piles up.
    g_scratch->session->Pump();
    return 0;
}
