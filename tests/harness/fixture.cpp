/*
 * Provides the doubles and helpers that the harness tests share. Recorder is one process-wide log
 * destination that copies each message it is sent into a locked list. The fixture module is a
 * CTestModule whose case table is fixed but whose hook answers and case bodies come from the
 * global FixtureControl. ScratchHome points the harness home variable at a temporary directory.
 * HarnessSession builds the front end, shell and module, publishes them in the harness globals and
 * takes them down again. The module reads idMajor, idMinor and emptyTable when the session's
 * constructor calls the factory, so a test must set them before it creates the session.
 */
#include "fixture.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "harness/paths.h"
#include "sys/library.h"

// The function-local static is made on first use and shared, which lets the static Procedure reach
// the same list that the tests read.
Recorder& Recorder::Instance() {
    static Recorder recorder;
    return recorder;
}

// The caps query answers from wantLineEnds, and messages outside the run range are ignored. Raw
// and summary text arrive in second. A configuration block has its title in second and a
// NUL-separated name/value list in third, so "a\0b\0c\0d\0\0" is stored as "a=b;c=d;". Every other
// message is a record whose szText comes from third, with second kept as its result or status.
intptr_t Recorder::Procedure(uint32_t message, uintptr_t, uintptr_t second, intptr_t third) {
    Recorder& self = Instance();
    if (message == SORREL_LOG_CAPS) return self.wantLineEnds ? SORREL_LOGCAP_LINE_ENDS : 0;
    // This assumes that all run messages are numbered between START_RUN and END_RUN.
    if (message < SORREL_LOG_START_RUN || message > SORREL_LOG_END_RUN) return 0;
    Recorded entry{message, {}, 0, {}};
    if (message == SORREL_LOG_RAW || message == SORREL_LOG_SUMMARY) {
        entry.text = reinterpret_cast<const char*>(second);
    } else if (message == SORREL_LOG_CONFIG) {
        if (second != 0) entry.title = reinterpret_cast<const char*>(second);
        // The loop stops at an empty name, which is the list's final NUL. A null list leaves the
        // text empty.
        for (const char* p = reinterpret_cast<const char*>(third); p != nullptr && *p != '\0';) {
            std::string name = p;
            p += name.size() + 1;
            std::string value = p;
            p += value.size() + 1;
            entry.text += name + "=" + value + ";";
        }
    } else {
        entry.text = reinterpret_cast<const logrecord_tag*>(third)->szText;
        entry.second = second;
    }
    // The entry is built from the caller's buffers first, so the lock covers only the push onto
    // the shared list.
    std::lock_guard<std::mutex> lock(self.mutex_);
    self.messages_.push_back(entry);
    return 0;
}

void Recorder::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.clear();
    // Clear also sets wantLineEnds back to true, and the HarnessSession constructor calls Clear,
    // so a test that wants no line ends has to set the flag afterwards.
    wantLineEnds = true;
}

// It returns a copy taken under the lock, so callers can iterate without holding the lock.
std::vector<Recorded> Recorder::Messages() {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
}

std::vector<std::string> Recorder::Texts(DWORD kind) {
    std::vector<std::string> texts;
    for (const auto& m : Messages())
        if (m.kind == kind) texts.push_back(m.text);
    return texts;
}

// Configuration entries are left out because their text is the "a=b;" pair form rather than
// written output.
std::string Recorder::Transcript() {
    std::string all;
    for (const auto& m : Messages())
        if (m.kind != SORREL_LOG_CONFIG) all += m.text;
    return all;
}

