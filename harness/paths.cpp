#include "harness/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "sys/library.h"

namespace harness {
namespace {

// $XDG_<kind>_HOME/sorrel, or ~/<fallback>/sorrel; created when missing.
std::string UserDirectory(const char* variable, const char* fallback) {
    std::string base;
    if (const char* xdg = std::getenv(variable); xdg != nullptr && xdg[0] == '/') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        base = std::string(home) + "/" + fallback;
    } else {
        base = "/tmp";
    }
    std::string directory = base + "/sorrel";
    // mkdir -p for the two levels that may be missing.
    ::mkdir(base.c_str(), 0755);
    ::mkdir(directory.c_str(), 0755);
    return directory;
}

std::string DefaultFile(const char* extension, const char* variable, const char* fallback) {
    const std::string& program = sys::ProgramPath();
    if (const char* home = std::getenv(kHomeVariable); home != nullptr && home[0] == '/')
        return std::string(home) + "/" + ReplaceExtension(FileNamePart(program), extension);
    if (::access(sys::ProgramDirectory().c_str(), W_OK) == 0) return ReplaceExtension(program, extension);
    return UserDirectory(variable, fallback) + "/" + ReplaceExtension(FileNamePart(program), extension);
}

}  // namespace

std::string FileNamePart(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ReplaceExtension(const std::string& path, const std::string& extension) {
    auto slash = path.rfind('/');
    auto dot = path.rfind('.');
    std::string stem = (dot != std::string::npos && (slash == std::string::npos || dot > slash))
                           ? path.substr(0, dot)
                           : path;
    return stem + "." + extension;
}

std::string DefaultProfilePath() { return DefaultFile("ini", "XDG_CONFIG_HOME", ".config"); }
std::string DefaultLogPath() { return DefaultFile("log", "XDG_STATE_HOME", ".local/state"); }

}  // namespace harness
