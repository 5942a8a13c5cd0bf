#pragma once
// The mixer API of the multimedia layer: each sound card's mixer as destination
// lines (speakers, wave in), the source lines feeding them, and their controls
// (volume, mute, the wave-in multiplexer). The mixers come from the sound
// library's backends (libkavra.so, loaded beside the program on first use); mixer
// N serves the wave devices for which mixerGetID answers N. Any thread; nothing
// is cached between calls, so every answer is the card's state at that moment.
//
// Mixer objects: there is no open call, so a "handle" is simply the number of the
// object. HMIXEROBJ carries a mixer number (MIXER_OBJECTF_MIXER or _HMIXER), a
// wave-out number (_WAVEOUT) or a wave-in number (_WAVEIN), chosen by the object
// bits of the flags each call takes.
//
// Records keep their size in cbStruct, which the caller sets and every call checks
// (MMSYSERR_INVALPARAM when it differs); the records are in sys/mmbase/mixerdefs.h.
#include "sys/mmbase/mixerdefs.h"

// ---- Calls ----
// Failures: an object number not listed MMSYSERR_BADDEVICEID; a wave device
// without a mixer MMSYSERR_NODRIVER; unknown flag bits or object bits
// MMSYSERR_INVALFLAG; wave or MIDI handles (none exist here) MMSYSERR_INVALHANDLE;
// a line not there MIXERR_INVALLINE; a control not there (or not on the line)
// MIXERR_INVALCONTROL; a null pointer, a wrong cbStruct, cbmxctrl, cbDetails,
// channel or item count, or a value out of range MMSYSERR_INVALPARAM.

UINT mixerGetNumDevs();
MMRESULT mixerGetDevCapsA(UINT mixer, MIXERCAPSA* caps, UINT size);
// The mixer serving an object; *mixerId is (UINT)-1 when there is none.
MMRESULT mixerGetID(HMIXEROBJ object, UINT* mixerId, DWORD flags);
MMRESULT mixerGetLineInfoA(HMIXEROBJ object, MIXERLINEA* line, DWORD flags);
MMRESULT mixerGetLineControlsA(HMIXEROBJ object, MIXERLINECONTROLSA* controls, DWORD flags);
MMRESULT mixerGetControlDetailsA(HMIXEROBJ object, MIXERCONTROLDETAILS* details, DWORD flags);
MMRESULT mixerSetControlDetails(HMIXEROBJ object, const MIXERCONTROLDETAILS* details, DWORD flags);
