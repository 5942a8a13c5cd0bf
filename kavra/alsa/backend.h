#pragma once
// ALSA devices as a backend: every card's PCM devices, playback and capture, and
// the named PCMs of SORREL_ALSA_PCMS (kavra/README.md); each card's simple mixer,
// and a named PCM's control device of the same name, as its mixer.
#include <memory>

#include "kavra/backend.h"

namespace kavra::alsa {

std::unique_ptr<Backend> CreateBackend();

}  // namespace kavra::alsa
