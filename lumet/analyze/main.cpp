// lumet-analyze FILE.wav [SPECTRUM.png]: analyses half a second of a PCM WAV file,
// starting a tenth of a second in, and prints one line per channel:
//   channel base-frequency total-power rms-power base-power level-dB
// (channel 0 for mono, 1 and 2 for stereo), for comparison with an independent FFT.
// With SPECTRUM.png it also draws the spectrum of the last channel there, as the
// program's spectrum window shows it.
#include "lumet/analyze/wav_file.h"
#include "lumet/lumet.h"

#include <algorithm>
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: lumet-analyze FILE.wav [SPECTRUM.png]\n");
        return 2;
    }
    lumet::WavData wav;
    std::string error;
    if (!lumet::ReadWav(argv[1], &wav, &error)) {
        std::fprintf(stderr, "lumet-analyze: %s: %s\n", argv[1], error.c_str());
        return 1;
    }

    const uint32_t rate = wav.format.nSamplesPerSec;
    const uint32_t available = wav.Frames();
    const uint32_t start = std::min(rate / 10, available);
    const uint32_t frames = std::min(rate / 2, available - start);
    if (frames < rate / 2)
        std::fprintf(stderr, "lumet-analyze: %s: only %u frames after the first tenth of a second\n", argv[1], frames);

    LUMET_ANALYZE_PARAM param{};
    param.dwSize = sizeof param;
    param.pwfx = &wav.format;
    param.pData = wav.samples.data() + std::size_t(start) * wav.format.nBlockAlign;
    param.dwFrames = frames;
    const int rc = sndAnalyze(&param);
    if (rc != LUMET_OK) {
        char text[256];
        sndGetErrorString(rc, text, sizeof text);
        std::fprintf(stderr, "lumet-analyze: %s: %s\n", argv[1], text);
        return 1;
    }

    const int first = wav.format.nChannels == 1 ? CHANNEL_MONO : CHANNEL_LEFT;
    const int last = wav.format.nChannels == 1 ? CHANNEL_MONO : CHANNEL_RIGHT;
    for (int c = first; c <= last; ++c) {
        const auto channel = static_cast<CHANNEL>(c);
        std::printf("%d %.4f %.4f %.4f %.4f %.4f\n", c, sndGetBaseFreq(channel), sndGetTotalPower(channel),
                    sndGetTotalRMSPower(channel), sndGetBasePower(channel), sndGetDBPower(channel));
    }
    if (argc == 3) {
        if (const int saved = sndSaveSpectrum(argv[2]); saved != LUMET_OK) {
            char text[256];
            sndGetErrorString(saved, text, sizeof text);
            std::fprintf(stderr, "lumet-analyze: %s: %s\n", argv[2], text);
            return 1;
        }
    }
    return 0;
}
