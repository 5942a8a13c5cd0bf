#pragma once
// Duplicate buffer tests: copies that share the original's samples, played together, in
// series, with copies or the original released while playing and with their controls
// changed (cases 22 to 34).
#include "harness/contract.h"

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
