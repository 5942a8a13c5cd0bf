#pragma once
// Run-time library loading. A name without a directory is looked up beside the
// program only (as given, then as lib<name>.so, then <name>.so), never in the
// current directory or the loader's search path; a name with a directory is used as given.
#include <string>
#include <vector>

namespace sys {

// Full path of the running program and its directory (without a trailing "/").
const std::string& ProgramPath();
const std::string& ProgramDirectory();

// The file names tried, in order, for a library name.
std::vector<std::string> LibraryCandidates(const std::string& name, const std::string& directory);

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
