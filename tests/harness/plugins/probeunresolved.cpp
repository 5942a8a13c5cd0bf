// A log type that can't be loaded: it needs a symbol nothing provides, so loading
// it with every symbol bound at once fails.
#include "plugins/sorrel_plugin.h"

extern "C" intptr_t ProbeSymbolNobodyDefines(uint32_t request);

extern "C" intptr_t LogTypeProc(uint32_t request, void*) { return ProbeSymbolNobodyDefines(request); }
