// An upward include the layer check must refuse.
#include "sys/mm/wave.h"
// Allowed: the room below the multimedia layer.
#include "sys/mmbase/adpcm.h"
