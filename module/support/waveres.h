#pragma once
// The embedded wave files: choosing one, loading it, and the RIFF/WAVE parser that
// finds its format and samples. The parser never reads outside the file, whatever
// its chunk sizes say.
#include <cstddef>

#include "harness/contract.h"
#include "kavra/kavradefs.h"

constexpr int kWaveFileCount = 5;
constexpr unsigned kFirstWaveResource = 107;
constexpr int kFixedWaveFile = 1;  // the "user-selected" file of the catalogue's group names
extern const char* const g_aszWaveFiles[kWaveFileCount];

// A read position in a file and the end of the file.
struct WaveCursor {
    const BYTE* at = nullptr;
    const BYTE* end = nullptr;
    std::size_t Remaining() const { return static_cast<std::size_t>(end - at); }
};

// Always true; the index is random below 5 with `random`, else the fixed file.
bool GetFileName(int* fileIndex, bool random);
// The resource numbered fileIndex + 107 (kept to 16 bits) of the given type.
HRESULT LoadNativeResource(int fileIndex, const char* type, WaveCursor* data);
// The little-endian 32-bit value at the cursor (0 past the end); the cursor advances by 4.
DWORD WaveReadGetDWORD(WaveCursor* cursor);
HRESULT FindSubchunk(WaveCursor* cursor, DWORD id, DWORD limit);
// On success the cursor is at the first sample byte and `dataSize` bytes follow it.
HRESULT ReadWaveFileWaveFormat(WaveCursor* cursor, tWAVEFORMATEX* format, DWORD* dataSize);
