#pragma once
// Finding a wave format the device under test accepts, and filling buffers with a tone.
#include "harness/contract.h"
#include "tkavra/tkavra.h"

// The first row of g_PCMWaveFormats the device takes (with `create`, one it really
// creates a buffer for); no test buffer outlives the call.
HRESULT GetSupportedWaveFormat(tWAVEFORMATEX* format, ItKavra* device, BOOL primary, BOOL create, BOOL isStatic,
                               BOOL is3D);
// A random one of the acceptable rows.
HRESULT GetRandomSupportedWaveFormat(tWAVEFORMATEX* format, ItKavra* device, BOOL primary, BOOL create,
                                     BOOL isStatic, BOOL is3D);
// The whole buffer filled with a cosine of `frequency` Hz.
HRESULT FillBufferWithSineWave(ItKavraBuffer* buffer, double frequency);
