#pragma once
// Owners for alsa-lib handles, and how an ALSA error becomes one of our codes.
// Every snd_* handle the backend opens lives in one of these, so no path out of a
// function (an error, an early return) leaks one.
#include <alsa/asoundlib.h>

#include <memory>

#include "sys/mmbase/mmresult.h"

namespace kavra::alsa {

struct CtlCloser {
    void operator()(snd_ctl_t* ctl) const { snd_ctl_close(ctl); }
};
struct CardInfoFree {
    void operator()(snd_ctl_card_info_t* info) const { snd_ctl_card_info_free(info); }
};
struct PcmInfoFree {
    void operator()(snd_pcm_info_t* info) const { snd_pcm_info_free(info); }
};
struct MixerCloser {
    void operator()(snd_mixer_t* mixer) const { snd_mixer_close(mixer); }
};
struct HintsFree {
    void operator()(void** hints) const { snd_device_name_free_hint(hints); }
};
struct ConfigDelete {
    void operator()(snd_config_t* config) const { snd_config_delete(config); }
};
struct CharFree {
    void operator()(char* text) const { std::free(text); }
};

struct PcmCloser {
    void operator()(snd_pcm_t* pcm) const { snd_pcm_close(pcm); }
};
struct HwParamsFree {
    void operator()(snd_pcm_hw_params_t* params) const { snd_pcm_hw_params_free(params); }
};
struct SwParamsFree {
    void operator()(snd_pcm_sw_params_t* params) const { snd_pcm_sw_params_free(params); }
};

using Ctl = std::unique_ptr<snd_ctl_t, CtlCloser>;
using Pcm = std::unique_ptr<snd_pcm_t, PcmCloser>;
using HwParams = std::unique_ptr<snd_pcm_hw_params_t, HwParamsFree>;
using SwParams = std::unique_ptr<snd_pcm_sw_params_t, SwParamsFree>;
using CardInfo = std::unique_ptr<snd_ctl_card_info_t, CardInfoFree>;
using PcmInfo = std::unique_ptr<snd_pcm_info_t, PcmInfoFree>;
using MixerHandle = std::unique_ptr<snd_mixer_t, MixerCloser>;
using Hints = std::unique_ptr<void*, HintsFree>;
using Config = std::unique_ptr<snd_config_t, ConfigDelete>;
using CString = std::unique_ptr<char, CharFree>;

// Logs "alsa: <what>(<name>): <ALSA's text> (<error>)" as a debug line (level 1)
// and passes the error through.
int Report(int error, const char* what, const char* name);

// The multimedia layer's code for an ALSA error (a negative errno).
MMRESULT MmResultOf(int error);

}  // namespace kavra::alsa
