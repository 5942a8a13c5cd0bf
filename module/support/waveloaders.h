#pragma once
// Loading the embedded wave files into sound buffers.
#include "harness/contract.h"
#include "module/support/waveres.h"
#include "tkavra/tkavra.h"

// Copies the description's dwBufferBytes of samples into the buffer from offset 0.
HRESULT ReadWaveIntoBuffer(const BYTE* samples, ItKavraBuffer* buffer, const KAVRABUFFERDESC* description);
// The first `bytes` of the buffer from offset 0 hold the sound's first bytes, never read
// past its `dataSize`; what the sound does not cover is zero.
HRESULT ReadSoundIntoBuffer(const BYTE* samples, DWORD dataSize, ItKavraBuffer* buffer, DWORD bytes);
// Copies up to `regionBytes` of the sound (`available` bytes left) into a locked region
// and zero-fills the rest of it; answers how many sound bytes it took.
DWORD CopyOrZero(void* region, DWORD regionBytes, const BYTE* samples, DWORD available);
// A secondary buffer holding file `fileIndex`; the caller set description->dwFlags
// (and the 3D algorithm). A buffer created before a later failure stays in *buffer
// for the caller to release. `format` and `dataSize` may be null.
HRESULT ReadWaveFileIntoSecondaryBuffer(int fileIndex, ItKavra* device, ItKavraBuffer** buffer,
                                        KAVRABUFFERDESC* description, tWAVEFORMATEX* format, DWORD* dataSize);
HRESULT ReadWaveFileSizeFormat(int fileIndex, tWAVEFORMATEX* format, DWORD* dataSize);
// Sets the (primary) buffer to a random file's format and fills it with that file,
// repeated to the buffer's end.
HRESULT FillBufferWithRandomFile(ItKavraBuffer* buffer);
