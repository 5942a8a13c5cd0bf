#pragma once
// Judging a loopback recording with the analysis library bound module-wide: the
// expected tone at the expected frequency on the expected channels, silence where
// silence is expected, and both channels at the same level.
#include "harness/contract.h"
#include "kavra/kavradefs.h"
#include "lumet/lumet.h"

// Hz a measured base frequency may lie from the expected one (bounds included).
extern UINT g_uintFreqThreshold;
// Total power below which a channel counts as silent.
extern UINT g_uintThreshold;

// 1 when the recording in `data` (`length` bytes of `format`) carries
// `expectedFrequency` Hz (0: silence) on `channel`, else 0. `secondFormat` (may be
// null) asks for the balance check when it has two channels. The measured base
// frequencies (truncated) and total powers of the left and right channels are
// returned whatever the verdict. On a failed verdict the recording and its
// spectrum are kept as evidence and their paths logged.
int AnalyzeSoundEx(const tWAVEFORMATEX* format, const tWAVEFORMATEX* secondFormat, const BYTE* data, DWORD length,
                   UINT expectedFrequency, CHANNEL channel, int* leftFrequency, int* rightFrequency,
                   double* leftPower, double* rightPower);

// Formats into 256 bytes and logs the text as it stands (never as a format).
void tstLof(DWORD level, const char* format, ...);
