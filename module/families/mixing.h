#pragma once
// Mixing tests: many secondary buffers playing at once, started a quarter of a
// second apart so the copies overlap. Each worker returns its verdict mask as the
// result code (0 PASS, 1 FAIL, 4 PENDING, 5 failed and pending).
#include "harness/contract.h"

// Up to fifteen buffers on one device object.
DWORD MixSameWaveSingleObject(BOOL fRandomFile, BOOL fDifferentFiles, BOOL fSoftware);
// Up to fifteen buffers, each on a device object of its own.
DWORD MixSameWaveMultipleObjects(BOOL fRandomFile, BOOL fDifferentFiles, BOOL fSoftware);
// One buffer started fifteen times.
DWORD MixSameWaveOneBuffer(BOOL fRandomFile, BOOL fSoftware);

// Catalogue entry points.
DWORD Test_MixMultipleSWBuffersToOneObject();
DWORD Test_MixMultipleSWBuffersToMultipleObjects();
DWORD Test_MixSingleSWBufferManyTimes();
DWORD Test_MixMultipleSWBuffersToOneObjectRandom();
DWORD Test_MixMultipleSWBuffersToMultipleObjectsRandom();
DWORD Test_MixMultipleSWBuffersToOneObjectRandomDifferent();
DWORD Test_MixMultipleSWBuffersToMultipleObjectsRandomDifferent();
