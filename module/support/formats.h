#pragma once
// Wave formats of the test module: the 28-row table of plain PCM formats, the
// clamping constructor, the support test against device caps, and the test tone.
#include "harness/contract.h"
#include "kavra/kavradefs.h"

struct WAVEPCMFORMATS {
    const char* szLabel;
    DWORD nSamplesPerSec;
    WORD nChannels;
    WORD wBitsPerSample;
};

constexpr int kPCMWaveFormatCount = 28;
extern const WAVEPCMFORMATS g_PCMWaveFormats[kPCMWaveFormatCount];

constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);

HRESULT FillOutPCMWaveFormat(const WAVEPCMFORMATS& row, tWAVEFORMATEX* format);
void FillPcmWfx(tWAVEFORMATEX* format, WORD channels, DWORD samplesPerSec, WORD bits);
// A new zeroed record filled by FillPcmWfx, or null when memory is short; free with FreeWfx.
tWAVEFORMATEX* AllocPcmWfx(WORD channels, DWORD samplesPerSec, WORD bits);
tWAVEFORMATEX* AllocDefWfx();
void FreeWfx(tWAVEFORMATEX* format);
bool IsWaveFormatSupported(const tWAVEFORMATEX* format, DWORD capsFlags, bool primary);
// Fills `memory` (the description's dwBufferBytes) with a cosine of `frequency` Hz
// that starts at its positive peak.
HRESULT GenerateSineWave(const KAVRABUFFERDESC* description, void* memory, double frequency);
