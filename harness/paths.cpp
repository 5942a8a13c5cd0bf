#include "harness/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "sys/library.h"

namespace harness {
namespace {

bool Absolute(const char* path) { return path != nullptr && path[0] == '/'; }

// A directory we may keep our files in: a real directory (not a link to one) that we own.
bool Private(const std::string& directory) {
    struct stat info {};
    if (::lstat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    if (info.st_uid != ::geteuid()) return false;
    return ::access(directory.c_str(), W_OK | X_OK) == 0;
}

// $XDG_<kind>_HOME/sorrel, or ~/<fallback>/sorrel, created (0700) when missing; empty
// when neither is set or the directory is not one we own.
std::string UserDirectory(const char* variable, const char* fallback) {
    std::string base;
    if (const char* xdg = std::getenv(variable); Absolute(xdg)) {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); Absolute(home)) {
        base = std::string(home) + "/" + fallback;
        // The levels between home and the directory, as mkdir -p makes them.
        for (auto slash = base.find('/', std::string(home).size() + 1); slash != std::string::npos;
             slash = base.find('/', slash + 1))
            ::mkdir(base.substr(0, slash).c_str(), 0700);
    } else {
        return {};
    }
    ::mkdir(base.c_str(), 0700);
    std::string directory = base + "/sorrel";
    ::mkdir(directory.c_str(), 0700);
    return Private(directory) ? directory : std::string();
}

}  // namespace

std::string DefaultFileFor(const std::string& programPath, bool programDirectoryWritable, const char* extension,
                           const char* variable, const char* fallback) {
    const std::string name = ReplaceExtension(FileNamePart(programPath), extension);
    if (const char* home = std::getenv(kHomeVariable); Absolute(home)) return std::string(home) + "/" + name;
    if (programDirectoryWritable) return ReplaceExtension(programPath, extension);
    std::string directory = UserDirectory(variable, fallback);
    if (directory.empty()) {
        // No shared fallback: a directory like /tmp/sorrel could belong to someone else.
        std::fprintf(stderr,
                     "sorrel: no private writable directory for %s; set %s to one (or HOME or %s); "
                     "running without it\n",
                     name.c_str(), kHomeVariable, variable);
        return {};
    }
    return directory + "/" + name;
}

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

namespace {

// Beside the program only in a build tree: an installed program's directory is a system
// one (bin), even when root can write it.
bool KeepFilesBesideProgram() {
    return !sys::RunsInstalled() && ::access(sys::ProgramDirectory().c_str(), W_OK) == 0;
}

}  // namespace

std::string DefaultProfilePath() {
    return DefaultFileFor(sys::ProgramPath(), KeepFilesBesideProgram(), "ini", "XDG_CONFIG_HOME", ".config");
}

std::string DefaultLogPath() {
    return DefaultFileFor(sys::ProgramPath(), KeepFilesBesideProgram(), "log", "XDG_STATE_HOME", ".local/state");
}

std::vector<std::string> PluginDirectories() {
    std::vector<std::string> directories{sys::LibraryDirectory()};
    if (const char* data = std::getenv("XDG_DATA_HOME"); Absolute(data))
        directories.push_back(std::string(data) + "/sorrel/plugins");
    else if (const char* home = std::getenv("HOME"); Absolute(home))
        directories.push_back(std::string(home) + "/.local/share/sorrel/plugins");
    return directories;
}

}  // namespace harness
