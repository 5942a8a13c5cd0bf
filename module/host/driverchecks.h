#pragma once
// Checks of the selected driver made before cases run.
#include "harness/contract.h"
#include "kavra/kavradefs.h"

// E_PENDING (after its FAIL lines) when the selected playback driver is emulated;
// otherwise the status of re-applying the wrapper's logging levels, or a failure.
HRESULT IsDriverKavraEmulated();
// S_OK for a legacy virtual-device driver, E_FAIL for another driver type, E_ABORT
// when the system version cannot be read, or the description query's failure.
HRESULT IsVXDDriver();
