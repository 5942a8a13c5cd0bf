#pragma once
// Capture buffers in a PCM format the capture device accepts, shared by the capture
// and capture notification tests.
#include "harness/contract.h"
#include "tkavra/tkavra.h"

// Creates a capture buffer of `seconds` seconds in a row of g_PCMWaveFormats picked at
// random (g_dwSeed) among those the device creates a buffer for; every trial buffer is
// released before the chosen one is made. When asked for, the description used is
// copied to `description` (its lpwfxFormat then points at `format`, null without one)
// and the chosen format to `format`. On failure *buffer is null.
HRESULT CreateArbitraryCaptureBuffer(ItKavraCapture* capture, ItKavraCaptureBuffer** buffer, DWORD seconds,
                                     KAVRACBUFFERDESC* description = nullptr, tWAVEFORMATEX* format = nullptr);
