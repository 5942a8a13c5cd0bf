#pragma once
// Streaming and format cycling: playing a file through the primary buffer, streaming
// into a secondary buffer, and cycling primary and secondary formats while playing
// (cases 11, 12, 15.1, 15.2, 18, 19).
#include "harness/contract.h"
#include "kavra/kavradefs.h"
#include "tkavra/tkavra.h"

// A file played through the primary buffer (write-primary level): whole when the
// buffer holds it, else streamed. Verdict mask; a lost primary buffer is pending.
DWORD PlayInPrimaryBuffer(BOOL fRandomFile);
// A file played through a one-second secondary buffer, streamed when longer.
// Verdict mask; pending when a hardware buffer cannot be had.
DWORD StreamSecondary(BOOL fRandomFile, BOOL fSoftware);

// The first description->dwBufferBytes bytes of the sound (zero bytes past its end)
// loop for the sound's whole seconds, then stop. The last status.
HRESULT PlaybackNormal(const BYTE* samples, DWORD dataSize, ItKavraBuffer* buffer,
                       const KAVRABUFFERDESC* description);
// The sound fed into the looping buffer a quarter at a time, ahead of the play
// cursor, until it has played to its end. A cursor that does not move for 50 polls
// of 5 ms, or a sound that does not end in good time, fails with E_FAIL.
HRESULT PlaybackStreaming(const BYTE* samples, DWORD dataSize, ItKavraBuffer* buffer,
                          const KAVRABUFFERDESC* description);

// Every table format set on a primary buffer without and with 3D control; the
// first failure ends it and is returned. Logs nothing.
HRESULT CyclePrimaryBufferFormats(ItKavra* device);
// For every secondary format, 3D algorithm and 3D control, a looping tone hears
// every primary format. PASS, else the failing status (counted as FAIL).
DWORD CycleSecondaryPrimaryBufferFormats(BOOL fSoftware);
// Every table format played once as a one-second tone; its status and cursors
// must show it playing, and it must have stopped two seconds later. PASS, else
// the failing status (counted as FAIL).
DWORD CycleSecondaryBufferFormats(BOOL fSoftware);

// Catalogue entry points.
DWORD Test_PlayInPrimaryBuffer();
DWORD Test_PlayStreamInSecondaryBuffer();
DWORD Test_PlayCyclePrimaryFormat();
DWORD Test_PlayCycleSecondaryFormat();
DWORD Test_PlayInPrimaryBufferRandom();
DWORD Test_PlayStreamInSecondaryBufferRandom();
