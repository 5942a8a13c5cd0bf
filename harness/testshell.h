#pragma once
// The harness side of the contract: logging core, destinations and filters, profile
// operations, abort polling, random numbers and the command line. CBrannock adds the
// item list, the run engine, the settings and the window steps.
#include <array>
#include <atomic>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "harness/contract.h"
#include "harness/frontend.h"
#include "harness/logdestination.h"
#include "harness/shellflags.h"

// Message kinds of the logging core.
enum : DWORD {
    LOG_STARTRUN = 4,
    LOG_CONFIG = 5,
    LOG_STARTCASE = 6,
    LOG_NOTRUN = 7,
    LOG_RAW = 8,
    LOG_ENDCASE = 9,
    LOG_SUMMARY = 10,
    LOG_ENDRUN = 11,
};

constexpr std::size_t kLogQueueSize = 4096;
constexpr std::size_t kFormatBufferSize = 1024;
constexpr std::size_t kPathSize = 512;
constexpr std::uint32_t kLogLockWaitMs = 20000;
// A queue entry of this type carries a deferral message (message * 2 + switch) in
// place of its level; no destination is installed with this log type.
constexpr DWORD kDeferralMarker = 0xFFFFFFFF;

const char* StringStatus(DWORD code);

// Where a library specification came from: the command line (or the module) may name
// an absolute path; a settings file or profile only a bare name.
enum class PluginSource { CommandLine, Profile };

// The fields of a log type specification "library,number,level,\"name\"" and of a
// filter specification "library,\"name\"" (unset = ask the library). No library is
// touched, so anything (a test, a fuzz target) can call these with any text.
struct LogTypeSpecification {
    std::string library;
    std::optional<DWORD> number;
    std::optional<DWORD> level;
    std::optional<std::string> name;
};
struct FilterTypeSpecification {
    std::string library;
    std::optional<std::string> name;
};
LogTypeSpecification ParseLogTypeSpecification(const char* destination);
FilterTypeSpecification ParseFilterTypeSpecification(const char* filter);

// Added to the exit status of a run that quits by itself when a log type or filter
// that was asked for could not be loaded: the run's report is incomplete.
constexpr DWORD kExitOutputMissing = 8;
// Added to the exit status of a run that started no case (nothing selected, every
// selected case filtered out), so that it cannot read as a PASS.
constexpr DWORD kExitNothingRan = 16;

class CTestShell : public ITestShell {
public:
    explicit CTestShell(IFrontEnd& frontEnd);
    CTestShell(const CTestShell&) = delete;
    CTestShell& operator=(const CTestShell&) = delete;
    virtual ~CTestShell();

    // ITestShell.
    long Log(DWORD level, const char* format, ...) override;
    long LogEx(DWORD type, DWORD level, const char* format, ...) override;
    DWORD LogSummary(DWORD level, const char* format, ...) override;
    long LogStatusBar(const char* format, ...) override;
    void LogStdErrorString(DWORD error) override;
    void SetDeferredLogging(BOOL on) override;
    void CommitLog() override;
    void DiscardDeferredLog() override;
    int GetProfileStringA(const char* key, const char* defaultValue, char* buffer, UINT size) override;
    int WriteProfileStringA(const char* key, const char* value) override;
    UINT GetProfileIntA(const char* key, UINT defaultValue) override;
    int WriteProfileInt(const char* key, UINT value) override;
    UINT GetProfileBinary(const char* key, BYTE* buffer, UINT size) override;
    UINT GetProfileBinarySize(const char* key) override;
    int WriteProfileBinary(const char* key, const BYTE* data, UINT size) override;
    UINT IncrementIndent() override;
    UINT DecrementIndent() override;
    BOOL RequestAbort() override;
    BOOL RequestAbortWithPM() override;
    void Randomize() override;
    DWORD Random() override;
    DWORD GetRandomSeed() override;
    void SetRandomSeed(DWORD seed) override;
    BOOL InstallMenuItem(const char* menu, const char* item, UINT id) override;
    UINT GetString(char* buffer, UINT size, UINT which) override;
    long GetMetric(UINT which) override;

