// A Qt header below the front end, which the layer check must refuse.
#include <QWidget>
// Allowed: the module reaches down to the harness and the sound interface types.
#include "harness/contract.h"
#include "kavra/kavradefs.h"
