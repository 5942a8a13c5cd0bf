/*
 * Embedded wave files are parsed through LoadAndParse and copied into sound buffers between the
 * buffer's Lock and Unlock calls. A locked range can come back as two regions when it wraps, so
 * each copier splits the samples between audio1 and audio2 and unlocks with exactly the pointers
 * and sizes Lock returned. ReadWaveFileIntoSecondaryBuffer sizes a new buffer to the file's data
 * chunk, while FillBufferWithRandomFile repeats a file across an existing buffer whose size it
 * reads from GetCaps.
 */
#include "module/support/waveloaders.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "module/support/formats.h"

namespace {

// The display name of a file index; an index outside the list (the power tests load
// resources by number) is named by its resource number instead.
class FileName {
public:
    explicit FileName(int fileIndex) {
        if (fileIndex >= 0 && fileIndex < kWaveFileCount) {
            std::snprintf(text_, sizeof text_, "%s", g_aszWaveFiles[fileIndex]);
        } else {
            // The same numbering LoadNativeResource uses, index + kFirstWaveResource kept to 16
            // bits, so index 10 is named "resource 117".
            std::snprintf(text_, sizeof text_, "resource %u",
                          static_cast<unsigned>(fileIndex + static_cast<int>(kFirstWaveResource)) & 0xFFFF);
        }
    }
    const char* c_str() const { return text_; }

private:
    char text_[32] = {};
};

// Steps shared by the loaders: the progress line, the resource and its parse.
HRESULT LoadAndParse(int fileIndex, WaveCursor* samples, tWAVEFORMATEX* format, DWORD* dataSize) {
    g_IShell->Log(4, "Attempting to load wave file: %s", FileName(fileIndex).c_str());
    HRESULT hr = LoadNativeResource(fileIndex, "WAVE", samples);
    if (KAVRA_FAILED(hr)) return hr;
    // On success samples is narrowed to the data chunk, starting at the first sample byte.
    return ReadWaveFileWaveFormat(samples, format, dataSize);
}

}  // namespace

DWORD CopyOrZero(void* region, DWORD regionBytes, const BYTE* samples, DWORD available) {
    if (region == nullptr || regionBytes == 0) return 0;
    // take is what the sound can supply: for a 100-byte region with 60 bytes left, 60 bytes are
    // copied, the last 40 zeroed, and 60 returned.
    const DWORD take = std::min(regionBytes, available);
    if (take != 0) std::memcpy(region, samples, take);
    if (take < regionBytes) std::memset(static_cast<BYTE*>(region) + take, 0, regionBytes - take);
    return take;
}

HRESULT ReadSoundIntoBuffer(const BYTE* samples, DWORD dataSize, ItKavraBuffer* buffer, DWORD bytes) {
    void* audio1 = nullptr;
    void* audio2 = nullptr;
    DWORD bytes1 = 0;
    DWORD bytes2 = 0;
    HRESULT hr = buffer->Lock(0, bytes, &audio1, &bytes1, &audio2, &bytes2, 0);
    if (KAVRA_FAILED(hr)) return hr;
    const DWORD first = CopyOrZero(audio1, bytes1, samples, dataSize);
    // The second region continues where the first stopped; when the sound ran out inside the
    // first, available is 0 and the second region is all zeros.
    CopyOrZero(audio2, bytes2, samples + first, dataSize - first);
    return buffer->Unlock(audio1, bytes1, audio2, bytes2);
}

HRESULT ReadWaveIntoBuffer(const BYTE* samples, ItKavraBuffer* buffer, const KAVRABUFFERDESC* description) {
    void* audio1 = nullptr;
    void* audio2 = nullptr;
    DWORD bytes1 = 0;
    DWORD bytes2 = 0;
    HRESULT hr = buffer->Lock(0, description->dwBufferBytes, &audio1, &bytes1, &audio2, &bytes2, 0);
    if (KAVRA_FAILED(hr)) return hr;
    // Never more than the description promised, whatever the driver handed back.
    const DWORD wanted = description->dwBufferBytes;
    // Both regions together are capped at wanted: with wanted 1000, bytes1 700 and bytes2 400, 700
    // bytes go to audio1 and 300 to audio2.
    const DWORD first = std::min(bytes1, wanted);
    if (audio1 != nullptr && first != 0) std::memcpy(audio1, samples, first);
    if (audio2 != nullptr) {
        const DWORD second = std::min(bytes2, wanted - first);
        if (second != 0) std::memcpy(audio2, samples + first, second);
    }
    return buffer->Unlock(audio1, bytes1, audio2, bytes2);
}

