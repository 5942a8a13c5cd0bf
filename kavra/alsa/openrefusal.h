#pragma once
// Why a PCM device could not be opened, said to the user once per device: busy (and
// which process holds it, where the kernel tells) or not there.
#include <alsa/asoundlib.h>

#include <string>

namespace kavra::alsa {

// The card (its number or id) and device a hardware PCM name stands for
// ("hw:CARD=Loopback,DEV=0", "plughw:1,0", "hw:Loopback"); false for any other name
// (a plug-in, "default").
bool HardwarePcmOf(const std::string& name, std::string* card, int* device);

struct CardDevice {
    int card = -1;
    int device = 0;
};

// The processes that hold the substreams of one stream of a card's device, from the
// kernel's status files under procRoot ("/proc"): "pid 412 (aplay)", comma-separated;
// empty when none is known.
std::string HoldersOf(const std::string& procRoot, CardDevice where, snd_pcm_stream_t stream);

// The notice for an open that failed with `error`, or empty when it needs none; the
// holders are looked up for a card the name resolves to.
std::string OpenRefusalText(const std::string& name, snd_pcm_stream_t stream, int error, const std::string& holders);

// Says OpenRefusalText once per device, stream and kind of failure.
void SayOpenRefused(const std::string& name, snd_pcm_stream_t stream, int error);

}  // namespace kavra::alsa
