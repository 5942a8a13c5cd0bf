#pragma once
// Streaming and format cycling: playing a file through the primary buffer, streaming
// into a secondary buffer, and cycling primary and secondary formats while playing
// (cases 11, 12, 15.1, 15.2, 18, 19).
#include "harness/contract.h"

DWORD Test_PlayInPrimaryBuffer();
DWORD Test_PlayStreamInSecondaryBuffer();
DWORD Test_PlayCyclePrimaryFormat();
DWORD Test_PlayCycleSecondaryFormat();
DWORD Test_PlayInPrimaryBufferRandom();
DWORD Test_PlayStreamInSecondaryBufferRandom();