namespace {

// This is the one control block. The case functions, the module and Fixture() all use it.
FixtureControl g_fixture;

// It is declared before the table because the table stores the addresses of its instantiations.
template <int Row>
DWORD FixtureCase();

// Leading spaces in a name set its depth, so the passing case's path is "Fixture
// Root\Automatic\Passing case". Only rows with a function are cases. The order must match the
// FixtureRow enum, because each FixtureCase<Row> passes its own index to the shell.
const tcinfo_tag kTable[kFixtureRows] = {
    {"", "Fixture Root", 0, nullptr},
    {"", " Automatic", 0, nullptr},
    {"1", "  Passing case", 0, FixtureCase<kPassingRow>},
    {"2", "  Failing case  ", 0, FixtureCase<kFailingRow>},
    {"3", "  Manual case", TCF_MANUAL | 0x100, FixtureCase<kManualRow>},
    {"", " Nested", 0, nullptr},
    {"", "  Deeper", 0, nullptr},
    {"prefix:12  ", "   Deep case", 0, FixtureCase<kDeepRow>},
    {"5", "  Inline case", TCF_NOTHREAD, FixtureCase<kInlineRow>},
    {"", "Second Root", 0, nullptr},
    {"   ", " Spaces ID", 0, nullptr},
    {"6", " Other case", 0, FixtureCase<kOtherRow>},
};

template <int Row>
DWORD FixtureCase() {
    char id[32];
    // HarnessSession sets g_pShell to a CBrannock, so the cast relies on a live session. For
    // kDeepRow the ID returned is "12".
    static_cast<CBrannock*>(g_pShell)->GetCaseID(Row, id, sizeof id);
    {
        std::lock_guard<std::mutex> lock(g_fixture.mutex);
        g_fixture.ran.push_back(id);
    }
    // The body runs after the lock is released, so a long body does not block Hook or other users
    // of the mutex.
    return g_fixture.body(id);
}

class FixtureModule : public CTestModule {
public:
    FixtureModule() {
        m_szModuleName = "Fixture Module";
        m_dwIcon = 100;
        m_pTestCases = kTable;
        // emptyTable keeps the table pointer but reports zero cases.
        m_dwNumCases = g_fixture.emptyTable ? 0u : static_cast<DWORD>(kFixtureRows);
        m_dwIDMinor = g_fixture.idMinor;
        m_dwIDMajor = g_fixture.idMajor;
    }
    // The comma operator records the hook name and then returns the configured answer.
    DWORD Initialize() override { return g_fixture.Hook("Initialize"), g_fixture.initializeResult; }
    DWORD OnInitialUpdate() override { return g_fixture.Hook("OnInitialUpdate"), g_fixture.initialUpdateResult; }
    DWORD StartTestRun() override { return g_fixture.Hook("StartTestRun"), 0; }
    DWORD EndTestRun() override {
        g_fixture.Hook("EndTestRun");
        if (g_fixture.onEndTestRun) g_fixture.onEndTestRun();
        return 0;
    }
    DWORD StartTestCase() override { return g_fixture.Hook("StartTestCase"), g_fixture.startTestCaseResult; }
    DWORD EndTestCase() override { return g_fixture.Hook("EndTestCase"), 0; }
    DWORD NotifyNewIteration(int pass) override {
        g_fixture.newIterations.push_back(pass);
        if (g_fixture.onNewIteration) g_fixture.onNewIteration(pass);
        // It answers 1 only when pass equals newIterationStopAt. The default is the largest DWORD,
        // so no ordinary pass stops.
        return static_cast<DWORD>(pass) == g_fixture.newIterationStopAt ? 1 : 0;
    }
    DWORD NotifyEndIteration(int pass) override {
        g_fixture.endIterations.push_back(pass);
        if (g_fixture.endIterationAnswers.empty()) return 0;
        // Answers are used front first. For example, {1, 0} gives 1, then 0, then 0 for every
        // later call once the list is empty.
        DWORD answer = g_fixture.endIterationAnswers.front();
        g_fixture.endIterationAnswers.erase(g_fixture.endIterationAnswers.begin());
        return answer;
    }
    DWORD GetConfigSize() override { return static_cast<DWORD>(g_fixture.configText.size()); }
    DWORD GetConfigMsg(char* buffer) override {
        // Exactly configText.size() bytes are copied, which matches GetConfigSize. No terminator
        // is added here.
        std::copy(g_fixture.configText.begin(), g_fixture.configText.end(), buffer);
        return 0;
    }
    DWORD InitLogType() override { return g_fixture.Hook("InitLogType"), 0; }
    DWORD LoadSettings(const char*, const char*) override { return g_fixture.Hook("LoadSettings"), 0; }
    DWORD SaveSettings(const char*, const char*) override { return g_fixture.Hook("SaveSettings"), 0; }
    // Command 7, for example, is recorded as "Menu7".
    void ProcessMenuItem(DWORD command, HWND, DWORD) override { g_fixture.Hook("Menu" + std::to_string(command)); }
    void EndApp() override { g_fixture.Hook("EndApp"); }
    void Uninitialize() override { g_fixture.Hook("Uninitialize"); }
};

}  // namespace

