#pragma once
// The concrete harness: item list and selection, run engine, settings, the window
// steps of start-up and the commands. The window itself is the front end's.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "harness/testshell.h"
#include "harness/waveserver.h"

class CBrannock : public CTestShell {
public:
    explicit CBrannock(IFrontEnd& frontEnd);
    ~CBrannock() override;

    // Dialogs and choosers belong to the front end.
    void AboutDialog() override;
    void ChangeFont(HWND owner) override;
    void FilterDialog() override;
    void LoadSettings(HWND owner) override;
    void LoggingDialog() override;
    void OptionsDialog() override;
    void SaveSettings(HWND owner, BOOL choose) override;
    BOOL SearchDialog() override;
    void SelectTestsDialog() override;
    BOOL Initialize(HINSTANCE instance, const char* commandLine) override;
    // The program's own arguments, used instead of a command-line text when set.
    void SetArguments(std::vector<std::string> arguments) { m_arguments = std::move(arguments); }
    void GetTextWindowSize(WindowRect* rect) override;
    void RestorePreviousSettings(BOOL fromDefault) override;
    void SaveCurrentSettings(BOOL toDefault) override;
    void RunTests(DWORD unused) override;
    // Whether a run is under way: from the run engine's start to its end, cases and
    // log records included.
    bool RunInProgress() const { return m_runEngineActive || (Flags() & SF_RUNNING) != 0; }
    // Keeps the name of each command, for the status line that refuses it during a run.
    BOOL InstallMenuItem(const char* menu, const char* item, UINT id) override;
    // User-interface thread: the program was told to stop (SIGINT, SIGTERM, SIGHUP,
    // named by `signalName`). A run ends after the case under way and the program then
    // quits with the run's status; outside a run it quits at once with `exitStatus`.
    // Either way the log says so.
    void Interrupt(const char* signalName, DWORD exitStatus);
    void LogConfigInfo() override;
    BOOL OnCreate(HWND window) override;
    void OnCommand(HWND window, int command, HWND control, UINT notification) override;
    BOOL OnInitialUpdate(HWND window) override;
    void OnSize(HWND window, UINT kind, int width, int height) override;
    void LogStatusTestCase(DWORD item) override;
    void LogStats(BOOL unused) override;
    void OnNotify(HWND window, UINT control, void* header) override;

    // The private first-update message: the module's initial update, then the harness's.
    void HandleInitialUpdate();

    // Item list.
    BOOL LoadTestsInfo();
    BOOL GetTestName(DWORD item, char* buffer, UINT size);
    BOOL GetTestPath(DWORD item, char* buffer, UINT size);
    BOOL GetCaseID(DWORD item, char* buffer, UINT size);
    DWORD GetTestID(const char* fullName);
    static BOOL IsTestCase(const testiteminfo_tag* item);
    DWORD ItemCount() const { return static_cast<DWORD>(m_items.size()); }
    testiteminfo_tag* Item(DWORD index) { return index < m_items.size() ? &m_items[index] : nullptr; }

    // Selection (item indices in run order).
    std::vector<DWORD>& Selection() { return m_selection; }
    std::size_t SelectionCapacity() const { return m_selectionCapacity; }
    bool ReserveSelection(std::size_t count);

    DWORD RunTestCase(DWORD item);
    void RunNextDrop();
    void OnDropFiles(std::vector<std::string> files);
    CWaveServer* WaveServer() { return m_pWaveServer.get(); }

private:
    void CountResult(DWORD item, DWORD result);
    // During a run: says in the status bar that `what` is refused and answers true.
    bool RefusedDuringRun(const std::string& what);
    // The name the refusal gives a command that may not run during a run, or "" for a
    // command that may.
    std::string RunBlockedCommand(int command) const;
    BOOL BuildName(DWORD item, bool includeItem, char* buffer, UINT size);
    void RestoreSelection();
    void SaveSelection();

    std::vector<testiteminfo_tag> m_items;
    std::unique_ptr<char[]> m_namePool;
    std::vector<DWORD> m_selection;
    std::size_t m_selectionCapacity = 200;
    std::unique_ptr<CWaveServer> m_pWaveServer;
    std::string m_commandLine;
    std::optional<std::vector<std::string>> m_arguments;
    bool m_initialUpdateDone = false;
    bool m_firstUpdateComplete = false;
    bool m_runAfterFirstUpdate = false;
    std::vector<std::string> m_droppedFiles;     // dropped, not loaded yet
    bool m_runEngineActive = false;              // inside RunTests
    std::map<UINT, std::string> m_commandNames;  // installed menu items by command
};
