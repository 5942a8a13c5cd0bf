#pragma once
// Playback control tests: one secondary buffer holding a recorded sound, driven
// through the play controls while its status is checked. The software flag picks
// software or hardware mixing; the catalogue runs the software variants only.
#include "harness/contract.h"

// Stop and restart while playing, in four phases of at most 25 passes. Verdict mask.
DWORD PlayStopStart(BOOL fRandomFile, BOOL fSoftware);
// Play on a buffer that already plays, one-shot and looping. Verdict mask.
DWORD PlayWhilePlaying(BOOL fRandomFile, BOOL fSoftware);
// Releases the buffer (or only its device object) while the buffer loops. PASS when
// every call succeeded, else the failing call's status (which counts as FAIL);
// PENDING when a hardware buffer cannot be had.
DWORD ReleaseWhilePlaying(BOOL fRandomFile, BOOL fSoftware, BOOL fReleaseDeviceOnly);
// Sweeps of one control over twenty steps while the sound loops. Verdict mask.
DWORD ModifyPan(BOOL fRandomFile, BOOL fSoftware);
DWORD ModifyVolume(BOOL fRandomFile, BOOL fSoftware);
DWORD ModifyFrequency(BOOL fRandomFile, BOOL fSoftware);

// Catalogue entry points.
DWORD Test_PlayStopStart();
DWORD Test_PlayWhilePlaying();
DWORD Test_PlayReleaseBuffer();
DWORD Test_PlayReleaseObject();
DWORD Test_PlayStopStartRandom();
DWORD Test_PlayWhilePlayingRandom();
DWORD Test_PlayReleaseBufferRandom();
DWORD Test_PlayReleaseObjectRandom();
DWORD Test_PlayModifyVolumeRandom();
DWORD Test_PlayModifyPanRandom();
DWORD Test_PlayModifyFrequencyRandom();
