#pragma once
// Set-up shared by the sound benchmarks.
#include <time.h>

#include <cstdlib>
#include <vector>

#include "kavra/kavra.h"

namespace bench {

inline double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

inline tWAVEFORMATEX Pcm(WORD channels, DWORD rate, WORD bits) {
    tWAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = bits;
    f.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    return f;
}

// Creates and starts `count` looping one-second buffers; false on any failure.
inline bool PlayVoices(IKavra* kavra, int count, std::vector<IKavraBuffer*>& buffers) {
    for (int i = 0; i < count; ++i) {
        // A mix of what tests play: rates that need resampling, mono and stereo, some 3D.
        tWAVEFORMATEX f = Pcm(i % 2 ? 2 : 1, i % 3 ? 44100 : 22050, 16);
        KAVRABUFFERDESC desc{};
        desc.dwSize = KAVRABUFFERDESC_SIZE;
        desc.dwFlags = KAVRABCAPS_CTRLVOLUME | (i % 4 == 0 ? KAVRABCAPS_CTRL3D : KAVRABCAPS_CTRLPAN);
        desc.dwBufferBytes = f.nAvgBytesPerSec;
        desc.lpwfxFormat = &f;
        IKavraBuffer* buffer = nullptr;
        if (kavra->CreateSoundBuffer(&desc, &buffer, nullptr) < 0) return false;
        buffers.push_back(buffer);
        buffer->SetVolume(-600);
        if (buffer->Play(0, 0, KAVRABPLAY_LOOPING) < 0) return false;
    }
    return true;
}

}  // namespace bench
