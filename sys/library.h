#pragma once
// Run-time library loading. A name without a directory is looked up in the given
// directories only (LibraryDirectory() unless told otherwise; in each as given, then
// as lib<name>.so, then <name>.so), never in the current directory or the loader's
// search path. An absolute path is used as given; a relative path with a directory
// part is refused, since it could only resolve against the current directory.
#include <string>
#include <vector>

namespace sys {

// Full path of the running program and its directory (without a trailing "/").
const std::string& ProgramPath();
const std::string& ProgramDirectory();

// Where the program's own run-time libraries and plug-ins live: the private library
// directory of an installed tree (bin/../lib/sorrel or as configured) when it exists,
// else the program's directory (a build tree). Libraries named by a bare name load from here.
const std::string& LibraryDirectory();
// The rule behind it: programDirectory/relative, normalised, when that is a directory;
// else programDirectory. An empty or absolute `relative` is not used.
std::string LibraryDirectoryFor(const std::string& programDirectory, const std::string& relative);
// True when the program runs from an installed tree (LibraryDirectory() is not its own directory).
bool RunsInstalled();

// The file names tried, in order, for a library name.
// Empty for an empty name and for a relative path with a directory part.
std::vector<std::string> LibraryCandidates(const std::string& name, const std::string& directory);
std::vector<std::string> LibraryCandidates(const std::string& name, const std::vector<std::string>& directories);

class Library {
public:
    Library() = default;
    ~Library();
    Library(Library&& other) noexcept;
    Library& operator=(Library&& other) noexcept;
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // Loads a library by name (see above). False with Error() set when nothing loads.
    bool Open(const std::string& name);
    bool Open(const std::string& name, const std::string& directory);
    bool Open(const std::string& name, const std::vector<std::string>& directories);
    void Close();

    bool IsOpen() const { return handle_ != nullptr; }
    void* Symbol(const char* name) const;
    const std::string& Error() const { return error_; }
    const std::string& Path() const { return path_; }

    // Gives up ownership: the library stays loaded.
    void* Release();

private:
    void* handle_ = nullptr;
    std::string path_;
    std::string error_;
};

}  // namespace sys
