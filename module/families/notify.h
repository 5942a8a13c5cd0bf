#pragma once
// Position notification tests on playback and capture buffers: several, random and
// single positions, the head and the end of the buffer, signalled in order as the cursor
// passes them.
#include "harness/contract.h"
#include "kavra/kavradefs.h"

// Most positions one list registers.
inline constexpr DWORD kMaxNotifyPositions = 20;

// -1, 0 or 1 as the first entry's offset is below, equal to or above the second's.
int PosComp(const KAVRABPOSITIONNOTIFY* first, const KAVRABPOSITIONNOTIFY* second);
// Keeps the first entry of every run of equal offsets in a list sorted by offset,
// closes the gaps in place and returns the new count.
DWORD DelDuplicate(KAVRABPOSITIONNOTIFY* entries, DWORD count);

// One buffer kind on the playback device: blockAlign + 1 passes, each watched for
// 2000 ms. Returns a case result.
DWORD kavraNotify(BOOL fDeferred, BOOL fStatic, BOOL f3D, BOOL fMulti, BOOL fRandom, BOOL fHead);
// The same passes on a capture buffer of the capture device.
DWORD kavracNotify(BOOL fMulti, BOOL fRandom, BOOL fHead);

DWORD Test_BufferMultiNotify();
DWORD Test_BufferRandomMultiNotify();
DWORD Test_BufferRandomSingleNotify();
DWORD Test_BufferNotifyHead();
DWORD Test_BufferNotifyEnd();
DWORD Test_CaptureBufferMultiNotify();
DWORD Test_CaptureBufferRandomMultiNotify();
DWORD Test_CaptureBufferRandomSingleNotify();
DWORD Test_CaptureBufferNotifyHead();
DWORD Test_CaptureBufferNotifyEnd();
