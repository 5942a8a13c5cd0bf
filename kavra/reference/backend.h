#pragma once
// The reference device as a backend: cards 1..n of the device settings, each a
// playback side and a capture side with their own GUIDs.
#include <memory>
#include <string>

#include "kavra/backend.h"
#include "kavra/reference/card.h"

namespace kavra::reference {

std::unique_ptr<Backend> CreateBackend();

// The card with the given index (from 0), created on first use and kept for the
// life of the process; for the loopback path and for tests.
std::shared_ptr<ReferenceCard> CardAt(int index);

// The card's product name: its playback device's description ("... Input" for capture).
std::string CardName(int index);

// The GUIDs of a card's two sides.
GUID PlaybackGuid(int index);
GUID CaptureGuid(int index);

}  // namespace kavra::reference
