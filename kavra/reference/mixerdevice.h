#pragma once
// The reference card's mixer as the multimedia layer sees it: the lines and
// controls of the card's MixerModel, with their ids, names and value sets.
//
//   line id      line                    channels  controls (id)
//   0xFFFF0000   destination 0 speakers     2      volume (1), mute (2)
//   0xFFFF0001   destination 1 wave in      2      volume (3), mute (4), multiplexer (5)
//   0x00000000   wave out -> speakers       2      volume (6), mute (7)
//   0x00000001   line in -> wave in         2      volume (8), mute (9)
//   0x00010001   microphone -> wave in      1      volume (10), mute (11)
//
// Volumes run 0..65535 per channel (a mono line writes both of the model's
// channels); mutes and the multiplexer are uniform; the multiplexer's items are
// the line input and the microphone, one set.
#include <memory>

#include "kavra/backend.h"

namespace kavra::reference {

// Product ids of the reference card's multimedia records (manufacturer kManufacturerId).
constexpr WORD kManufacturerId = 0x5352;
constexpr WORD kWaveOutProductId = 0x0001;
constexpr WORD kWaveInProductId = 0x0002;
constexpr WORD kMixerProductId = 0x0003;
constexpr DWORD kDriverVersion = 0x0100;  // 1.0

// The mixer of card index (from 0), made on first use and kept for the process.
std::shared_ptr<Mixer> CardMixer(int index);

}  // namespace kavra::reference
