#pragma once
// Helpers for the capture tests: capture objects, a tone on the playback side,
// recordings read back as float samples, and the measurements the tests judge.
#include <vector>

#include "support.h"

namespace kt {

Ref<IKavraCapture> OpenCapture(const GUID* device = nullptr);
KAVRACBUFFERDESC CaptureDesc(DWORD flags, tWAVEFORMATEX* format, DWORD bytes);
Ref<IKavraCaptureBuffer> CaptureBufferOf(IKavraCapture* capture, const tWAVEFORMATEX& format, DWORD bytes);
DWORD CaptureStatus(IKavraCaptureBuffer* buffer);
DWORD ReadPosition(IKavraCaptureBuffer* buffer);

// A looping 16-bit stereo secondary buffer playing a sine of the given frequency,
// with peak amplitudes per channel as fractions of full scale; flags add to the
// volume control (a location, say).
Ref<IKavraBuffer> PlayTone(IKavra* kavra, double frequency, double left, double right, LONG volume = 0,
                           DWORD flags = 0);

struct Recording {
    DWORD rate = 0;
    std::vector<std::vector<float>> channels;  // samples in [-1, 1]
};

// Decodes a whole capture buffer from offset 0.
Recording ReadAll(IKavraCaptureBuffer* buffer, const tWAVEFORMATEX& format);
// Captures one single pass of the given length in the given format.
Recording Record(IKavraCapture* capture, const tWAVEFORMATEX& format, std::uint32_t milliseconds);

// Peak amplitude of the component at the given frequency (a single-bin transform),
// over the samples from first to the end.
double AmplitudeAt(const std::vector<float>& samples, DWORD rate, double frequency, std::size_t first = 0);
double Rms(const std::vector<float>& samples, std::size_t first = 0);
double PeakOf(const std::vector<float>& samples, std::size_t first = 0);
double Db(double ratio);

}  // namespace kt
