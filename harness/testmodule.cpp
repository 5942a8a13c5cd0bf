// Table-based defaults of the module side of the contract.
#include <cstring>

#include "harness/contract.h"

// Run in startup.cpp sets and clears these. Module code reaches the harness through them, as
// RunTest does through g_IShell.
CBrannock* g_pShell = nullptr;
ITestShell* g_IShell = nullptr;
CTestModule* g_pTestModule = nullptr;

namespace {

// A null name or ID reads as an empty string, so the strlen and strcpy calls below never receive
// null.
const char* NameOf(const tcinfo_tag& row) { return row.szName != nullptr ? row.szName : ""; }
const char* IdOf(const tcinfo_tag& row) { return row.szID != nullptr ? row.szID : ""; }

}  // namespace

CTestModule::~CTestModule() = default;
DWORD CTestModule::OnKillFocus(HWND) { return 0; }
DWORD CTestModule::OnSetFocus(HWND) { return 0; }
DWORD CTestModule::Initialize() { return 0; }
DWORD CTestModule::GetModuleNameLen() { return static_cast<DWORD>(std::strlen(m_szModuleName)); }

DWORD CTestModule::GetModuleName(char* buffer) {
    std::strcpy(buffer, m_szModuleName);
    return 0;
}

DWORD CTestModule::GetModuleIcon() { return m_dwIcon; }
DWORD CTestModule::OnInitialUpdate() { return 0; }

// Returns the name's length without its indent spaces, which is what GetItemName copies. For
// example, "  Sub" gives 5 - 2 = 3.
DWORD CTestModule::GetItemNameSize(DWORD row) {
    if (row >= m_dwNumCases) return 0;
    const tcinfo_tag& r = m_pTestCases[row];
    return static_cast<DWORD>(std::strlen(NameOf(r)) - GetCaseDepth(&r));
}

// The caller's buffer must hold GetItemNameSize(row) + 1 bytes, counting the terminator.
DWORD CTestModule::GetItemName(DWORD row, char* buffer) {
    if (row >= m_dwNumCases) {
        buffer[0] = '\0';
        return 0;
    }
    const tcinfo_tag& r = m_pTestCases[row];
    const char* name = NameOf(r) + GetCaseDepth(&r);
    std::strcpy(buffer, name);
    return static_cast<DWORD>(std::strlen(name));
}

DWORD CTestModule::GetItemIDSize(DWORD row) {
    return row < m_dwNumCases ? static_cast<DWORD>(std::strlen(IdOf(m_pTestCases[row]))) : 0;
}

DWORD CTestModule::GetItemID(DWORD row, char* buffer) {
    const char* id = row < m_dwNumCases ? IdOf(m_pTestCases[row]) : "";
    std::strcpy(buffer, id);
    return static_cast<DWORD>(std::strlen(id));
}

// Depth is the number of leading spaces in the name, so "  Sub" has depth 2. A null row gives 0.
DWORD CTestModule::GetCaseDepth(const tcinfo_tag* row) {
    if (row == nullptr) return 0;
    const char* name = NameOf(*row);
    DWORD depth = 0;
    while (name[depth] == ' ') ++depth;
    // A name of nothing but spaces sits at the top.
    return name[depth] == '\0' ? 0 : depth;
}

// The parent is the nearest earlier row that is exactly one level shallower. For rows at depths
// 0,1,2,1, row 3's parent is row 0 and row 2's parent is row 1.
DWORD CTestModule::GetParent(DWORD row) {
    if (row >= m_dwNumCases) return kNoParent;
    DWORD depth = GetCaseDepth(&m_pTestCases[row]);
    if (depth == 0) return kNoParent;
    // A malformed table (no row one level up) must not walk off its start.
    for (DWORD i = row; i-- > 0;) {
        if (GetCaseDepth(&m_pTestCases[i]) == depth - 1) return i;
    }
    return kNoParent;
}

DWORD CTestModule::GetCaseFlags(DWORD row) { return row < m_dwNumCases ? m_pTestCases[row].dwFlags : 0; }

DWORD CTestModule::RunTest(DWORD row) {
    // A row out of range, or one with no test function, counts as a failure.
    if (row >= m_dwNumCases || m_pTestCases[row].pfnTest == nullptr) return TPR_FAIL;
    // The indent is raised for the duration of the case, so lines the test logs through the shell
    // sit one level deeper.
    g_IShell->IncrementIndent();
    DWORD result = m_pTestCases[row].pfnTest();
    g_IShell->DecrementIndent();
    return result;
}

void CTestModule::SetTestDevice(tag_devicedescriptor*) {}
DWORD CTestModule::LoadSettings(const char*, const char*) { return 0; }
DWORD CTestModule::SaveSettings(const char*, const char*) { return 0; }
DWORD CTestModule::GetCasesCount() { return m_dwNumCases; }
DWORD CTestModule::StartTestRun() { return 0; }
DWORD CTestModule::StartTestCase() { return 0; }
DWORD CTestModule::EndTestCase() { return 0; }
DWORD CTestModule::EndTestRun() { return 0; }
DWORD CTestModule::NotifyNewIteration(int) { return 0; }
DWORD CTestModule::NotifyEndIteration(int) { return 0; }
DWORD CTestModule::GetConfigSize() { return 0; }
DWORD CTestModule::GetConfigMsg(char*) { return 0; }
DWORD CTestModule::InitLogType() { return 0; }
void CTestModule::ProcessMenuItem(DWORD, HWND, DWORD) {}
void CTestModule::EndApp() {}
void CTestModule::Uninitialize() {}
// Modules live on the heap and delete themselves. Run calls this after Uninitialize and then
// clears its pointer.
void CTestModule::Destroy() { delete this; }
