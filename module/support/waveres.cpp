/*
 * Wave files are embedded resources found by number and read through a WaveCursor that marks the
 * read position and the end of the file. ReadWaveFileWaveFormat checks the RIFF header, then
 * searches the chunks after it twice from the same starting point, once for the format chunk and
 * once for the data chunk, so the two may come in either order. Each step checks sizes against the
 * bytes left, and on success the caller's cursor is narrowed to exactly the sample bytes.
 */
#include "module/support/waveres.h"

#include <algorithm>
#include <cstring>

#include "module/support/formats.h"
#include "module/support/random.h"
#include "module/support/resources.h"

const char* const g_aszWaveFiles[kWaveFileCount] = {"11k8bmo.wav", "22k16bmo.wav", "22k16bst.wav", "44k16bmo.wav",
                                                    "44k16bst.wav"};

namespace {

constexpr DWORD kRiff = 0x46464952;
constexpr DWORD kWave = 0x45564157;
constexpr DWORD kFmt = 0x20746d66;
constexpr DWORD kData = 0x61746164;

}  // namespace

bool GetFileName(int* fileIndex, bool random) {
    *fileIndex = random ? static_cast<int>(GetRandomDWORD(kWaveFileCount)) : kFixedWaveFile;
    return true;
}

HRESULT LoadNativeResource(int fileIndex, const char* type, WaveCursor* data) {
    // Index 0 is resource 107; the 16-bit mask also wraps negative indices, so -1 becomes 106.
    unsigned number = static_cast<unsigned>(fileIndex + static_cast<int>(kFirstWaveResource)) & 0xFFFF;
    const EmbeddedResource* resource = FindEmbeddedResource(type, number);
    if (resource == nullptr || resource->data == nullptr) {
        g_IShell->Log(4, "FAIL: Unable to load resource");
        return E_FAIL;
    }
    data->at = resource->data;
    data->end = resource->data + resource->size;
    return KAVRA_OK;
}

DWORD WaveReadGetDWORD(WaveCursor* cursor) {
    DWORD value = 0;
    for (int i = 0; i < 4; ++i) {
        // Past the end a byte reads as 0 and the cursor stops moving, so a read never leaves the
        // file.
        DWORD byte = cursor->at < cursor->end ? cursor->at[0] : 0;
        value |= byte << (8 * i);
        if (cursor->at < cursor->end) ++cursor->at;
    }
    return value;
}

HRESULT FindSubchunk(WaveCursor* cursor, DWORD id, DWORD limit) {
    // The running count may never pass the bytes really there either.
    const std::size_t available = cursor->Remaining();
    std::size_t count = 0;
    for (;;) {
        DWORD found = WaveReadGetDWORD(cursor);
        count += 4;
        // The search fails once it has consumed more than the RIFF header allows or more than the
        // resource really holds.
        if (count > limit || count > available) {
            g_IShell->Log(4, "FAIL: Passed the end of the file");
            return E_FAIL;
        }
        if (found == id) return KAVRA_OK;
        DWORD size = WaveReadGetDWORD(cursor);
        // Chunks are padded to an even length: a 7-byte chunk occupies 8 bytes.
        std::size_t padded = static_cast<std::size_t>(size) + (size & 1);
        // A skip is taken only when the whole padded chunk lies inside the file.
        if (padded > cursor->Remaining()) {
            g_IShell->Log(4, "FAIL: Passed the end of the file");
            return E_FAIL;
        }
        cursor->at += padded;
        count += padded;
    }
}

HRESULT ReadWaveFileWaveFormat(WaveCursor* cursor, tWAVEFORMATEX* format, DWORD* dataSize) {
    WaveCursor at = *cursor;
    if (WaveReadGetDWORD(&at) != kRiff) {
        g_IShell->Log(4, "FAIL: Unable to read the RIFF chunk from the wave file");
        return E_FAIL;
    }
    DWORD riffSize = WaveReadGetDWORD(&at);
    // The RIFF size is rounded up to even like any chunk size.
    riffSize += riffSize & 1;
    if (WaveReadGetDWORD(&at) != kWave) {
        g_IShell->Log(4, "FAIL: This is NOT a WAVE file");
        return E_FAIL;
    }
    // The RIFF size counts the 4-byte WAVE tag just read, so the chunks after it span riffSize - 4
    // bytes; a size below 4 leaves no room and every search fails.
    const DWORD limit = riffSize >= 4 ? riffSize - 4 : 0;
    const WaveCursor afterWave = at;

    HRESULT hr = FindSubchunk(&at, kFmt, limit);
    if (KAVRA_FAILED(hr)) {
        g_IShell->Log(4, "FAIL: Failed to find the FMT sub-chunk");
        return hr;
    }
    DWORD formatSize = WaveReadGetDWORD(&at);
    formatSize += formatSize & 1;
    tWAVEFORMATEX read{};
    // No more than the chunk claims, the structure holds, or the file has left; a short format
    // chunk leaves the remaining fields of read zero.
    std::size_t take = std::min<std::size_t>({formatSize, sizeof read, at.Remaining()});
    std::memcpy(&read, at.at, take);
    *format = read;
    if (format->wFormatTag != WAVE_FORMAT_PCM) {
        g_IShell->Log(4, "FAIL: Wave file is NOT PCM");
        return KAVRAERR_BADFORMAT;
    }

    // The data search restarts just after the WAVE tag, so a data chunk placed before the format
    // chunk is still found.
    at = afterWave;
    hr = FindSubchunk(&at, kData, limit);
    if (KAVRA_FAILED(hr)) {
        g_IShell->Log(4, "FAIL: Failed to find the DATA sub-chunk");
        return hr;
    }
    DWORD size = WaveReadGetDWORD(&at);
    size += size & 1;
    if (size > at.Remaining()) {
        // A data chunk that claims more than the file holds would be read past its end.
        g_IShell->Log(4, "FAIL: Passed the end of the file");
        g_IShell->Log(4, "FAIL: Failed to find the DATA sub-chunk");
        return E_FAIL;
    }
    *cursor = WaveCursor{at.at, at.at + size};
    *dataSize = size;
    g_IShell->Log(4, "Size of data file: %d", static_cast<int>(size));
    return KAVRA_OK;
}
