#pragma once
// Wave-device lists of the multimedia layer: the playback (wave-out) and capture
// (wave-in) devices of the sound library's backends, in the order the library
// numbers them, so device N here is the device whose private description reports
// wave device number N. The library (libkavra.so, beside the program) is loaded on
// first use; without it there are no devices. Any thread.
#include "sys/mmbase/wavedefs.h"

// The number of devices listed now.
UINT waveOutGetNumDevs();
UINT waveInGetNumDevs();

// Fills the record of device id: MMSYSERR_BADDEVICEID for an id not listed,
// MMSYSERR_INVALPARAM for a null record. size is the caller's record size: a
// smaller record gets the leading size bytes, a larger one the whole record.
MMRESULT waveOutGetDevCapsA(UINT id, WAVEOUTCAPSA* caps, UINT size);
MMRESULT waveInGetDevCapsA(UINT id, WAVEINCAPSA* caps, UINT size);
