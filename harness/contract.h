/*
 * Declares both sides of the boundary between the harness and the test module it loads. The
 * module's rows are tcinfo_tag entries reached through CTestModule's virtual calls. The harness
 * keeps one testiteminfo_tag per item, holding its names, parent, flags, run count and one result
 * count per TPR_ code. The module reaches the harness only through ITestShell, and the numbered
 * slots on both classes fix the virtual table order that each side relies on, so adding a virtual
 * anywhere but at the end shifts every later slot. The globals at the end give any code the shell
 * and the module once they are set up.
 */
#pragma once
// The contract between the harness and its one test module: the module's side
// (CTestModule), the harness's side as the module sees it (ITestShell), the case
// table row (tcinfo_tag) and the harness's record per row (testiteminfo_tag).
#include <cstdarg>

#include "sys/wintypes.h"

// Result codes of a test case.
enum : DWORD {
    // The codes run from 0 to 4 and double as indices into rgdwResults, so a new code would fall
    // outside that five-entry array.
    TPR_PASS = 0,
    TPR_FAIL = 1,
    TPR_ABORTED = 2,
    TPR_NOTIMPL = 3,
    TPR_PENDING = 4,
};

// Case flag bits the harness reads; every other bit belongs to the module.
enum : DWORD {
    TCF_MANUAL = 0x1,
    TCF_NOTHREAD = 0x2,
};

// All bits are set, so this cannot equal any index of a list shorter than 0xFFFFFFFF items;
// LogConfigInfo sums only the items that carry it.
constexpr DWORD kNoParent = 0xFFFFFFFF;

struct tcinfo_tag {
    const char* szID;
    const char* szName;
    DWORD dwFlags;
    DWORD (*pfnTest)();
};

struct testiteminfo_tag {
    char* szName;
    char* szID;
    DWORD dwParent;
    DWORD dwFlags;
    DWORD dwRunCount;
    // One count per result code, indexed TPR_PASS through TPR_PENDING; LogConfigInfo adds these,
    // and dwRunCount, across items without a parent.
    DWORD rgdwResults[5];
};

struct tag_devicedescriptor;
class CTestShell;

// The harness as the module sees it. Slot order is part of the contract.
// Variadic operations take printf-style formats and format into 1024 bytes.
class ITestShell {
public:
    virtual long Log(DWORD level, const char* format, ...) = 0;                       // 0
    virtual long LogEx(DWORD type, DWORD level, const char* format, ...) = 0;         // 1
    virtual DWORD LogSummary(DWORD level, const char* format, ...) = 0;                // 2
    virtual long LogStatusBar(const char* format, ...) = 0;                            // 3
    virtual void LogStdErrorString(DWORD error) = 0;                                   // 4
    virtual void SetDeferredLogging(BOOL on) = 0;                                      // 5
    virtual void CommitLog() = 0;                                                      // 6
    virtual void DiscardDeferredLog() = 0;                                             // 7
    virtual int GetProfileStringA(const char* key, const char* defaultValue, char* buffer, UINT size) = 0;  // 8
    virtual int WriteProfileStringA(const char* key, const char* value) = 0;           // 9
    virtual UINT GetProfileIntA(const char* key, UINT defaultValue) = 0;               // 10
    virtual int WriteProfileInt(const char* key, UINT value) = 0;                      // 11
    virtual UINT GetProfileBinary(const char* key, BYTE* buffer, UINT size) = 0;       // 12
    virtual UINT GetProfileBinarySize(const char* key) = 0;                            // 13
    virtual int WriteProfileBinary(const char* key, const BYTE* data, UINT size) = 0;  // 14
    virtual UINT IncrementIndent() = 0;                                                // 15
    virtual UINT DecrementIndent() = 0;                                                // 16
    virtual BOOL RequestAbort() = 0;                                                   // 17
    virtual BOOL RequestAbortWithPM() = 0;                                             // 18
    virtual void Randomize() = 0;                                                      // 19
    virtual DWORD Random() = 0;                                                        // 20
    virtual DWORD GetRandomSeed() = 0;                                                 // 21
    virtual void SetRandomSeed(DWORD seed) = 0;                                        // 22
    virtual BOOL InstallMenuItem(const char* menu, const char* item, UINT id) = 0;     // 23
    virtual UINT GetString(char* buffer, UINT size, UINT which) = 0;                   // 24
    virtual long GetMetric(UINT which) = 0;                                            // 25

protected:
    // Protected and non-virtual, so a module cannot delete the shell through this interface, and
    // the shell's lifetime stays with the harness.
    ~ITestShell() = default;
};

