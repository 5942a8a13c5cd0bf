#pragma once
// An upward include the layer check must refuse.
#include "module/host/sorrel.h"