HRESULT ReadWaveFileIntoSecondaryBuffer(int fileIndex, ItKavra* device, ItKavraBuffer** buffer,
                                        KAVRABUFFERDESC* description, tWAVEFORMATEX* format, DWORD* dataSize) {
    WaveCursor samples;
    tWAVEFORMATEX read{};
    DWORD size = 0;
    HRESULT hr = LoadAndParse(fileIndex, &samples, &read, &size);
    if (KAVRA_FAILED(hr)) return hr;

    // Saved because lpwfxFormat is pointed at the local parse result for the duration of
    // CreateSoundBuffer.
    tWAVEFORMATEX* const callersFormat = description->lpwfxFormat;
    description->dwSize = KAVRABUFFERDESC_SIZE;
    // The buffer is exactly the data chunk's size, so the fill copies the whole sound and nothing
    // past it.
    description->dwBufferBytes = size;
    description->dwReserved = 0;
    description->lpwfxFormat = &read;
    hr = device->CreateSoundBuffer(description, buffer, nullptr);
    // Only a created buffer is filled; when the fill fails the buffer stays in *buffer for the
    // caller.
    if (KAVRA_SUCCEEDED(hr)) hr = ReadWaveIntoBuffer(samples.at, *buffer, description);
    // The local copy dies with this call: leave the description pointing at a
    // format that outlives it.
    description->lpwfxFormat = format != nullptr ? format : callersFormat;
    if (KAVRA_FAILED(hr)) return hr;

    // The outputs are written only after creation and fill both succeeded.
    if (format != nullptr) *format = read;
    if (dataSize != nullptr) *dataSize = size;
    return KAVRA_OK;
}

HRESULT ReadWaveFileSizeFormat(int fileIndex, tWAVEFORMATEX* format, DWORD* dataSize) {
    WaveCursor samples;
    tWAVEFORMATEX read{};
    DWORD size = 0;
    HRESULT hr = LoadAndParse(fileIndex, &samples, &read, &size);
    if (KAVRA_FAILED(hr)) return hr;
    if (format != nullptr) *format = read;
    if (dataSize != nullptr) *dataSize = size;
    return KAVRA_OK;
}

HRESULT FillBufferWithRandomFile(ItKavraBuffer* buffer) {
    int fileIndex = 0;
    // Its result is always true, so it is not checked.
    GetFileName(&fileIndex, true);
    WaveCursor samples;
    tWAVEFORMATEX format{};
    DWORD dataSize = 0;
    HRESULT hr = LoadAndParse(fileIndex, &samples, &format, &dataSize);
    if (KAVRA_FAILED(hr)) return hr;

    hr = buffer->SetFormat(&format);
    if (KAVRA_FAILED(hr)) return hr;
    KAVRABCAPS caps{};
    caps.dwSize = sizeof caps;
    hr = buffer->GetCaps(&caps);
    if (KAVRA_FAILED(hr)) return hr;

    // The file again and again from its start until the buffer is full.
    DWORD offset = 0;
    // Each pass locks at most one file's length: a 10000-byte buffer and a 4000-byte file take
    // passes at offsets 0, 4000 and 8000, the last one locking 2000 bytes.
    while (offset < caps.dwBufferBytes) {
        void* audio = nullptr;
        DWORD locked = 0;
        hr = buffer->Lock(offset, std::min(caps.dwBufferBytes - offset, dataSize), &audio, &locked, nullptr, nullptr, 0);
        if (KAVRA_FAILED(hr)) break;
        // Never more than the file holds, even if the lock handed back more than was asked.
        const DWORD copied = std::min(locked, dataSize);
        if (audio != nullptr && copied != 0) std::memcpy(audio, samples.at, copied);
        // Advances by what was locked, not by what was copied, so the loop follows the buffer's
        // own accounting.
        offset += locked;
        hr = buffer->Unlock(audio, locked, nullptr, 0);
        if (KAVRA_FAILED(hr)) break;
        if (locked == 0) {
            // A lock that hands out nothing would never fill the buffer.
            hr = E_FAIL;
            break;
        }
    }
    return hr;
}
