#pragma once
// Cursor and drift tests: the play and write cursors against the format's rate over
// time, and the play cursor's position after a set and a reset (cases 35.1 to 35.4).
#include "harness/contract.h"
#include "kavra/kavradefs.h"

class ItKavraBuffer;

// Sets random positions on a stopped buffer and reads each back. Verdict mask.
DWORD PositionalDrift(BOOL fRandomFile);
// Polls the play and write cursors of a playing one-shot buffer. Verdict mask.
DWORD PlayWritePositionalDrift(BOOL fRandomFile);
// Measures the play cursor's rate against the format's. PASS or FAIL.
DWORD PlayCursorAccuracy();
// Stops the playing primary buffer and expects its cursor back at 0. Verdict mask.
DWORD PlayCursorPositionReset();

// How one poll of a playing buffer's cursors reads against the poll before.
enum class CursorStep {
    Moved,        // the play cursor did not go back; the write cursor is ahead or has wrapped
    WriteBehind,  // the write cursor is behind the play cursor by less than half the buffer
    Wrapped,      // the play cursor went back by half the buffer or more: it wrapped
    Backwards,    // the play cursor went back by less than half the buffer
};
CursorStep JudgeCursorStep(DWORD dwPlayOld, DWORD dwPlay, DWORD dwWrite, DWORD dwBufferBytes);

// Reads the play cursor with the time of the read itself: the middle of the ticks taken
// right before and right after the call, which holds the wrapper's logging too. A read
// whose bracket is wider than a few milliseconds is said and made again (the last of a
// few tries counts whatever its bracket), so that a stall around the read does not
// count as drift.
HRESULT TimedCursorRead(ItKavraBuffer* buffer, DWORD* play, DWORD* tick);

// One interval of the rate measurement: where the play cursor should be after
// `dwElapsedMs` at the format's rate, and how far off it is. The percentage
// counts the samples of all channels.
struct CursorInterval {
    DWORD dwExpected = 0;
    DWORD dwByteDrift = 0;
    DWORD dwSampleDrift = 0;
    DWORD dwTimingMs = 0;
    DWORD dwPercentage = 0;
};
CursorInterval MeasureCursorInterval(const tWAVEFORMATEX& wfx, DWORD dwLastPlay, DWORD dwPlay, DWORD dwElapsedMs);

// Catalogue entry points.
DWORD Test_PlayPositionalDrift();
DWORD Test_PlayWritePositionalDrift();
DWORD Test_PlayCursorPosition();
DWORD Test_PlayCursorPositionReset();
