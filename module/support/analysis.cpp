/*
 * Judges a recorded tone. AnalyzeSoundEx picks a settled, phase-aligned stretch of the recording
 * and hands it to the analysis library. It then reads back each channel's base frequency and
 * power, and Judge turns those into a pass (1) or a fail (0). g_uintFreqThreshold is the frequency
 * tolerance in Hz, and g_uintThreshold is the power below which a channel counts as silent. A
 * failed verdict keeps the recording as evidence.
 */
#include "module/support/analysis.h"

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "module/host/analysisbinding.h"
#include "module/support/evidence.h"

UINT g_uintFreqThreshold = 25;
UINT g_uintThreshold = 100;

namespace {

// The crossing search gives up after 200 steps in total, counting both the positive run and the
// negative run.
constexpr DWORD kMaxAlignSteps = 200;
constexpr double kAlmostSilentDb = -10.0;
constexpr double kMaxBalanceDb = 2.0;

// The first channel's sample at `offset` as a signed value around 0, or false past the
// end of the recording.
bool SampleAt(const tWAVEFORMATEX& format, const BYTE* data, DWORD length, DWORD offset, long* sample) {
    const DWORD bytes = format.wBitsPerSample / 8;
    // offset > length is tested first so that length - offset cannot wrap around as an unsigned
    // value.
    if (offset > length || length - offset < bytes) return false;
    // 8-bit samples are unsigned around 128, so 200 gives 72; 16-bit samples are little-endian and
    // signed, so bytes 0x00 0x80 give -32768.
    if (format.wBitsPerSample == 8) {
        *sample = static_cast<long>(data[offset]) - 128;
    } else {
        *sample = static_cast<std::int16_t>(static_cast<std::uint16_t>(data[offset] | (data[offset + 1] << 8)));
    }
    return true;
}

// Moves `start` to the next rising zero crossing when one lies within kMaxAlignSteps
// steps (a step is one frame of 8-bit data, two frames of 16-bit data); the FFT then
// starts at a clean phase. Other sample sizes are left alone.
DWORD AlignToRisingZero(const tWAVEFORMATEX& format, const BYTE* data, DWORD length, DWORD start) {
    if (data == nullptr || (format.wBitsPerSample != 8 && format.wBitsPerSample != 16)) return start;
    // For example, 16-bit stereo has nBlockAlign 4, so each step moves 8 bytes, which is two
    // frames.
    const DWORD step = format.wBitsPerSample == 8 ? format.nBlockAlign : 2u * format.nBlockAlign;
    if (step == 0) return start;
    DWORD at = start;
    DWORD steps = 0;
    long sample = 0;
    // The positive run is skipped first, then the negative one, and the search ends on the first
    // non-negative sample after it. Samples +5, +3, -2, -4, +1 give 4 steps, and a start sample of
    // 0 gives 0 steps.
    while (steps < kMaxAlignSteps && SampleAt(format, data, length, at, &sample) && sample > 0) {
        at += step;
        ++steps;
    }
    while (steps < kMaxAlignSteps && SampleAt(format, data, length, at, &sample) && sample < 0) {
        at += step;
        ++steps;
    }
    // Ran out of steps or of recording: no crossing found.
    if (steps >= kMaxAlignSteps || !SampleAt(format, data, length, at, &sample)) return start;
    g_IShell->Log(3, "Sample shifted %d samples for better FFT results", static_cast<int>(steps));
    return at;
}

// Both bounds are included: expected 1000 with tolerance 25 accepts 975 to 1025.
bool Within(long measured, long expected, long tolerance) {
    return expected - tolerance <= measured && measured <= expected + tolerance;
}

const char* ChannelText(CHANNEL channel) {
    switch (channel) {
    case CHANNEL_LEFT: return "Using Left Channel";
    case CHANNEL_RIGHT: return "Using Right Channel";
    case CHANNEL_MONO: return "Using mono channel";
    case CHANNEL_STEREO: return "Using stereo channel";
    }
    // Values outside the four cases are described as stereo.
    return "Using stereo channel";
}

double Query(LPFNSNDGETCHANNELVALUE query, CHANNEL channel, double none) {
    // When the library entry is missing, the caller's fallback value is used in place of a
    // measurement.
    return query != nullptr ? query(channel) : none;
}

// The verdict of the channel checks and the balance check, given what was measured.
int Judge(const tWAVEFORMATEX& format, const tWAVEFORMATEX* secondFormat, UINT expectedFrequency, CHANNEL channel,
          int left, int right, double leftPower, double rightPower) {
    const long tolerance = static_cast<long>(g_uintFreqThreshold);
    const double threshold = static_cast<double>(g_uintThreshold);
    const long expected = static_cast<long>(expectedFrequency);
    // Mono judges only the left result. An expected 0 (silence) also passes when the left power is
    // below g_uintThreshold.
    if (format.nChannels == 1) {
        if (Within(left, expected, tolerance)) return 1;
        if (expected == 0 && leftPower < threshold) {
            g_IShell->Log(4, "WARNING : Silence Passing because of Threshold : %d %d", static_cast<int>(g_uintThreshold),
                          static_cast<int>(leftPower));
            return 1;
        }
        g_IShell->Log(1, "FAIL : Expected : %4d Hz   Recorded : %4d Hz", static_cast<int>(expected), left);
        return 0;
    }

    // The channel not judged must be silent.
    const long expectedLeft = channel == CHANNEL_RIGHT ? 0 : expected;
    const long expectedRight = channel == CHANNEL_LEFT ? 0 : expected;
    const bool bothSilent = channel == CHANNEL_STEREO && expected == 0 && leftPower < threshold && rightPower < threshold;
    if (!Within(left, expectedLeft, tolerance)) {
        // A frequency miss is forgiven when that side should be silent and its power is below the
        // threshold, or when a stereo silence test finds both sides quiet. Otherwise the first
        // failing side ends judging with 0.
        if ((channel == CHANNEL_RIGHT && leftPower < threshold) || bothSilent) {
            g_IShell->Log(4, "WARNING : Left Passing because of Threshold : %d %d %d", static_cast<int>(g_uintThreshold),
                          static_cast<int>(leftPower), static_cast<int>(rightPower));
        } else {
            g_IShell->Log(1, "FAIL : Left Channel  -  Expected : %4d Hz   Recorded : %4d Hz",
                          static_cast<int>(expectedLeft), left);
            return 0;
        }
    }
    if (!Within(right, expectedRight, tolerance)) {
        if ((channel == CHANNEL_LEFT && rightPower < threshold) || bothSilent) {
            g_IShell->Log(4, "WARNING : Right Passing because of Threshold : %d %d %d",
                          static_cast<int>(g_uintThreshold), static_cast<int>(leftPower), static_cast<int>(rightPower));
        } else {
            g_IShell->Log(1, "FAIL : Right Channel  -  Expected : %4d Hz   Recorded : %4d Hz",
                          static_cast<int>(expectedRight), right);
            return 0;
        }
    }

    int verdict = 1;
    // Balance is checked only for a stereo tone with a two-channel second format. A side below -10
    // dB logs a failure, and sides whose dB magnitudes differ by more than 2 fail without a log
    // line: -3 dB and -6 dB differ by 3.
    if (channel == CHANNEL_STEREO && expected != 0 && secondFormat != nullptr && secondFormat->nChannels == 2) {
        const double leftDb = Query(g_fxnGetDBPower, CHANNEL_LEFT, LUMET_DB_NO_VALUE);
        const double rightDb = Query(g_fxnGetDBPower, CHANNEL_RIGHT, LUMET_DB_NO_VALUE);
        g_IShell->Log(2, "Left Channel : %5ddB     Right Channel : %5ddB", static_cast<int>(leftDb),
                      static_cast<int>(rightDb));
        if (leftDb < kAlmostSilentDb || rightDb < kAlmostSilentDb) {
            g_IShell->Log(1, "FAIL : One of the channels is almost silent %4ddB %4ddB", static_cast<int>(leftDb),
                          static_cast<int>(rightDb));
            verdict = 0;
        }
        if (std::fabs(std::fabs(leftDb) - std::fabs(rightDb)) > kMaxBalanceDb) verdict = 0;
    }
    return verdict;
}

}  // namespace