    // The harness's own operations, in slot order.
    virtual void AboutDialog() = 0;                                   // 26
    virtual void ChangeFont(HWND owner) = 0;                          // 27
    virtual void FilterDialog() = 0;                                  // 28
    virtual void LoadSettings(HWND owner) = 0;                        // 29
    virtual void LoggingDialog() = 0;                                 // 30
    virtual void OptionsDialog() = 0;                                 // 31
    virtual void SaveSettings(HWND owner, BOOL choose) = 0;           // 32
    virtual BOOL SearchDialog() = 0;                                  // 33
    virtual void SelectTestsDialog() = 0;                             // 34
    virtual void Abort();                                             // 35
    virtual BOOL Initialize(HINSTANCE instance, const char* commandLine) = 0;  // 36
    virtual void GetTextWindowSize(WindowRect* rect) = 0;             // 37
    virtual void RestorePreviousSettings(BOOL fromDefault) = 0;       // 38
    virtual void SaveCurrentSettings(BOOL toDefault) = 0;             // 39
    virtual void RunTests(DWORD unused) = 0;                          // 40
    virtual void LogConfigInfo() = 0;                                 // 41
    virtual BOOL OnCreate(HWND window) = 0;                           // 42
    virtual void OnCommand(HWND window, int command, HWND control, UINT notification) = 0;  // 43
    virtual BOOL OnInitialUpdate(HWND window) = 0;                    // 44
    virtual void OnSize(HWND window, UINT kind, int width, int height) = 0;  // 45
    virtual void LogStatusTestCase(DWORD item);                       // 46
    virtual void LogStats(BOOL unused) = 0;                           // 47
    virtual void OnNotify(HWND window, UINT control, void* header) = 0;  // 48

    // Command line (reads it once, left to right; returns the start flags).
    DWORD ParseCmdLine(const char* commandLine);
    // The same options over the program's arguments, one token per argument: "/X" or
    // "-X" alone is an option, the argument after /L, /F, /P or /V is its value as
    // given, any other argument names the settings file.
    DWORD ParseArguments(const std::vector<std::string>& arguments);
    void OnClose(HWND window);

    // Logging core.
    void LogMsg(DWORD kind, DWORD type, DWORD level, uintptr_t second, intptr_t third);
    char* FixString(DWORD type, char* buffer, DWORD size);
    void LogRawIndirect(DWORD type, DWORD level, char* text);
    void ActiveLog();
    void SetQueueMode(bool on);
    void LogStartRun();
    void LogConfigMsg(char* pairList);
    void LogStartTest(const char* fullName, const char* caseId);
    void LogNotRunTest(const testiteminfo_tag* item, BOOL manualInAutomated);
    void LogEndTest(const char* fullName, const char* caseId, DWORD result);
    void LogEndRun(DWORD status);

    // Destinations and filters.
    long InstallLogProc(DWORD logType, DWORD level, const char* name, SorrelLogProc procedure);
    long InstallLogType(const char* destination, PluginSource source = PluginSource::CommandLine);
    long InstallFilterProc(const char* name, SorrelFilterProc procedure);
    long InstallFilterType(const char* filter, PluginSource source = PluginSource::CommandLine);
    BOOL InitLog();
    BOOL EndLog();
    BOOL InitFilter();
    BOOL EndFilter();
    void LogTypeSettings(BOOL restore, const char* file, const char* section);
    void NotifyPathUpdate();
    BOOL QueryFilters(DWORD idMinor, const char* caseId, const char* fullName, const char* extraList,
                      DWORD count, DWORD flags, DWORD kind, DWORD position);
    void FilterConfigMsg(const char* pairList);

