#pragma once
// Duplicate buffer tests: copies that share the original's samples, played together, in
// series, with copies or the original released while playing and with their controls
// changed (cases 22 to 34). The workers return their verdict mask as the result code
// (0 PASS, 1 FAIL, 4 PENDING). The location arguments pick software, hardware or
// deferred buffers; the catalogue runs software buffers only.
#include "harness/contract.h"
#include "tkavra/tkavra.h"

// Copies slot 0 of `buffers` into slots 1 to `copies` (the array holds copies + 1
// slots). The first refusal is logged with its copy number and returned; no copies,
// no call.
HRESULT DuplicateSoundBuffers(ItKavra* device, ItKavraBuffer** buffers, DWORD copies);

// One buffer holding a recorded sound and as many copies of it as the device allows,
// up to fifteen buffers in all: played looping together (a quarter of a second apart)
// or once each in series, optionally with their controls changed at random, and with
// the copies or the original released while the others play.
DWORD DuplicatePlayBuffer(BOOL fRandomFile, BOOL fSoftware, BOOL fSeries, BOOL fDeleteDuplicates,
                          BOOL fDeleteOriginal, BOOL fModify, BOOL fDeferred);
// One to four buffers holding random sounds and copies of randomly chosen ones among
// them, fifteen buffers in all, played looping together.
DWORD DuplicateMultiplePlayBuffer(BOOL fSoftware, BOOL fModify, BOOL fDeferred);

// Catalogue entry points.
DWORD Test_DuplicatePlayBufferSW();
DWORD Test_DuplicatePlayBufferSWSeries();
DWORD Test_DuplicatePlayBufferSWDeleteDuplicates();
DWORD Test_DuplicatePlayBufferSWDeleteOriginal();
DWORD Test_DuplicateModifyPlayBufferSW();
DWORD Test_DuplicateModifyPlayBufferHW();
DWORD Test_DuplicateMultiplePlayBufferSW();
DWORD Test_DuplicateMultipleModifyPlayBufferSW();
DWORD Test_DuplicatePlayBufferSWRandom();
DWORD Test_DuplicatePlayBufferSWSeriesRandom();
DWORD Test_DuplicatePlayBufferSWDeleteDuplicatesRandom();
DWORD Test_DuplicatePlayBufferSWDeleteOriginalRandom();
DWORD Test_DuplicateModifyPlayBufferSWRandom();