int AnalyzeSoundEx(const tWAVEFORMATEX* format, const tWAVEFORMATEX* secondFormat, const BYTE* data, DWORD length,
                   UINT expectedFrequency, CHANNEL channel, int* leftFrequency, int* rightFrequency,
                   double* leftPower, double* rightPower) {
    int verdict = 1;
    g_IShell->Log(4, "%s", ChannelText(channel));
    // A null format fails before anything is read, though the channel line has already been
    // logged.
    if (format == nullptr) return 0;

    // About a tenth of a second in, where the recording has settled.
    DWORD start = format->nAvgBytesPerSec / 40 * 4;
    // Dividing before multiplying keeps the offset a multiple of 4 bytes, on a frame boundary for
    // frames of 1, 2 or 4 bytes. For 44100 Hz 16-bit stereo, 176400 / 40 * 4 = 17640 bytes, which
    // is 0.1 s. The offset then moves to the next rising crossing.
    start = AlignToRisingZero(*format, data, length, start);

    // Half a second, or what the recording holds of it.
    DWORD frames = format->nSamplesPerSec / 2;
    // 44100 Hz gives 22050 frames. available counts whole frames after the start, and is 0 when
    // nBlockAlign is 0 or the start lies past the end; the smaller of the two is used.
    const DWORD available =
        format->nBlockAlign == 0 || start >= length ? 0 : (length - start) / format->nBlockAlign;
    if (frames > available) frames = available;

    LUMET_ANALYZE_PARAM param{};
    param.dwSize = sizeof param;
    param.pwfx = reinterpret_cast<const LUMET_WAVEFORMAT*>(format);
    // Past the end the pointer stays at the recording's start, with 0 frames to analyse.
    param.pData = data != nullptr && start < length ? data + start : data;
    param.dwFrames = frames;
    // Without a loaded library the result is LUMET_E_INTERNAL and the default text is logged.
    const int rc = g_fxnAnalyze != nullptr ? g_fxnAnalyze(&param) : LUMET_E_INTERNAL;
    if (rc != LUMET_OK) {
        char text[256] = "the analysis library is not loaded";
        if (g_fxnGetErrorString != nullptr) g_fxnGetErrorString(rc, text, sizeof text);
        g_IShell->Log(4, "FAIL : Lumet.DLL %s ", text);
        verdict = 0;
    }

    // Once format is non-null, the values are read and written out even after a failed analysis; a
    // null output pointer is skipped.
    const double powerLeft = Query(g_fxnGetPower, CHANNEL_LEFT, LUMET_NO_VALUE);
    const double powerRight = Query(g_fxnGetPower, CHANNEL_RIGHT, LUMET_NO_VALUE);
    const int left = static_cast<int>(Query(g_fxnGetBaseFreq, CHANNEL_LEFT, LUMET_NO_VALUE));
    const int right = static_cast<int>(Query(g_fxnGetBaseFreq, CHANNEL_RIGHT, LUMET_NO_VALUE));
    if (leftPower != nullptr) *leftPower = powerLeft;
    if (rightPower != nullptr) *rightPower = powerRight;
    if (leftFrequency != nullptr) *leftFrequency = left;
    if (rightFrequency != nullptr) *rightFrequency = right;
    g_IShell->Log(4, "Left Channel Frequency  : %d  Right Channel Frequency  : %d", left, right);

    // Judge runs only when the analysis succeeded, because a library failure has already decided
    // the verdict.
    if (verdict != 0) {
        verdict = Judge(*format, secondFormat, expectedFrequency, channel, left, right, powerLeft, powerRight);
    }
    // Any failure, of the library or of the judging, keeps the recording together with the offset
    // and frame count actually analysed.
    if (verdict == 0) {
        JudgedRecording judged;
        judged.format = format;
        judged.data = data;
        judged.bytes = length;
        // An offset past the end is kept as 0.
        judged.analysedOffset = start < length ? start : 0;
        judged.analysedFrames = frames;
        KeepEvidence("recording", judged);
    }
    return verdict;
}

// Unlike LogProc, the level given is passed on unchanged, and the text is cut off at 255
// characters.
void tstLof(DWORD level, const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    g_IShell->Log(level, "%s", text);
}
