#pragma once
// The sound test module the harness hosts: its catalogue, its start-up, the
// dispatch of one case, its settings and its "Parameters!" command.
#include <atomic>

#include "harness/contract.h"

constexpr UINT IDM_PARAMETERS = 5102;
constexpr DWORD kDispatchAttempts = 8;
constexpr DWORD kAttemptPauseMs = 2000;

class CSorrel : public CTestModule {
public:
    CSorrel(CTestShell* shell, HINSTANCE instance);
    ~CSorrel() override;

    DWORD OnKillFocus(HWND newFocus) override;
    DWORD OnSetFocus(HWND oldFocus) override;
    DWORD OnInitialUpdate() override;
    DWORD RunTest(DWORD row) override;
    void SetTestDevice(tag_devicedescriptor* device) override;
    DWORD LoadSettings(const char* file, const char* section) override;
    DWORD SaveSettings(const char* file, const char* section) override;
    void ProcessMenuItem(DWORD command, HWND control, DWORD notification) override;
    void EndApp() override;

    HINSTANCE m_hInstance = nullptr;
    // The device tables are filled: a settings file loaded now selects what it names.
    bool m_fDevicesListed = false;
};

extern CSorrel* g_pSorrel;
// Written by the window thread, read by case workers.
extern std::atomic<BOOL> g_fHaveFocus;

// The wrapper library's logging procedure: every message reaches the harness at level 4.
void LogProc(DWORD level, const char* format, ...);

// Shows the "Kavra Test Parameters" dialog; 1 for OK, 0 for Cancel. The program
// installs the window's version; without one the command does nothing.
using ParametersDialogHook = int (*)(HWND owner);
void SetParametersDialogHook(ParametersDialogHook hook);
