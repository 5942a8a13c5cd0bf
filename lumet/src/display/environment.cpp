/*
 * Decides where spectrum output can go: whether the process has a display, and which directory
 * takes picture files. The directory chosen with SetLogDirectory is kept in one process-wide slot
 * guarded by a mutex. ResolveLogDirectory reads that slot and, when it is empty, tries the default
 * candidates in order. It creates each one with PrepareDirectory as needed and takes the first
 * that is writable. On failure both setters record a detail with SetFailureDetail before returning
 * LUMET_E_DIRECTORY.
 */
#include "lumet/src/display/environment.h"

#include "lumet/lumet.h"
#include "lumet/src/errors.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace lumet {
namespace {

// An unset variable reads as "", the same as one that is set but empty.
std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

struct ChosenDirectory {
    std::mutex mutex;
    std::string path;  // "" = the default
};

ChosenDirectory& Chosen() {
    // A function-local static is built once, thread-safely, on first call, so no ordering against
    // other statics is needed.
    static ChosenDirectory chosen;
    return chosen;
}

}  // namespace

DisplayEnvironment DisplayEnvironment::FromProcess() {
    return {Env("QT_QPA_PLATFORM"), Env("DISPLAY"), Env("WAYLAND_DISPLAY")};
}

bool IsHeadless(const DisplayEnvironment& environment) {
    // "offscreen:fontengine=x" and fallback lists "a;b" name the platform first.
    const std::string& qpa = environment.qpaPlatform;
    // find_first_of returns npos when there is no separator, and substr then keeps the whole
    // value: "offscreen:fontengine=x" gives "offscreen", while "xcb" stays "xcb".
    const std::string platform = qpa.substr(0, qpa.find_first_of(":;"));
    if (platform == "offscreen" || platform == "minimal") return true;
    return environment.display.empty() && environment.waylandDisplay.empty();
}

std::vector<std::string> DefaultLogDirectories(const std::string& programDirectory, const char* xdgStateHome,
                                               const char* home) {
    std::vector<std::string> result;
    // An empty program directory, as ProgramDirectory returns when its lookup fails, is left out.
    if (!programDirectory.empty()) result.push_back(programDirectory);
    // The base directory specification ignores relative values.
    if (xdgStateHome != nullptr && xdgStateHome[0] == '/')
        result.push_back(std::string(xdgStateHome) + "/sorrel");
    else if (home != nullptr && home[0] != '\0')
        result.push_back(std::string(home) + "/.local/state/sorrel");
    return result;
}

std::string ProgramDirectory() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return program.parent_path().string();
}

bool PrepareDirectory(const std::string& directory) {
    if (directory.empty()) return false;
    std::error_code error;
    // Creation errors are ignored here, and the checks below decide the result, so a directory
    // that already exists passes too.
    std::filesystem::create_directories(directory, error);
    if (!std::filesystem::is_directory(directory, error)) return false;
    // Search permission is needed besides write permission to create files inside the directory.
    return ::access(directory.c_str(), W_OK | X_OK) == 0;
}

int SetLogDirectory(const std::string& directory) {
    // "" resets to the defaults without any check. A non-empty directory must be usable now, or
    // the previous choice stays.
    if (!directory.empty() && !PrepareDirectory(directory)) {
        SetFailureDetail(LUMET_E_DIRECTORY, directory);
        return LUMET_E_DIRECTORY;
    }
    ChosenDirectory& chosen = Chosen();
    std::lock_guard lock(chosen.mutex);
    chosen.path = directory;
    return LUMET_OK;
}

int ResolveLogDirectory(std::string* directory) {
    ChosenDirectory& chosen = Chosen();
    std::string path;
    {
        std::lock_guard lock(chosen.mutex);
        // Only the copy is taken under the lock; the slower file-system probing below runs without
        // holding it.
        path = chosen.path;
    }
    // The chosen directory may have gone since it was set: say so rather than write elsewhere.
    std::vector<std::string> candidates =
        path.empty() ? DefaultLogDirectories(ProgramDirectory(), std::getenv("XDG_STATE_HOME"), std::getenv("HOME"))
                     : std::vector<std::string>{path};
    for (const std::string& candidate : candidates) {
        if (PrepareDirectory(candidate)) {
            *directory = candidate;
            return LUMET_OK;
        }
    }
    directory->clear();
    SetFailureDetail(LUMET_E_DIRECTORY, path.empty() ? "no default directory is writable" : path);
    return LUMET_E_DIRECTORY;
}

}  // namespace lumet
