/*
 * Shared helpers for the sound interface tests. Each one creates a device or buffer, or reads
 * caps, status or cursors, through the public interface and checks the returned code with a
 * non-fatal EXPECT, so a failure is reported while the test goes on. Created objects are handed
 * back in an owning Ref. Buffer creation goes through Desc, which fills the descriptor, and
 * TrySecondary, which Secondary wraps with its check.
 */
#include "support.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "sys/clock.h"
#include "tests/common/testclock.h"

namespace kt {
namespace {

// Before main, so the clock reads it at its first use.
const bool kFastClock = [] {
    ::setenv("SORREL_TIME_FACTOR", testenv::SuiteFactor("20"), 0);
    // The lambda exists only to run setenv during static initialisation. An overwrite argument of
    // 0 keeps a factor already present in the environment.
    return true;
}();

}  // namespace

// SetCooperativeLevel is called only when creation produced an object; the Ref is returned either
// way, so a failed open yields an empty Ref after the reported failure.
Ref<IKavra> Open(DWORD level, const GUID* device) {
    IKavra* kavra = nullptr;
    EXPECT_EQ(KavraCreate(device, &kavra, nullptr), KAVRA_OK);
    if (kavra != nullptr) {
        EXPECT_EQ(kavra->SetCooperativeLevel(nullptr, level), KAVRA_OK);
    }
    return Ref<IKavra>(kavra);
}

// Block size is channels*bits/8 and the byte rate is rate times that. Example: 2 channels of 16
// bits give 4, and at 44100 Hz that is 176400 bytes/s.
tWAVEFORMATEX Pcm(WORD channels, DWORD rate, WORD bits) {
    tWAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = bits;
    f.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    return f;
}

// The descriptor stores a non-const pointer to format without copying it, so the format must
// outlive every use of the descriptor.
KAVRABUFFERDESC Desc(DWORD flags, const tWAVEFORMATEX* format, DWORD bytes, const GUID& algorithm) {
    KAVRABUFFERDESC desc{};
    desc.dwSize = KAVRABUFFERDESC_SIZE;
    desc.dwFlags = flags;
    desc.dwBufferBytes = bytes;
    desc.lpwfxFormat = const_cast<tWAVEFORMATEX*>(format);
    desc.guid3DAlgorithm = algorithm;
    return desc;
}

// out takes whatever pointer the create call left, including null on failure, and the code is
// returned so the caller can test expected refusals.
HRESULT TrySecondary(IKavra* kavra, DWORD flags, const tWAVEFORMATEX& format, DWORD bytes, Ref<IKavraBuffer>& out,
                     const GUID& algorithm) {
    KAVRABUFFERDESC desc = Desc(flags, &format, bytes, algorithm);
    IKavraBuffer* buffer = nullptr;
    HRESULT hr = kavra->CreateSoundBuffer(&desc, &buffer, nullptr);
    out.reset(buffer);
    return hr;
}

Ref<IKavraBuffer> Secondary(IKavra* kavra, DWORD flags, const tWAVEFORMATEX& format, DWORD bytes,
                            const GUID& algorithm) {
    Ref<IKavraBuffer> buffer;
    EXPECT_EQ(TrySecondary(kavra, flags, format, bytes, buffer, algorithm), KAVRA_OK);
    return buffer;
}

Ref<IKavraBuffer> Primary(IKavra* kavra, DWORD flags) {
    // A primary buffer is described with no format and zero size.
    KAVRABUFFERDESC desc = Desc(KAVRABCAPS_PRIMARYBUFFER | flags, nullptr, 0);
    IKavraBuffer* buffer = nullptr;
    EXPECT_EQ(kavra->CreateSoundBuffer(&desc, &buffer, nullptr), KAVRA_OK);
    return Ref<IKavraBuffer>(buffer);
}

KAVRACAPS Caps(IKavra* kavra) {
    KAVRACAPS caps{};
    caps.dwSize = sizeof caps;
    EXPECT_EQ(kavra->GetCaps(&caps), KAVRA_OK);
    return caps;
}

DWORD Status(IKavraBuffer* buffer) {
    // A sentinel, so an output the call never wrote stays recognisable.
    DWORD status = 0xDEADBEEF;
    EXPECT_EQ(buffer->GetStatus(&status), KAVRA_OK);
    return status;
}

DWORD PlayCursor(IKavraBuffer* buffer) {
    DWORD play = 0xDEADBEEF;
    // nullptr asks for the play cursor only; WriteCursor below does the reverse.
    EXPECT_EQ(buffer->GetCurrentPosition(&play, nullptr), KAVRA_OK);
    return play;
}

DWORD WriteCursor(IKavraBuffer* buffer) {
    DWORD write = 0xDEADBEEF;
    EXPECT_EQ(buffer->GetCurrentPosition(nullptr, &write), KAVRA_OK);
    return write;
}

// Locks the entire buffer and writes frame i's value to every channel; frames past the vector's
// end get 0. Example: 44100 locked bytes of mono are 22050 frames.
void Fill16(IKavraBuffer* buffer, const std::vector<std::int16_t>& frames, WORD channels) {
    void* p = nullptr;
    DWORD bytes = 0;
    ASSERT_EQ(buffer->Lock(0, 0, &p, &bytes, nullptr, nullptr, KAVRABLOCK_ENTIREBUFFER), KAVRA_OK);
    auto* out = static_cast<std::int16_t*>(p);
    std::size_t count = bytes / (2u * channels);
    for (std::size_t i = 0; i < count; ++i) {
        for (WORD c = 0; c < channels; ++c) out[i * channels + c] = i < frames.size() ? frames[i] : 0;
    }
    ASSERT_EQ(buffer->Unlock(p, bytes, nullptr, 0), KAVRA_OK);
}

// Each sample is amplitude*cos(2πi/period), rounded. With period 4 the values run peak, 0, -peak,
// 0. The amplitude must stay within the int16 range.
std::vector<std::int16_t> Tone(std::size_t frames, double period, double amplitude) {
    std::vector<std::int16_t> tone(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        tone[i] = static_cast<std::int16_t>(std::lround(amplitude * std::cos(2 * M_PI * i / period)));
    }
    return tone;
}

void Wait(std::uint32_t milliseconds) { sys::Clock::Sleep(milliseconds); }

}  // namespace kt
