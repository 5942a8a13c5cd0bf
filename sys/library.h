#pragma once
// Run-time library loading. A name without a directory is looked up in the given
// directories only (beside the program unless told otherwise; in each as given, then
// as lib<name>.so, then <name>.so), never in the current directory or the loader's
// search path. An absolute path is used as given; a relative path with a directory
// part is refused, since it could only resolve against the current directory.
#include <string>
#include <vector>

namespace sys {

// Full path of the running program and its directory (without a trailing "/").
const std::string& ProgramPath();
const std::string& ProgramDirectory();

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
