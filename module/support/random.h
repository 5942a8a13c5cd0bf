#pragma once
// The module's own random numbers, repeatable from the seed g_dwSeed.
#include "kavra/kavradefs.h"

extern DWORD g_dwSeed;

// A value below `range` (which must not be 0); the next seed goes to `next`.
DWORD GetRandomDWORD(DWORD seed, DWORD range, DWORD* next);
// A value in (-scale, scale); the sign is negative exactly when the magnitude is odd.
float GetRandomFloat(DWORD seed, float scale, DWORD* next);
// The module seed's next value below `range`.
inline DWORD GetRandomDWORD(DWORD range) { return GetRandomDWORD(g_dwSeed, range, &g_dwSeed); }
