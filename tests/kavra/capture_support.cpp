/*
 * Provides the helpers the capture tests share: opening capture objects and buffers, reading
 * status and cursors, playing a looping sine on the playback side, decoding a capture buffer into
 * per-channel float samples, and measuring those samples. Failures are recorded with EXPECT rather
 * than ASSERT, so each helper still returns, possibly with a null reference or an empty recording.
 * Record chains CaptureBufferOf, a single-pass Start, status polling and ReadAll. AmplitudeAt and
 * Db are what the fault and level tests judge by.
 */
#include "capture_support.h"

#include <algorithm>
#include <cmath>

namespace kt {

Ref<IKavraCapture> OpenCapture(const GUID* device) {
    IKavraCapture* capture = nullptr;
    EXPECT_EQ(KavraCaptureCreate(device, &capture, nullptr), KAVRA_OK);
    return Ref<IKavraCapture>(capture);
}

KAVRACBUFFERDESC CaptureDesc(DWORD flags, tWAVEFORMATEX* format, DWORD bytes) {
    KAVRACBUFFERDESC desc{};
    desc.dwSize = KAVRACBUFFERDESC_SIZE;
    desc.dwFlags = flags;
    desc.dwBufferBytes = bytes;
    desc.lpwfxFormat = format;
    return desc;
}

Ref<IKavraCaptureBuffer> CaptureBufferOf(IKavraCapture* capture, const tWAVEFORMATEX& format, DWORD bytes) {
    // A local copy, because the descriptor holds a non-const format pointer.
    tWAVEFORMATEX f = format;
    KAVRACBUFFERDESC desc = CaptureDesc(0, &f, bytes);
    IKavraCaptureBuffer* buffer = nullptr;
    EXPECT_EQ(capture->CreateCaptureBuffer(&desc, &buffer, nullptr), KAVRA_OK);
    return Ref<IKavraCaptureBuffer>(buffer);
}

DWORD CaptureStatus(IKavraCaptureBuffer* buffer) {
    // A nonzero starting value, so a call that fails without writing does not read as idle (0).
    DWORD status = 0xDEAD;
    EXPECT_EQ(buffer->GetStatus(&status), KAVRA_OK);
    return status;
}

DWORD ReadPosition(IKavraCaptureBuffer* buffer) {
    DWORD capture = 0, read = 0;
    EXPECT_EQ(buffer->GetCurrentPosition(&capture, &read), KAVRA_OK);
    return read;
}

Ref<IKavraBuffer> PlayTone(IKavra* kavra, double frequency, double left, double right, LONG volume, DWORD flags) {
    const tWAVEFORMATEX format = Pcm(2, 48000, 16);
    // Whole periods in the ring, so the loop has no seam.
    const std::size_t frames = static_cast<std::size_t>(std::lround(48000.0 / frequency)) * 100;
    auto buffer = Secondary(kavra, KAVRABCAPS_CTRLVOLUME | flags, format, static_cast<DWORD>(frames * 4));
    void* audio = nullptr;
    DWORD bytes = 0;
    EXPECT_EQ(buffer->Lock(0, 0, &audio, &bytes, nullptr, nullptr, KAVRABLOCK_ENTIREBUFFER), KAVRA_OK);
    auto* samples = static_cast<std::int16_t*>(audio);
    const double period = static_cast<double>(frames) / 100.0;
    for (std::size_t i = 0; i < frames; ++i) {
        const double s = std::sin(2.0 * M_PI * static_cast<double>(i) / period);
        // The clamp keeps any gain above 1 within the int16 range.
        samples[2 * i] = static_cast<std::int16_t>(std::lround(std::clamp(s * left * 32767.0, -32767.0, 32767.0)));
        samples[2 * i + 1] = static_cast<std::int16_t>(std::lround(std::clamp(s * right * 32767.0, -32767.0, 32767.0)));
    }
    EXPECT_EQ(buffer->Unlock(audio, bytes, nullptr, 0), KAVRA_OK);
    EXPECT_EQ(buffer->SetVolume(volume), KAVRA_OK);
    EXPECT_EQ(buffer->Play(0, 0, KAVRABPLAY_LOOPING), KAVRA_OK);
    return buffer;
}

Recording ReadAll(IKavraCaptureBuffer* buffer, const tWAVEFORMATEX& format) {
    Recording r;
    r.rate = format.nSamplesPerSec;
    r.channels.resize(format.nChannels);
    void* audio = nullptr;
    DWORD bytes = 0;
    EXPECT_EQ(buffer->Lock(0, 0, &audio, &bytes, nullptr, nullptr, KAVRACBLOCK_ENTIREBUFFER), KAVRA_OK);
    // On a failed lock, the result still has one empty vector per channel.
    if (audio == nullptr) return r;
    const auto* at = static_cast<const std::uint8_t*>(audio);
    const DWORD frames = bytes / format.nBlockAlign;
    for (DWORD i = 0; i < frames; ++i) {
        for (WORD c = 0; c < format.nChannels; ++c) {
            const std::uint8_t* s = at + i * format.nBlockAlign + c * (format.wBitsPerSample / 8);
            // 8-bit samples are unsigned and centred on 128; 16-bit samples are assembled
            // little-endian and signed.
            const float v = format.wBitsPerSample == 8
                                ? (static_cast<float>(s[0]) - 128.0f) / 127.0f
                                : static_cast<float>(static_cast<std::int16_t>(s[0] | (s[1] << 8))) / 32767.0f;
            r.channels[c].push_back(v);
        }
    }
    EXPECT_EQ(buffer->Unlock(audio, bytes, nullptr, 0), KAVRA_OK);
    return r;
}

Recording Record(IKavraCapture* capture, const tWAVEFORMATEX& format, std::uint32_t milliseconds) {
    // 48000 Hz for 250 ms gives 12000 frames times nBlockAlign. The 64-bit product keeps rate ×
    // milliseconds from overflowing.
    const DWORD bytes = static_cast<DWORD>(std::uint64_t{format.nSamplesPerSec} * milliseconds / 1000) *
                        format.nBlockAlign;
    auto buffer = CaptureBufferOf(capture, format, bytes);
    if (!buffer) return {};
    EXPECT_EQ(buffer->Start(0), KAVRA_OK);
    // A single pass ends by itself; poll on the sound clock.
    for (int i = 0; i < 1000 && (CaptureStatus(buffer.get()) & KAVRACBSTATUS_CAPTURING); ++i) Wait(20);
    EXPECT_EQ(CaptureStatus(buffer.get()), 0u);
    return ReadAll(buffer.get(), format);
}

double AmplitudeAt(const std::vector<float>& samples, DWORD rate, double frequency, std::size_t first) {
    if (first >= samples.size()) return 0.0;
    // Whole periods only, so leakage from the mean and the window stays out.
    const double period = rate / frequency;
    // For 48000 Hz and 1000 Hz, period is 48. Twelve thousand samples from 2400 leave 9600,
    // exactly 200 periods. A fractional period truncates to the nearest whole sample.
    const std::size_t n = static_cast<std::size_t>(std::floor((samples.size() - first) / period) * period);
    double re = 0.0, im = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double phase = 2.0 * M_PI * frequency * static_cast<double>(i) / rate;
        re += samples[first + i] * std::cos(phase);
        im += samples[first + i] * std::sin(phase);
    }
    // A sine of amplitude A sums to A·n/2 in this correlation, so 2/n returns A.
    return n == 0 ? 0.0 : 2.0 * std::hypot(re, im) / static_cast<double>(n);
}

double Rms(const std::vector<float>& samples, std::size_t first) {
    double sum = 0.0;
    for (std::size_t i = first; i < samples.size(); ++i) sum += double{samples[i]} * samples[i];
    // An empty range gives 0, not a division by zero.
    return samples.size() > first ? std::sqrt(sum / static_cast<double>(samples.size() - first)) : 0.0;
}

double PeakOf(const std::vector<float>& samples, std::size_t first) {
    double peak = 0.0;
    for (std::size_t i = first; i < samples.size(); ++i) peak = std::max(peak, std::fabs(double{samples[i]}));
    return peak;
}

// A ratio of 0.5 gives about -6.02; a ratio of 0 gives minus infinity.
double Db(double ratio) { return 20.0 * std::log10(ratio); }

}  // namespace kt
