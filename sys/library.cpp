/*
 * Finds the running program through /proc/self/exe and derives the directory its shared libraries
 * load from, then expands a library name into candidate paths and opens the first one that exists
 * with dlopen. Library owns one handle: moving transfers it, destruction and Close close it, and
 * Release gives it up without closing. Every Open overload ends in the one that takes a list of
 * directories.
 */
#include "sys/library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <sys/stat.h>

#include <climits>
#include <filesystem>
#include <utility>

namespace sys {
namespace {

std::string ReadProgramPath() {
    std::string buffer(PATH_MAX, '\0');
    // readlink writes no terminating null, so one byte is held back and the length comes from n; a
    // failed read falls back to "./sorrel".
    ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0) return "./sorrel";
    buffer.resize(static_cast<size_t>(n));
    return buffer;
}

}  // namespace

const std::string& ProgramPath() {
    static const std::string path = ReadProgramPath();
    return path;
}

const std::string& ProgramDirectory() {
    static const std::string directory = [] {
        const std::string& path = ProgramPath();
        auto slash = path.rfind('/');
        if (slash == std::string::npos) return std::string(".");
        // A program at "/sorrel" lies in the root directory, which must stay "/" rather than
        // becoming empty.
        if (slash == 0) return std::string("/");
        return path.substr(0, slash);
    }();
    return directory;
}

std::string LibraryDirectoryFor(const std::string& programDirectory, const std::string& relative) {
    // Only a relative setting is resolved: "/opt/x/bin" with "../lib/sorrel" becomes
    // "/opt/x/lib/sorrel" if that directory exists; otherwise the program directory is used.
    if (relative.empty() || relative[0] == '/') return programDirectory;
    std::string candidate = (std::filesystem::path(programDirectory) / relative).lexically_normal().string();
    while (candidate.size() > 1 && candidate.back() == '/') candidate.pop_back();
    struct stat info {};
    if (::stat(candidate.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return programDirectory;
    return candidate;
}

const std::string& LibraryDirectory() {
#ifdef SORREL_PRIVATE_LIBDIR
    static const std::string directory = LibraryDirectoryFor(ProgramDirectory(), SORREL_PRIVATE_LIBDIR);
#else
    static const std::string directory = ProgramDirectory();
#endif
    return directory;
}

// True only when a separate library directory was resolved and found.
bool RunsInstalled() { return LibraryDirectory() != ProgramDirectory(); }

std::vector<std::string> LibraryCandidates(const std::string& name, const std::vector<std::string>& directories) {
    if (name.empty()) return {};
    // A name with a slash is used as given only when it is absolute; a relative one yields no
    // candidates.
    if (name.find('/') != std::string::npos) {
        if (name[0] == '/') return {name};
        return {};
    }
    std::vector<std::string> result;
    // In "/a", "report" gives "/a/report", "/a/libreport.so" and "/a/report.so"; "report.so" gives
    // only "/a/report.so".
    bool hasSuffix = name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0;
    for (const auto& directory : directories) {
        // A directory that is not absolute would be the current directory again.
        if (directory.empty() || directory[0] != '/') continue;
        std::string base = directory + "/";
        result.push_back(base + name);
        if (!hasSuffix) {
            result.push_back(base + "lib" + name + ".so");
            result.push_back(base + name + ".so");
        }
    }
    return result;
}

std::vector<std::string> LibraryCandidates(const std::string& name, const std::string& directory) {
    return LibraryCandidates(name, std::vector<std::string>{directory});
}

Library::~Library() { Close(); }

Library::Library(Library&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      path_(std::move(other.path_)),
      error_(std::move(other.error_)) {}

Library& Library::operator=(Library&& other) noexcept {
    // Without this check a self-move would close its own handle before taking it back.
    if (this != &other) {
        Close();
        handle_ = std::exchange(other.handle_, nullptr);
        path_ = std::move(other.path_);
        error_ = std::move(other.error_);
    }
    return *this;
}

bool Library::Open(const std::string& name) { return Open(name, LibraryDirectory()); }

bool Library::Open(const std::string& name, const std::string& directory) {
    return Open(name, std::vector<std::string>{directory});
}

bool Library::Open(const std::string& name, const std::vector<std::string>& directories) {
    Close();
    error_.clear();
    if (name.find('/') != std::string::npos && name[0] != '/') {
        error_ = "a relative library path is not looked up in the current directory: " + name;
        return false;
    }
    for (const auto& candidate : LibraryCandidates(name, directories)) {
        // Files that do not exist are skipped, but a file that exists and fails to load ends the
        // search with dlerror's reason instead of trying the remaining candidates.
        if (::access(candidate.c_str(), F_OK) != 0) continue;
        handle_ = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle_ != nullptr) {
            path_ = candidate;
            return true;
        }
        const char* why = ::dlerror();
        error_ = why != nullptr ? why : ("cannot load " + candidate);
        return false;
    }
    std::string places;
    for (const auto& directory : directories) places += (places.empty() ? "" : ", ") + directory;
    // The message lists every directory searched, so a wrong search path shows in the error.
    error_ = "library not found: " + name + (places.empty() ? "" : " (looked in " + places + ")");
    return false;
}

void Library::Close() {
    // Close clears the path but keeps error_, so the reason for a failed Open stays readable.
    if (handle_ != nullptr) ::dlclose(handle_);
    handle_ = nullptr;
    path_.clear();
}

void* Library::Symbol(const char* name) const {
    if (handle_ == nullptr || name == nullptr) return nullptr;
    return ::dlsym(handle_, name);
}

// The caller then owns the handle; the destructor no longer closes it.
void* Library::Release() {
    path_.clear();
    return std::exchange(handle_, nullptr);
}

}  // namespace sys