    // State the window, the dialogs and the tests read.
    DWORD Flags() const { return m_dwFlags.load(); }
    void SetFlags(DWORD bits) { m_dwFlags.fetch_or(bits); }
    void ClearFlags(DWORD bits) { m_dwFlags.fetch_and(~bits); }
    DWORD RunStatus() const { return m_dwStatus; }
    DWORD RunCount() const { return m_dwRunCount; }
    void SetRunCount(DWORD count) { m_dwRunCount = count; }
    DWORD MaxLogLevel() const { return m_dwMaxLevel.load(); }
    const std::string& ModuleName() const { return m_szModuleName; }
    const std::string& DefaultProfile() const { return m_szDefaultProfile; }
    const std::string& ProgramDirectory() const { return m_szProgramDir; }
    std::string SettingsFile() const { return m_settingsFiles.empty() ? std::string() : m_settingsFiles.front(); }
    void SetSettingsFile(const std::string& file) { m_settingsFiles.assign(1, file); }
    void SetDroppedFiles(std::vector<std::string> files) { m_settingsFiles = std::move(files); }
    std::string& SourcePath() { return m_szSrcPath; }
    std::string& DestinationPath() { return m_szDstPath; }
    std::string& SearchText() { return m_szSearch; }
    std::list<LogDestination>& Destinations() { return m_destinations; }
    std::list<LogFilter>& Filters() { return m_filters; }
    IFrontEnd& FrontEnd() { return m_frontEnd; }
    bool ReturnRawResult() const { return m_bReturnRawResult; }
    const std::optional<std::string>& ParameterString() const { return m_parameters; }
    const std::vector<std::string>& PendingLogTypes() const { return m_logTypeList; }
    const std::vector<std::string>& PendingFilterTypes() const { return m_filterTypeList; }
    DWORD VerdictExitCode() const { return m_dwVerdictExitCode; }
    // Whether a log type or filter that was asked for could not be loaded.
    bool OutputMissing() const { return m_bOutputMissing; }
    // The run status as an exit status: kExitOutputMissing added when output is missing,
    // kExitNothingRan when the last run started no case.
    DWORD RunExitStatus() const {
        return m_dwStatus + (m_bOutputMissing ? kExitOutputMissing : 0) + (m_bNothingRan ? kExitNothingRan : 0);
    }
    // Raises the highest destination level (never below 1).
    void RecomputeMaxLevel();
    void RaiseMaxLevel(DWORD level);

protected:
    // The profile file the profile operations use now.
    std::string ProfileFile() const;
    // The log lock, held until the answer goes (or unlock()); empty when it could not be
    // had within `milliseconds` of real time.
    std::unique_lock<std::timed_mutex> LockLog(std::uint32_t milliseconds);
    // Log and LogEx: formats, indents (type 0) and queues one line of `type` at `level`.
    long LogFormatted(DWORD type, DWORD level, const char* format, va_list args);
    void SignalDrained();
    // Log lock held: delivers the queued entries in order and empties the queue;
    // true when there were any.
    bool DeliverQueueLocked();
    // Appends a queue entry (or delivers it at once outside queue mode).
    void Enqueue(DWORD type, DWORD level, char* text);
    void DeferralMessage(uint32_t message, intptr_t third);
    void SendToDestinations(uint32_t message, intptr_t third);
    // Message 13 to every destination (after the verdict question when asked), newest first.
    void EndDestinations(bool askVerdict);
    SorrelInfoBlock InfoBlock(const char* text, const char* section, const char* ownName);
    // A library that was asked for and not loaded: standard error and the log.
    void ReportUnloaded(const char* what, const std::string& specification, const std::string& why);
    // Repeats those lines in the log (at start-up and at the start of every run).
    void LogUnloaded();
    void SetStatusPart(int part, const std::string& text);
    bool OnUserInterfaceThread() const { return std::this_thread::get_id() == m_uiThread; }

    IFrontEnd& m_frontEnd;
    HINSTANCE m_hInstance = nullptr;
    std::thread::id m_uiThread;
    std::atomic<DWORD> m_dwFlags{SF_INITIAL};
    std::atomic<DWORD> m_dwMaxLevel{1};
    std::atomic<DWORD> m_dwIndent{0};
    std::atomic<DWORD> m_dwSeed{0};
    DWORD m_dwRunCount = 1;
    DWORD m_dwStatus = 0;
    DWORD m_dwVerdictExitCode = 0;
    DWORD m_dwIDMinor = 0;
    DWORD m_dwIDMajor = 0;

    std::string m_szModuleName;
    std::string m_szProgramDir;
    std::string m_szDefaultProfile;
    std::string m_szSrcPath;
    std::string m_szDstPath;
    std::string m_szSearch;
    std::vector<std::string> m_settingsFiles;  // first = the current settings file
    std::optional<std::string> m_parameters;
    std::vector<std::string> m_logTypeList;
    std::vector<std::string> m_filterTypeList;
    std::optional<std::string> m_verdictName;
    bool m_bReturnRawResult = false;
    bool m_bOutputMissing = false;
    bool m_bNothingRan = false;  // the last run started no case
    bool m_bDestinationsReady = false;
    std::vector<std::string> m_unloaded;

    // The log lock guards the queue, queue mode, the pending status text and the
    // delivery of raw messages and summaries.
    std::timed_mutex m_logLock;
    // A writer that finds the queue full waits here (without the log lock) for a drain.
    std::mutex m_drainMutex;
    std::condition_variable m_drainSignal;
    std::uint64_t m_drainGeneration = 0;
    bool m_bLogReady = false;
    bool m_bQueueMode = false;
    std::unique_ptr<std::array<char, kLogQueueSize>> m_queue;
    std::size_t m_cbQueue = 0;
    bool m_bStatusPending = false;
    std::string m_szPendingStatus;

    std::list<LogDestination> m_destinations;
    std::list<LogFilter> m_filters;
};

// Local time as "Fri Dec 11 19:48:53 2026" (buffer of at least 25 bytes).
void GetTime(char* buffer);
const char* GetConfigLabel(DWORD index);
UINT GetMachineName(char* buffer, UINT size);
// Formats into a fixed buffer the way every producer does; returns the length kept.
int FormatInto(char* buffer, std::size_t size, const char* format, va_list args);
