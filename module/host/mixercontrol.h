#pragma once
// Routing the mixer lines of the selected devices for the loopback cable: the
// wave output to the speakers, the line or microphone input to wave in, and the
// levels the cable wizard lowers against clipping.
#include <atomic>
#include <string>

#include "harness/contract.h"
#include "kavra/kavradefs.h"

// Component type of the recording source under test: 0x1002 line in, 0x1003 microphone.
extern std::atomic<DWORD> g_dwRecord;

// Writes one control of the line of `sourceType` (0: the destination line of
// `destinationType` itself) on `mixer`. A mute request (value 0 = muted) on a
// source whose destination has a multiplexer selects that source in the
// multiplexer instead. A volume is a percentage of the control's range, written
// on every channel. 1 when the last mixer call succeeded, else 0 (no mixer, no such
// line or control, another control type).
int mixerSetControlDetailsEx(UINT mixer, DWORD destinationType, DWORD sourceType, DWORD controlType, DWORD value);

// Routes the lines for the source in g_dwRecord (0 becomes line in): the other
// source off wave in, line and microphone off the speakers, speakers and wave out
// on, wave in and its source on; with setLevels every volume it touches to 100.
// 1 when every mixer call succeeded, 0 when any failed.
int SetMixer(BOOL setLevels);
// What the last SetMixer found no line or control for ("playback: the speakers'
// volume, recording: the line in's volume"); empty when every step succeeded.
std::string MixerGaps();

// The speakers' volume on the playback mixer; 1 when the write succeeded.
int SetPlaybackVolume(DWORD percent);
// Whether the playback mixer's speakers have a volume control at all (a digital
// loopback's mixer has none).
bool HasPlaybackVolume();
// The wave-in destination's volume and that of its source g_dwRecord on the record
// mixer; 1 when both writes succeeded.
int SetRecordingVolume(DWORD percent);
