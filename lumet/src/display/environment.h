#pragma once
// Where spectrum output goes: is there a display, and which directory takes pictures.
#include <string>
#include <vector>

namespace lumet {

struct DisplayEnvironment {
    std::string qpaPlatform;     // QT_QPA_PLATFORM
    std::string display;         // DISPLAY
    std::string waylandDisplay;  // WAYLAND_DISPLAY

    static DisplayEnvironment FromProcess();
};

// Offscreen or minimal Qt platform, or no X11 or Wayland display at all.
bool IsHeadless(const DisplayEnvironment& environment);

// Default picture directories, best first: the program's directory, then
// $XDG_STATE_HOME/sorrel (when absolute) or ~/.local/state/sorrel.
std::vector<std::string> DefaultLogDirectories(const std::string& programDirectory, const char* xdgStateHome,
                                               const char* home);

// Directory of the running program (without a trailing "/").
std::string ProgramDirectory();

// Creates the directory when missing; true when it exists and is writable.
bool PrepareDirectory(const std::string& directory);

// Sets (or with "" resets) the process's picture directory; LUMET_OK or LUMET_E_DIRECTORY.
int SetLogDirectory(const std::string& directory);

// The directory to write a picture into now; "" with LUMET_E_DIRECTORY when none works.
int ResolveLogDirectory(std::string* directory);

}  // namespace lumet
