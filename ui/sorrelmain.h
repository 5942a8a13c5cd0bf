#pragma once
// The program's entry point on Qt: the application, the window, the harness with the
// given module, and the exit code.
#include "harness/contract.h"

namespace ui {

// Runs the whole program; returns its exit code (0xFFFFFFFF as -1 when start-up failed).
int SorrelMain(int argc, char** argv, TestModuleFactory factory);

}  // namespace ui
