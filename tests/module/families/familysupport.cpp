#include "familysupport.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <regex>

#include "harness/brannock.h"
#include "module/host/tkavrabinding.h"
#include "module/support/random.h"
#include "sys/clock.h"
#include "sys/library.h"
#include "sys/virtualclock.h"
#include "tests/common/scopedenv.h"
#include "tests/module/modulelog.h"

namespace families {
namespace {

// Before main, so the clock reads it at its first use: the virtual clock, on which no
// load of the machine can change what a case measures (the environment may set a factor).
const bool kVirtualClock = [] {
    ::setenv("SORREL_TIME_FACTOR", "virtual", 0);
    return true;
}();

// The wrapper's lines, kept whatever their class.
std::mutex g_linesMutex;
std::vector<std::string> g_lines;

void KeepWrapperLine(DWORD, const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::lock_guard<std::mutex> lock(g_linesMutex);
    g_lines.emplace_back(text);
}

// The case's own sleeps, among the wrapper's lines in the order they happened.
void KeepSleep(std::uint32_t milliseconds) {
    std::lock_guard<std::mutex> lock(g_linesMutex);
    g_lines.push_back("Sleep(" + std::to_string(milliseconds) + ")");
}

std::vector<std::string> TakeWrapperLines() {
    std::lock_guard<std::mutex> lock(g_linesMutex);
    std::vector<std::string> lines;
    lines.swap(g_lines);
    return lines;
}

bool BindWrapper() {
    static const bool bound = [] {
        if (LoadFunctionsNotLinkToLib() < 0) return false;
        return fptSetLoggingProc(KeepWrapperLine) >= 0;
    }();
    return bound;
}

// The sound library the wrapper loaded (the same file, so the same image), asked how
// many interface objects it holds; -1 when it cannot be asked.
long LiveObjects() {
    using Count = LONG (*)();
    static const Count count = [] {
        static sys::Library library;
        if (!library.Open("kavra")) return Count{nullptr};
        return reinterpret_cast<Count>(library.Symbol("KavraGetLiveObjectCount"));
    }();
    return count != nullptr ? count() : -1;
}

bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

int CaseRun::Count(const std::string& prefix) const { return static_cast<int>(Matching(prefix).size()); }

std::vector<std::string> CaseRun::Matching(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const std::string& line : wrapper) {
        if (StartsWith(line, prefix)) found.push_back(line);
    }
    return found;
}

std::vector<std::string> CaseRun::Only(std::initializer_list<const char*> prefixes) const {
    std::vector<std::string> found;
    for (const std::string& line : wrapper) {
        for (const char* prefix : prefixes) {
            if (StartsWith(line, prefix)) {
                found.push_back(line);
                break;
            }
        }
    }
    return found;
}

int CaseRun::First(const std::string& prefix) const {
    for (std::size_t i = 0; i < wrapper.size(); ++i) {
        if (StartsWith(wrapper[i], prefix)) return static_cast<int>(i);
    }
    return -1;
}

bool CaseRun::Logged(const std::string& line) const {
    for (const std::string& l : log) {
        if (l == line) return true;
    }
    return false;
}

bool CaseRun::Follows(const std::string& first, const std::string& second) const {
    for (std::size_t i = 0; i + 1 < log.size(); ++i) {
        if (log[i] == first && log[i + 1] == second) return true;
    }
    return false;
}

namespace {

// The stand-in window of the running session (every session of RunCase has one).
ScriptedFrontEnd* FrontEnd() { return dynamic_cast<ScriptedFrontEnd*>(&g_pShell->FrontEnd()); }

// `answer` < 0 leaves the stand-in's own answer.
CaseRun Run(const std::function<DWORD()>& body, const char* faults, const char* devices, DWORD seed, int answer) {
    CaseRun run;
    // This thread runs the case, as the run engine's case thread would; it holds the
    // clock until the device that plays for it is gone.
    sys::ClockParticipant caseThread("test case");
    EXPECT_TRUE(BindWrapper()) << "libtkavra.so could not be bound";
    if (!BindWrapper()) return run;
    testenv::Reference reference(devices, faults);
    ModuleLog log;
    TakeWrapperLines();
    g_dwSeed = seed;
    ScriptedFrontEnd* frontEnd = FrontEnd();
    EXPECT_NE(frontEnd, nullptr) << "the session has no stand-in window";
    if (frontEnd == nullptr) return run;
    if (answer >= 0) frontEnd->yesNoAnswer = answer;
    const sys::Clock::SleepObserver previous = sys::Clock::ObserveSleeps(KeepSleep);
    const long liveBefore = LiveObjects();
    run.result = body();
    const long liveAfter = LiveObjects();
    run.liveObjects = liveBefore < 0 || liveAfter < 0 ? -1 : liveAfter - liveBefore;
    sys::Clock::ObserveSleeps(previous);
    run.log = log.Take();
    run.wrapper = TakeWrapperLines();
    run.prompts = frontEnd->prompts;
    return run;
}

}  // namespace

CaseRun RunCase(const std::function<DWORD()>& body, const char* faults, const char* devices, DWORD seed) {
    return Run(body, faults, devices, seed, -1);
}

CaseRun RunAnswering(int answer, const std::function<DWORD()>& body, const char* faults, const char* devices,
                     DWORD seed) {
    return Run(body, faults, devices, seed, answer);
}

void ExpectReleasedAndStoppedAtFailure(const CaseRun& run) {
    EXPECT_EQ(run.Count("tKavraCreate returned KAVRA_OK"), run.Count("IKavra::Release returned 0"))
        << "a device object was not released";
    // Copies made by DuplicateSoundBuffer are buffers to release too.
    EXPECT_EQ(run.Count("IKavra::CreateSoundBuffer returned KAVRA_OK") +
                  run.Count("IKavra::DuplicateSoundBuffer returned KAVRA_OK"),
              run.Count("IKavraBuffer::Release returned 0"))
        << "a buffer was not released";
    EXPECT_EQ(run.liveObjects, 0) << "the sound library still holds objects after the case";
    // A call line names the call and its arguments before it is made.
    static const std::regex call(R"(^(tKavra\w+|IKavra\w*::\w+)\()");
    bool failed = false;
    for (const std::string& line : run.wrapper) {
        if (failed) {
            EXPECT_FALSE(std::regex_search(line, call)) << "called after a failure: " << line;
        }
        if (line.find(" failed: ") != std::string::npos) failed = true;
    }
}

void ExpectPasses(const CaseRun& run) {
    EXPECT_EQ(run.result, DWORD{TPR_PASS});
    EXPECT_FALSE(run.Logged(kFailBannerLine));
    ExpectReleasedAndStoppedAtFailure(run);
}

void ExpectFails(const CaseRun& run, DWORD result, const char* failLine) {
    EXPECT_EQ(run.result, result);
    EXPECT_TRUE(run.Logged(kFailBannerLine));
    if (failLine != nullptr) {
        EXPECT_TRUE(run.Follows(failLine, kFailBannerLine));
    }
    ExpectReleasedAndStoppedAtFailure(run);
}

std::string CaseName(const char* id) {
    std::string name = std::string("Case") + id;
    for (char& ch : name) {
        if (ch == '.') ch = '_';
    }
    return name;
}

std::string Identifier(std::string text) {
    for (char& ch : text) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    }
    return text;
}

std::vector<std::string> Repeated(const std::vector<std::string>& pattern, int times) {
    std::vector<std::string> lines;
    for (int i = 0; i < times; ++i) lines.insert(lines.end(), pattern.begin(), pattern.end());
    return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

std::vector<std::string> LoadedFiles(const CaseRun& run) {
    static const std::string prefix = "Attempting to load wave file: ";
    std::vector<std::string> files;
    for (const std::string& line : run.log) {
        if (StartsWith(line, prefix)) files.push_back(line.substr(prefix.size()));
    }
    return files;
}

}  // namespace families
