#pragma once
// The life of the program: harness and module set up, the window, the event loop,
// teardown and the exit code.
#include <string>
#include <vector>

#include "harness/contract.h"
#include "harness/frontend.h"

constexpr DWORD kStartupFailed = 0xFFFFFFFF;

// Runs the program on a front end with the module the factory makes; returns the exit code.
DWORD RunBrannock(IFrontEnd& frontEnd, TestModuleFactory factory, HINSTANCE instance, const char* commandLine);
// The same with the program's arguments (ProgramArguments), each kept as one token.
DWORD RunBrannock(IFrontEnd& frontEnd, TestModuleFactory factory, HINSTANCE instance,
                  const std::vector<std::string>& arguments);
