#pragma once
// Where the wrapper's messages go: the installed procedure, at the level
// configured for each message class.
#include <string>

#include "kavra/kavradefs.h"
#include "tkavra/tkavra.h"

namespace tkavra {

enum class MessageClass { Critical, Terse, TerseVerbose, Details, Verbose };

void SetProc(TKAVRALOGPROC proc);
void SetLevel(MessageClass type, DWORD level);

// Any thread. printf-style; nothing is formatted without a procedure.
void Log(MessageClass type, const char* format, ...) __attribute__((format(printf, 2, 3)));
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// "{C241333F-1C1B-11D2-94F5-00C04FC28ACA}", or "null" for no GUID.
std::string GuidText(const GUID* guid);

// Details lines after calls that hand back a format or locked regions.
void LogFormatDetails(const tWAVEFORMATEX* format);
void LogLockedRegions(void* const* audio1, const DWORD* bytes1, void* const* audio2, const DWORD* bytes2);

// The sound library's debug lines, as verbose messages; its notices (level 0) at
// level 1 as warnings, since the user must see them whatever the levels.
void ForwardKavraLine(DWORD level, const char* line);

// Logs a call's outcome: terse always, critical when it failed; passes the status through.
HRESULT Outcome(const char* call, HRESULT status);

}  // namespace tkavra
