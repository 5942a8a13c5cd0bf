/*
 * Implements the measuring service as operator prompts. Operations that carry a message show it.
 * The three sound tests ask a yes/no question, and a No answer becomes kOperatorSaidNo. Prompts go
 * through the front end given by SetFrontEnd; without one they resolve as in a headless session.
 * Log formats into a fixed buffer and passes the text to the shell given to Initialize.
 */
#include "harness/waveserver.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "harness/contract.h"
#include "harness/frontend.h"

namespace {
constexpr const char* kCaption = "User Verification";
}

long CWaveServer::Connect() { return 0; }
long CWaveServer::Disconnect() { return 0; }

long CWaveServer::Initialize(ITestShell* shell) {
    m_pShell = shell;
    return 0;
}

void* CWaveServer::GetLocalAnalyzer() { return nullptr; }
void* CWaveServer::GetLocalPlayer() { return nullptr; }
void* CWaveServer::GetRemoteMixer() { return nullptr; }
void* CWaveServer::GetLocalMixer() { return nullptr; }
void* CWaveServer::GetRemotePlayer() { return nullptr; }
void* CWaveServer::GetRemoteAnalyzer() { return nullptr; }
long CWaveServer::CalibrateMax(DWORD) { return 0; }
long CWaveServer::CalibrateMin(DWORD) { return 0; }
long CWaveServer::SetServerName(const wchar_t*) { return 0; }

void CWaveServer::Show(const char* message) {
    if (message != nullptr) MessageBoxA(nullptr, message, kCaption, MB_OK);
}

// A null message means there is nothing to ask, so the check passes with 0. Only an explicit No
// fails it.
long CWaveServer::Ask(const char* message) {
    if (message == nullptr) return 0;
    return MessageBoxA(nullptr, message, kCaption, MB_YESNO) == IDNO ? kOperatorSaidNo : 0;
}

long CWaveServer::StartListening(UINT, UINT, const char* message) {
    Show(message);
    return 0;
}

long CWaveServer::StopListening() { return 0; }

long CWaveServer::StartPlaying(UINT, UINT, UINT, const char* message) {
    Show(message);
    return 0;
}

long CWaveServer::StopPlaying() { return 0; }
long CWaveServer::Analyze(tWAVEFORMATEX*, UINT, BYTE*, UINT, int*) { return 0; }
long CWaveServer::MeasureSound(_measureParamTag*) { return 0; }
long CWaveServer::TestForSilence(const char* message) { return Ask(message); }
long CWaveServer::TestForSound(UINT, const char* message) { return Ask(message); }
long CWaveServer::TestForSoundEx(UINT, double, double, const char* message) { return Ask(message); }

// Show and Ask call this member, so prompts reach the front end. The owner window is ignored, and
// null strings become empty.
int CWaveServer::MessageBoxA(HWND, const char* text, const char* caption, UINT style) {
    // Without a window nobody can answer: OK, and No to a question, as when headless.
    if (m_pFrontEnd == nullptr) return (style & MB_YESNO) ? IDNO : IDOK;
    return m_pFrontEnd->MessageBox(text != nullptr ? text : "", caption != nullptr ? caption : "", style);
}

void CWaveServer::Log(DWORD level, const char* format, ...) {
    if (m_pShell == nullptr) return;
    // vsnprintf truncates output longer than 1023 characters. Passing the result through "%s"
    // stops percent signs in it from being read as format a second time.
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format != nullptr ? format : "", args);
    va_end(args);
    m_pShell->Log(level, "%s", buffer);
}
