#pragma once
// Opening an ALSA PCM at the engine's mix format, and what an ALSA error means to
// the sound interface. Shared by the playback card and the capture input.
#include <cstdint>
#include <string>

#include "kavra/alsa/handles.h"
#include "kavra/kavradefs.h"

namespace kavra::alsa {

// How long a new device waits for its stream to start (a sound server's own
// start latency) before it is handed out all the same.
constexpr std::uint32_t kStartWaitMs = 3000;

// What the engine asks of a PCM: interleaved frames at this rate and channel
// count, in short periods.
struct PcmRequest {
    unsigned rate = 48000;
    unsigned channels = 2;
    snd_pcm_uframes_t period = 480;  // 10 ms at the mix rate
    unsigned periods = 8;
};

// What the PCM was opened with, and what its hardware parameters offered.
struct PcmSetup {
    snd_pcm_format_t format = SND_PCM_FORMAT_S16_LE;  // FLOAT_LE or S16_LE
    unsigned channels = 2;
    snd_pcm_uframes_t period = 0;
    snd_pcm_uframes_t buffer = 0;
    // Offered by the hardware parameters before the engine chose.
    bool eightBit = false;
    bool sixteenBit = false;
    bool mono = false;
    bool stereo = false;
    unsigned minRate = 0;
    unsigned maxRate = 0;

    std::uint32_t FrameBytes() const { return channels * (format == SND_PCM_FORMAT_FLOAT_LE ? 4u : 2u); }
};

// The interface's code for an ALSA error met while making a device object: busy
// is KAVRAERR_ALLOCATED, a device that is not there KAVRAERR_NODRIVER, a format
// the PCM refuses KAVRAERR_BADFORMAT (when `format` says the call set one), else
// KAVRAERR_GENERIC.
HRESULT CreationCode(int error, bool format);

// Opens `name` (non-blocking; with `config`, ALSA configuration text, the name is
// looked up there rather than in the system's configuration) and sets it up for the
// request: the first of FLOAT_LE and S16_LE it takes, the exact rate and channel
// count, periods near the request. On failure logs "alsa: <call>(<name>): <ALSA's
// text> (<error>)" and answers CreationCode; nothing stays open.
HRESULT OpenPcm(const std::string& name, snd_pcm_stream_t stream, const PcmRequest& request, Pcm& pcm,
                PcmSetup& setup, const std::string& config = {});

// Whether an error of a running stream is one snd_pcm_recover mends (an xrun, a
// suspended stream, an interrupted call).
bool Recoverable(int error);
// Mends a Recoverable error: a suspended stream is resumed if the driver can, else
// prepared afresh (snd_pcm_recover would wait on the resume without a bound);
// anything else goes through snd_pcm_recover. ALSA's answer.
int RecoverStream(snd_pcm_t* pcm, int error);
// Whether an error says the device is no longer there (unplugged, its server's
// connection closed).
bool Vanished(int error);

}  // namespace kavra::alsa
