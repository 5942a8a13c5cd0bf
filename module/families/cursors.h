#pragma once
// Cursor and drift tests: the play and write cursors against the format's rate over
// time, and the play cursor's position after a set and a reset (cases 35.1 to 35.4).
#include "harness/contract.h"

DWORD Test_PlayPositionalDrift();
DWORD Test_PlayWritePositionalDrift();
DWORD Test_PlayCursorPosition();
DWORD Test_PlayCursorPositionReset();