// GetString selectors and GetMetric selectors.
enum : UINT {
    GS_MODULENAME = 1,
    GS_PARAMETERS = 2,
    GS_SRCPATH = 3,
    GS_DSTPATH = 4,
    GS_LOGFILE = 5,  // the log file a run writes; "" (0 copied) when there is none
    GM_QUIET = 1,
    GM_STRESS = 2,
    GM_MAXLOGLEVEL = 4,
};

// The module's side. The base class serves a plain table of tcinfo_tag rows.
class CTestModule {
public:
    // Virtual, unlike ITestShell's destructor, so the harness may delete a module through a
    // CTestModule pointer. No method here is pure, so a module overrides only what differs from
    // the plain table.
    virtual ~CTestModule();                                                            // 0
    virtual DWORD OnKillFocus(HWND newFocus);                                          // 1
    virtual DWORD OnSetFocus(HWND oldFocus);                                           // 2
    virtual DWORD Initialize();                                                        // 3
    virtual DWORD GetModuleNameLen();                                                  // 4
    virtual DWORD GetModuleName(char* buffer);                                         // 5
    virtual DWORD GetModuleIcon();                                                     // 6
    virtual DWORD OnInitialUpdate();                                                   // 7
    virtual DWORD GetItemNameSize(DWORD row);                                          // 8
    virtual DWORD GetItemName(DWORD row, char* buffer);                                // 9
    virtual DWORD GetItemIDSize(DWORD row);                                            // 10
    virtual DWORD GetItemID(DWORD row, char* buffer);                                  // 11
    virtual DWORD GetCaseDepth(const tcinfo_tag* row);                                 // 12
    virtual DWORD GetParent(DWORD row);                                                // 13
    virtual DWORD GetCaseFlags(DWORD row);                                             // 14
    virtual DWORD RunTest(DWORD row);                                                  // 15
    virtual void SetTestDevice(tag_devicedescriptor* device);                          // 16
    virtual DWORD LoadSettings(const char* file, const char* section);                 // 17
    virtual DWORD SaveSettings(const char* file, const char* section);                 // 18
    virtual DWORD GetCasesCount();                                                     // 19
    virtual DWORD StartTestRun();                                                      // 20
    virtual DWORD StartTestCase();                                                     // 21
    virtual DWORD EndTestCase();                                                       // 22
    virtual DWORD EndTestRun();                                                        // 23
    virtual DWORD NotifyNewIteration(int pass);                                        // 24
    virtual DWORD NotifyEndIteration(int pass);                                        // 25
    virtual DWORD GetConfigSize();                                                     // 26
    virtual DWORD GetConfigMsg(char* buffer);                                          // 27
    virtual DWORD InitLogType();                                                       // 28
    virtual void ProcessMenuItem(DWORD command, HWND control, DWORD notification);     // 29
    virtual void EndApp();                                                             // 30
    virtual void Uninitialize();                                                       // 31
    virtual void Destroy();                                                            // 32

    DWORD m_dwIcon = 0;
    const char* m_szModuleName = "";
    // Points at m_dwNumCases rows; the rows are const, so nothing reached through this pointer can
    // change them.
    const tcinfo_tag* m_pTestCases = nullptr;
    DWORD m_dwNumCases = 0;
    DWORD m_dwIDMinor = 0;
    DWORD m_dwIDMajor = 0;
    CTestShell* m_pShell = nullptr;
};

// The module factory; it records the shell as g_IShell and in m_pShell.
using TestModuleFactory = CTestModule* (*)(CTestShell* shell, HINSTANCE instance);
// Has the TestModuleFactory signature, so its address can be stored in a variable of that type.
CTestModule* NewTestModule(CTestShell* shell, HINSTANCE instance);

class CBrannock;
// g_pShell gives the full CBrannock, while g_IShell exposes only the module-facing slots; FileLog
// checks g_IShell for null before logging through it.
extern CBrannock* g_pShell;
extern ITestShell* g_IShell;
extern CTestModule* g_pTestModule;
