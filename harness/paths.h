#pragma once
// Where the default profile and the default log file live: beside the program when
// its directory is writable, else under the user's XDG config and state directories;
// SORREL_HOME overrides both.
#include <string>

namespace harness {

// When set to an absolute directory, the default profile and log file live there.
constexpr const char* kHomeVariable = "SORREL_HOME";

// The path with its file name's extension (text after the last '.' of the last
// component, if any) replaced by `extension` (given without the dot).
std::string ReplaceExtension(const std::string& path, const std::string& extension);

std::string DefaultProfilePath();
std::string DefaultLogPath();

// The file-name part of a path (text after its last '/').
std::string FileNamePart(const std::string& path);

}  // namespace harness
