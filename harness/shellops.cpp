// CTestShell: construction, abort polling, random numbers, string and metric
// queries, module menu items and the close request.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <strings.h>

#include "harness/filelog.h"
#include "harness/testshell.h"
#include "sys/clock.h"

namespace {

// A pure function of x, so the same seed always produces the same sequence from Random.
DWORD Step(DWORD x) {
    DWORD y = x ^ 0xDEADu;
    return ((y & 0xFFFu) << 20) | (y / 4004u);
}

}  // namespace

// Records the thread that constructs the shell as the user-interface thread.
CTestShell::CTestShell(IFrontEnd& frontEnd) : m_frontEnd(frontEnd), m_uiThread(std::this_thread::get_id()) {}

CTestShell::~CTestShell() {
    // A run that quit by itself left filters and destinations installed: let them
    // release their state now. Nothing is asked for a verdict any more.
    EndFilter();
    EndDestinations(false);
}

void CTestShell::Abort() { SetFlags(SF_ABORT); }

void CTestShell::LogStatusTestCase(DWORD) {}

BOOL CTestShell::RequestAbort() {
    // Taking the press clears it, so each Escape counts once. SF_ABORT then keeps the abort
    // visible to later checks.
    if (m_frontEnd.TakeEscapePressed()) {
        SetFlags(SF_ABORT);
        return TRUE;
    }
    return (m_dwFlags.load() & SF_ABORT) != 0;
}

BOOL CTestShell::RequestAbortWithPM() {
    // Only the user-interface thread has a message queue to empty.
    if (OnUserInterfaceThread()) m_frontEnd.DispatchPending();
    return RequestAbort();
}

void CTestShell::Randomize() { m_dwSeed.store(Step(sys::Clock::TickCount())); }

DWORD CTestShell::Random() {
    // The stored seed is the raw result of Step, and callers get it XORed. GetRandomSeed therefore
    // returns the state, not the last number handed out.
    DWORD s = Step(m_dwSeed.load());
    m_dwSeed.store(s);
    return s ^ 0xBADF00D1u;
}

DWORD CTestShell::GetRandomSeed() { return m_dwSeed.load(); }
void CTestShell::SetRandomSeed(DWORD seed) { m_dwSeed.store(seed); }

UINT CTestShell::GetString(char* buffer, UINT size, UINT which) {
    // With no buffer or zero size, the buffer is left untouched and 0 is returned.
    if (buffer == nullptr || size == 0) return 0;
    std::string text;
    switch (which) {
    case GS_MODULENAME: text = m_szModuleName; break;
    case GS_PARAMETERS: text = m_parameters.value_or(""); break;
    case GS_SRCPATH: text = m_szSrcPath; break;
    case GS_DSTPATH: text = m_szDstPath; break;
    case GS_LOGFILE:
        // Destinations come and go only outside a run, so a case may ask from its worker.
        for (const LogDestination& d : m_destinations) {
            text = FileLogName(d);
            if (!text.empty()) break;
        }
        break;
    default: break;
    }
    // The text is cut to size - 1 characters, and the return value is the number copied. For
    // example, "module" with size 4 gives "mod" and returns 3.
    UINT n = static_cast<UINT>(std::min<std::size_t>(text.size(), size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return n;
}

long CTestShell::GetMetric(UINT which) {
    switch (which) {
    case GM_QUIET: return (m_dwFlags.load() & SF_QUIET) ? 1 : 0;
    case GM_STRESS: return (m_dwFlags.load() & SF_STRESS) ? 1 : 0;
    case GM_MAXLOGLEVEL: return static_cast<long>(m_dwMaxLevel.load());
    default: return 0;
    }
}

BOOL CTestShell::InstallMenuItem(const char* menu, const char* item, UINT id) {
    if (menu == nullptr) return FALSE;
    int count = m_frontEnd.MenuCount();
    if (count < 0) return FALSE;
    std::string wanted(menu, strnlen(menu, 80));
    int found = -1;
    // The search runs from the last menu back, so the last menu whose first 80 characters match
    // wins, ignoring case.
    for (int i = count - 1; i >= 0; --i) {
        std::string text = m_frontEnd.MenuText(i).substr(0, 80);
        if (strcasecmp(text.c_str(), wanted.c_str()) == 0) {
            found = i;
            break;
        }
    }
    bool created = false;
    if (found < 0) {
        // With no item, a missing menu becomes a top-level command. If the menu exists but has no
        // popup, the call fails.
        if (item == nullptr) return m_frontEnd.AppendMenuCommand(menu, id) ? TRUE : FALSE;
        found = m_frontEnd.AppendMenuPopup(menu);
        if (found < 0) return FALSE;
        created = true;
    } else if (item == nullptr || !m_frontEnd.MenuHasPopup(found)) {
        return FALSE;
    }
    // An item named "separator" in any case adds a separator instead of a command.
    bool ok = strcasecmp(item, "separator") == 0 ? m_frontEnd.AppendPopupSeparator(found)
                                                 : m_frontEnd.AppendPopupItem(found, item, id);
    // A popup created here is removed again if adding its item fails, so a failure leaves no empty
    // menu.
    if (!ok && created) m_frontEnd.RemoveMenu(found);
    return ok ? TRUE : FALSE;
}

void CTestShell::OnClose(HWND) {
    // During a run, closing only asks the run to stop. The run's end sees SF_QUITAFTER and posts
    // the quit.
    if (m_dwFlags.load() & SF_RUNNING) {
        SetFlags(SF_ABORT | SF_QUITAFTER);
        return;
    }
    m_frontEnd.AcceptDroppedFiles(false);
    // Settings are saved to the default profile before the module ends and before the log and
    // window are torn down.
    SaveCurrentSettings(TRUE);
    if (g_pTestModule != nullptr) g_pTestModule->EndApp();
    EndFilter();
    EndLog();
    m_frontEnd.RestoreOriginalFont();
    m_frontEnd.CloseTextPane();
    m_frontEnd.DestroyMainWindow();
    m_frontEnd.PostQuit(m_dwStatus);
}
