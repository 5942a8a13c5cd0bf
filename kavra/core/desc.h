#pragma once
// Validation of a buffer description before anything is created.
#include "kavra/kavradefs.h"

namespace kavra {

// KAVRA_OK, or the status a driver answers for the description: wrong size
// marker, unknown or contradicting flags, primary with a size or format,
// secondary without a usable format or size, unknown 3D algorithm.
HRESULT CheckBufferDesc(const KAVRABUFFERDESC* desc);

bool IsKnownAlgorithm(const GUID& algorithm);

}  // namespace kavra
