#pragma once
// Where the default profile and the default log file live: beside the program when it
// runs from a build tree whose directory is writable, else under the user's XDG config
// and state directories; SORREL_HOME overrides both.
#include <string>
#include <vector>

namespace harness {

// When set to an absolute directory, the default profile and log file live there.
constexpr const char* kHomeVariable = "SORREL_HOME";

// The path with its file name's extension (text after the last '.' of the last
// component, if any) replaced by `extension` (given without the dot).
std::string ReplaceExtension(const std::string& path, const std::string& extension);

// The default profile and log file. Empty, after a line on standard error, when no
// private writable directory can be had: the program then runs without that file.
std::string DefaultProfilePath();
std::string DefaultLogPath();

// The rule behind both: SORREL_HOME, else beside the program when its directory is
// writable, else the user's XDG directory (or ~/<fallback>) plus "/sorrel", which
// must be a directory this user owns that no one else may write into.
std::string DefaultFileFor(const std::string& programPath, bool programDirectoryWritable, const char* extension,
                           const char* variable, const char* fallback);

// Where loadable log types and filters are looked up by bare name: the program's library
// directory (sys::LibraryDirectory()), then the per-user directory
// $XDG_DATA_HOME/sorrel/plugins (or ~/.local/share/sorrel/plugins). Never the current
// directory.
std::vector<std::string> PluginDirectories();

// The file-name part of a path (text after its last '/').
std::string FileNamePart(const std::string& path);

}  // namespace harness
