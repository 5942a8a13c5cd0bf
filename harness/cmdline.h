#pragma once
#include <optional>
#include <string>
#include <vector>

#include "sys/wintypes.h"

// Copies the double-quoted value that follows `source` into `destination` (at most
// 511 characters plus the terminator; room for 512 bytes). Inside the value, a
// backslash before a double quote yields the double quote. Returns the position of
// the closing double quote (or of the end of the text when it has none), or null
// when no opening double quote follows.
const char* CopyWithQuotes(char* destination, const char* source);

// The program's arguments as the system hands them over, without the program's name.
// Each stays one token all the way to the parser (CTestShell::ParseArguments), so no
// quote, backslash or blank inside an argument can split, merge or drop arguments.
std::vector<std::string> ProgramArguments(int argc, const char* const* argv);

// What the program's arguments ask for. No state is touched, so anything (a test, a
// fuzz target) can call it with any list.
struct CommandLineOptions {
    DWORD start = 0;  // SF_ start flags
    std::optional<std::string> settingsFile;
    std::optional<std::string> parameters;
    std::optional<std::string> verdictName;
    std::vector<std::string> logTypes;
    std::vector<std::string> filterTypes;
    bool returnRawResult = false;
    // --help and --version, each a whole argument that is not the value of /L, /F, /P
    // or /V: the program says how it is used or which version it is, and runs nothing.
    bool help = false;
    bool version = false;
};
CommandLineOptions ParseArgumentList(const std::vector<std::string>& arguments);
