#pragma once
// Random volume, pan and frequency changes on playing buffers.
#include "harness/contract.h"
#include "tkavra/tkavra.h"

HRESULT RandomVolume(ItKavraBuffer* buffer);
HRESULT RandomPan(ItKavraBuffer* buffer);
HRESULT RandomFrequency(ItKavra* device, ItKavraBuffer* buffer);
// One random control change per buffer, a second apart; the last change's status.
HRESULT ModifyControls(ItKavra* device, ItKavraBuffer** buffers, DWORD count);
