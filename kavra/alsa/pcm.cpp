/*
 * Maps ALSA error codes to the interface's result codes, and opens a PCM set up for the engine's
 * request. OpenPcm opens the device, either by name through the system configuration or from
 * supplied configuration text, and records what the unnarrowed hardware space offers into
 * PcmSetup. It then narrows the space: interleaved access, float or 16-bit samples, the exact
 * channel count and rate, and period and buffer sizes near the request. After committing, it reads
 * back the granted sizes and sets the software parameters. Recoverable, RecoverStream and Vanished
 * classify and mend errors on a stream that is already running.
 */
#include "kavra/alsa/pcm.h"

#include <cerrno>

#include "kavra/alsa/openrefusal.h"

namespace kavra::alsa {

HRESULT CreationCode(int error, bool format) {
    // ALSA reports errors as negative errno values, so the code is negated before it is matched
    // against the positive E constants.
    switch (-error) {
        case EBUSY:
        case EAGAIN: return KAVRAERR_ALLOCATED;
        case ENOENT:
        case ENODEV:
        case ENXIO:
        case ECONNREFUSED:
        case EBADFD: return KAVRAERR_NODRIVER;
        case ENOMEM: return KAVRAERR_OUTOFMEMORY;
        // EINVAL from a call that set access, format, channels, rate or sizes means the PCM
        // refused that configuration; from any other call it stays generic.
        case EINVAL: return format ? KAVRAERR_BADFORMAT : KAVRAERR_GENERIC;
        default: return KAVRAERR_GENERIC;
    }
}

bool Recoverable(int error) { return error == -EPIPE || error == -ESTRPIPE || error == -EINTR; }

int RecoverStream(snd_pcm_t* pcm, int error) {
    // The third argument, silent = 1, keeps snd_pcm_recover from printing its own message; Report
    // has already logged the error.
    if (error != -ESTRPIPE) return snd_pcm_recover(pcm, error, 1);
    const int resumed = snd_pcm_resume(pcm);
    // Any negative answer from the resume, for example from a driver that cannot resume, falls
    // back to prepare, which puts the stream back in the prepared state.
    return resumed < 0 ? snd_pcm_prepare(pcm) : resumed;
}

bool Vanished(int error) { return error == -ENODEV || error == -EBADFD || error == -ENOTCONN || error == -ESHUTDOWN; }

namespace {

struct InputClose {
    void operator()(snd_input_t* input) const { snd_input_close(input); }
};

// Opens a PCM defined by configuration text of its own.
int OpenFromText(snd_pcm_t** pcm, const std::string& name, const std::string& text, snd_pcm_stream_t stream) {
    snd_input_t* rawInput = nullptr;
    int err = snd_input_buffer_open(&rawInput, text.data(), static_cast<ssize_t>(text.size()));
    if (err < 0) return err;
    // The input is owned from here, and Config owns the top node, so every early return below
    // closes both.
    std::unique_ptr<snd_input_t, InputClose> input(rawInput);
    snd_config_t* rawConfig = nullptr;
    if ((err = snd_config_top(&rawConfig)) < 0) return err;
    Config config(rawConfig);
    if ((err = snd_config_load(config.get(), input.get())) < 0) return err;
    // snd_pcm_open_lconf looks the name up in the loaded text rather than in the global
    // configuration; the PCM is opened non-blocking as in the plain path.
    return snd_pcm_open_lconf(pcm, name.c_str(), stream, SND_PCM_NONBLOCK, config.get());
}

}  // namespace

HRESULT OpenPcm(const std::string& name, snd_pcm_stream_t stream, const PcmRequest& request, Pcm& pcm,
                PcmSetup& setup, const std::string& config) {
    const char* device = name.c_str();
    snd_pcm_t* raw = nullptr;
    // Opening non-blocking makes a busy device fail at once with EBUSY or EAGAIN, which
    // CreationCode turns into KAVRAERR_ALLOCATED, instead of waiting.
    int err = Report(config.empty() ? snd_pcm_open(&raw, device, stream, SND_PCM_NONBLOCK)
                                    : OpenFromText(&raw, name, config, stream),
                     "snd_pcm_open", device);
    if (err < 0) {
        SayOpenRefused(name, stream, err);
        return CreationCode(err, false);
    }
    // From here `opened` owns the handle, so each early return closes the PCM and leaves the
    // caller's Pcm untouched.
    Pcm opened(raw);
    snd_pcm_hw_params_t* rawHw = nullptr;
    if ((err = snd_pcm_hw_params_malloc(&rawHw)) < 0) return CreationCode(err, false);
    HwParams hw(rawHw);
    err = Report(snd_pcm_hw_params_any(raw, hw.get()), "snd_pcm_hw_params_any", device);
    if (err < 0) return CreationCode(err, false);

    // What the device offers, for its caps.
    setup.eightBit = snd_pcm_hw_params_test_format(raw, hw.get(), SND_PCM_FORMAT_U8) == 0;
    setup.sixteenBit = snd_pcm_hw_params_test_format(raw, hw.get(), SND_PCM_FORMAT_S16_LE) == 0;
    setup.mono = snd_pcm_hw_params_test_channels(raw, hw.get(), 1) == 0;
    setup.stereo = snd_pcm_hw_params_test_channels(raw, hw.get(), 2) == 0;
    int dir = 0;
    // The rate range is read from the full space before anything is narrowed, so the caps show the
    // device's range rather than the chosen rate.
    snd_pcm_hw_params_get_rate_min(hw.get(), &setup.minRate, &dir);
    snd_pcm_hw_params_get_rate_max(hw.get(), &setup.maxRate, &dir);

    err = Report(snd_pcm_hw_params_set_access(raw, hw.get(), SND_PCM_ACCESS_RW_INTERLEAVED),
                 "snd_pcm_hw_params_set_access", device);
    if (err < 0) return CreationCode(err, true);
    setup.format = SND_PCM_FORMAT_FLOAT_LE;
    // Float is tried first and S16_LE second; FrameBytes counts on the format being one of these
    // two.
    if (snd_pcm_hw_params_set_format(raw, hw.get(), setup.format) < 0) {
        setup.format = SND_PCM_FORMAT_S16_LE;
        err = Report(snd_pcm_hw_params_set_format(raw, hw.get(), setup.format), "snd_pcm_hw_params_set_format",
                     device);
        if (err < 0) return CreationCode(err, true);
    }
    setup.channels = request.channels;
    err = Report(snd_pcm_hw_params_set_channels(raw, hw.get(), request.channels), "snd_pcm_hw_params_set_channels",
                 device);
    if (err < 0) return CreationCode(err, true);
    err = Report(snd_pcm_hw_params_set_rate(raw, hw.get(), request.rate, 0), "snd_pcm_hw_params_set_rate", device);
    if (err < 0) return CreationCode(err, true);
    snd_pcm_uframes_t period = request.period;
    dir = 0;
    err = Report(snd_pcm_hw_params_set_period_size_near(raw, hw.get(), &period, &dir),
                 "snd_pcm_hw_params_set_period_size_near", device);
    if (err < 0) return CreationCode(err, true);
    // The buffer is built from the period actually granted: a request of 480 frames × 8 asks for
    // about 3840, but if the device rounds the period to 512 it asks for 4096.
    snd_pcm_uframes_t buffer = period * request.periods;
    err = Report(snd_pcm_hw_params_set_buffer_size_near(raw, hw.get(), &buffer), "snd_pcm_hw_params_set_buffer_size_near",
                 device);
    if (err < 0) return CreationCode(err, true);
    err = Report(snd_pcm_hw_params(raw, hw.get()), "snd_pcm_hw_params", device);
    if (err < 0) return CreationCode(err, true);
    // These are the sizes the device granted, which may differ from the request; later code uses
    // them rather than the request.
    snd_pcm_hw_params_get_period_size(hw.get(), &setup.period, &dir);
    snd_pcm_hw_params_get_buffer_size(hw.get(), &setup.buffer);

    snd_pcm_sw_params_t* rawSw = nullptr;
    if ((err = snd_pcm_sw_params_malloc(&rawSw)) < 0) return CreationCode(err, false);
    SwParams sw(rawSw);
    err = Report(snd_pcm_sw_params_current(raw, sw.get()), "snd_pcm_sw_params_current", device);
    if (err < 0) return CreationCode(err, false);
    // With avail_min set to one period, the descriptors signal readiness once a whole period can
    // be read or written.
    snd_pcm_sw_params_set_avail_min(raw, sw.get(), setup.period);
    // Playback starts once half the buffer is queued; capture on snd_pcm_start.
    snd_pcm_sw_params_set_start_threshold(raw, sw.get(),
                                          stream == SND_PCM_STREAM_PLAYBACK ? setup.buffer / 2 : setup.buffer * 2);
    err = Report(snd_pcm_sw_params(raw, sw.get()), "snd_pcm_sw_params", device);
    if (err < 0) return CreationCode(err, false);
    // The handle reaches the caller only after every step has succeeded.
    pcm = std::move(opened);
    return KAVRA_OK;
}

}  // namespace kavra::alsa
