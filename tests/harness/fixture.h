#pragma once
// A small test module and a recording log destination for the harness tests.
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "harness/brannock.h"
#include "harness/startup.h"
#include "scripted_frontend.h"

// One message as a destination saw it.
struct Recorded {
    DWORD kind;
    std::string text;        // record text, raw or summary text, or the configuration pairs "a=b;c=d;"
    uintptr_t second = 0;    // result or status for end records
    std::string title;       // configuration title
};

// A log destination procedure that keeps everything it is sent.
class Recorder {
public:
    static Recorder& Instance();
    static intptr_t Procedure(uint32_t message, uintptr_t privateData, uintptr_t second, intptr_t third);

    void Clear();
    std::vector<Recorded> Messages();
    std::vector<std::string> Texts(DWORD kind);
    // Everything written, in order, as one text (records, raw lines and summaries).
    std::string Transcript();
    std::atomic<bool> wantLineEnds{true};

private:
    std::mutex mutex_;
    std::vector<Recorded> messages_;
};

// The fixture module's behaviour, set by each test.
struct FixtureControl {
    // By default the "Failing case" (ID 2) fails and every other case passes.
    std::function<DWORD(const std::string& id)> body = DefaultBody;
    static DWORD DefaultBody(const std::string& id) { return id == "2" ? TPR_FAIL : TPR_PASS; }
    std::vector<std::string> ran;             // case IDs in run order
    std::vector<int> newIterations;
    std::function<void(int pass)> onNewIteration;
    std::function<void()> onEndTestRun;
    std::vector<int> endIterations;
    std::vector<DWORD> endIterationAnswers;   // consumed front to back; 0 when empty
    DWORD newIterationStopAt = 0xFFFFFFFF;    // NotifyNewIteration answers 1 at this pass
    DWORD startTestCaseResult = 0;
    DWORD initialUpdateResult = 0;
    DWORD initializeResult = 0;
    std::string configText;                   // pair list without the final NUL, "" = none
    std::vector<std::string> hooks;           // names of the hooks called, in order
    std::mutex mutex;
    bool failFactory = false;
    DWORD idMajor = 16;
    DWORD idMinor = 4;
    bool emptyTable = false;

    void Reset();
    void Hook(const std::string& name);
};

FixtureControl& Fixture();
CTestModule* NewFixtureModule(CTestShell* shell, HINSTANCE instance);

// Index of the fixture table's rows, for readable tests.
enum FixtureRow : DWORD {
    kRootRow = 0,
    kAutomaticRow,
    kPassingRow,    // "1"
    kFailingRow,    // "2"
    kManualRow,     // "3", manual
    kNestedRow,
    kDeeperRow,
    kDeepRow,       // "prefix:12  " -> "12"
    kInlineRow,     // "5", no worker thread
    kSecondRootRow,
    kSpacesIdRow,   // ID of spaces: not a case
    kOtherRow,      // "6"
    kFixtureRows
};

// A scratch directory for one test, used as SORREL_HOME; removed afterwards.
class ScratchHome {
public:
    ScratchHome();
    ~ScratchHome();
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    std::string DefaultProfile() const;
    std::string DefaultLog() const;

private:
    std::string path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);

// The program's start-up steps without its event loop, so a test can drive the
// harness directly; teardown as the program does it.
class HarnessSession {
public:
    explicit HarnessSession(const std::string& commandLine = "", bool withRecorder = true,
                            TestModuleFactory factory = NewFixtureModule);
    ~HarnessSession();
    HarnessSession(const HarnessSession&) = delete;
    HarnessSession& operator=(const HarnessSession&) = delete;

    // Initialises the harness and the module, creates the window and handles the
    // initial update; false when any step fails.
    bool Start();
    // Runs the given command as if chosen from the menu, then whatever it posted.
    void Command(int command);
    void Pump() { frontEnd.DispatchPending(); }

    ScriptedFrontEnd frontEnd;
    CBrannock* shell = nullptr;

private:
    std::string commandLine_;
};