void FixtureControl::Reset() {
    std::lock_guard<std::mutex> lock(mutex);
    body = DefaultBody;
    ran.clear();
    newIterations.clear();
    onNewIteration = nullptr;
    onEndTestRun = nullptr;
    endIterations.clear();
    endIterationAnswers.clear();
    // This is the largest DWORD, so NotifyNewIteration never stops a run unless a test lowers it.
    newIterationStopAt = 0xFFFFFFFF;
    startTestCaseResult = 0;
    initialUpdateResult = 0;
    initializeResult = 0;
    configText.clear();
    hooks.clear();
    failFactory = false;
    idMajor = 16;
    idMinor = 4;
    emptyTable = false;
}

void FixtureControl::Hook(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex);
    hooks.push_back(name);
}

FixtureControl& Fixture() { return g_fixture; }

CTestModule* NewFixtureModule(CTestShell* shell, HINSTANCE) {
    // Start treats a null module as a failure.
    if (g_fixture.failFactory) return nullptr;
    auto* module = new FixtureModule;
    module->m_pShell = shell;
    g_IShell = shell;
    return module;
}

ScratchHome::ScratchHome() {
    char pattern[] = "/tmp/sorrel-test-XXXXXX";
    // mkdtemp replaces the XXXXXX in place and creates the directory. The harness home variable
    // then sends default files into that directory.
    path_ = ::mkdtemp(pattern);
    ::setenv(harness::kHomeVariable, path_.c_str(), 1);
}

ScratchHome::~ScratchHome() {
    ::unsetenv(harness::kHomeVariable);
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ignored);
}

std::string ScratchHome::DefaultProfile() const {
    // The name is derived from the program's own file name with an "ini" extension and placed
    // inside the scratch directory.
    return File(harness::ReplaceExtension(harness::FileNamePart(sys::ProgramPath()), "ini"));
}

std::string ScratchHome::DefaultLog() const {
    return File(harness::ReplaceExtension(harness::FileNamePart(sys::ProgramPath()), "log"));
}

std::string ReadFile(const std::string& path) {
    // Binary mode keeps CR LF exactly as written. A file that cannot be opened yields an empty
    // string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

HarnessSession::HarnessSession(const std::string& commandLine, bool withRecorder, TestModuleFactory factory)
    : commandLine_(commandLine) {
    // The recorder procedure is set on the front end before the shell is built from it. The
    // globals are published before the factory runs because the module is created against them.
    Recorder::Instance().Clear();
    if (withRecorder) frontEnd.windowProcedure = Recorder::Procedure;
    shell = new CBrannock(frontEnd);
    g_pShell = shell;
    g_IShell = shell;
    frontEnd.AttachShell(shell);
    g_pTestModule = factory(shell, nullptr);
}

bool HarnessSession::Start() {
    // Each step short-circuits: shell start-up with the command line, then module Initialize
    // (which must return 0), then the window titled with the module name. The final dispatch
    // handles whatever start-up posted.
    if (g_pTestModule == nullptr || !shell->Initialize(nullptr, commandLine_.c_str())) return false;
    if (g_pTestModule->Initialize() != 0) return false;
    if (!frontEnd.CreateMainWindow(shell->ModuleName())) return false;
    frontEnd.ShowMainWindow();
    frontEnd.DispatchPending();
    return true;
}

void HarnessSession::Command(int command) {
    shell->OnCommand(&frontEnd, command, nullptr, 0);
    frontEnd.DispatchPending();
}

HarnessSession::~HarnessSession() {
    // The program ends filters and destinations when its window closes; a session
    // that never closed does it here (both do nothing the second time).
    shell->EndFilter();
    // The filter and log are ended before the module goes away.
    shell->EndLog();
    if (g_pTestModule != nullptr) {
        g_pTestModule->Uninitialize();
        g_pTestModule->Destroy();
        g_pTestModule = nullptr;
    }
    // The front end is detached before the delete so that it holds no pointer to a freed shell.
    frontEnd.AttachShell(nullptr);
    delete shell;
    g_pShell = nullptr;
    g_IShell = nullptr;
}
