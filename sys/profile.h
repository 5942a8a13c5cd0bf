#pragma once
// Private profile (INI) files: "[section]" headers and "key=value" lines.
// Sections and keys match ignoring ASCII case; ';' and '#' start comment lines;
// LF and CRLF files both load (a file keeps its line ending style when written);
// lines the call does not touch are kept byte for byte; every write replaces the
// file atomically (temporary file in the same directory with the file's permissions,
// then rename); a symbolic link is written through to its target; a file without
// write permission is not replaced (the write fails). Values are
// trimmed of surrounding blanks, and one pair of enclosing double quotes is removed.
// All calls are safe from several threads at once (one process-wide lock; other
// processes writing the same file at the same moment may lose each other's change).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sys {

// The value of a key, or nullopt when the file, the section or the key is missing.
std::optional<std::string> ProfileRead(const std::string& file, const std::string& section,
                                       const std::string& key);

// Writes a key (creating the file and the section when needed). False when the
// file can't be written (for example its directory does not exist).
bool ProfileWrite(const std::string& file, const std::string& section, const std::string& key,
                  const std::string& value);

// Deletes a key; true when the key is gone afterwards (also when it never existed
// and the file is readable or absent), false when the file could not be rewritten.
bool ProfileDelete(const std::string& file, const std::string& section, const std::string& key);

// The key names of a section in file order, each once (as first written), empty when none.
std::vector<std::string> ProfileKeys(const std::string& file, const std::string& section);

// Gathers every read, write and delete of one file from construction to Commit (on
// any thread) in memory, then replaces the file once, so a save of many keys is one
// atomic write. Destroyed without Commit, the changes are dropped. Transactions on
// the same file nest; the outermost one writes.
class ProfileTransaction {
public:
    explicit ProfileTransaction(std::string file);
    ~ProfileTransaction();
    ProfileTransaction(const ProfileTransaction&) = delete;
    ProfileTransaction& operator=(const ProfileTransaction&) = delete;
    // False when the file could not be read or written (it is then left as it was).
    bool Commit();

private:
    bool End(bool write);
    std::string file_;
    bool open_ = false;
};

// The classic calls on top of the above.
// Copies the value (or the default, null = "") into buffer, at most size - 1 characters,
// always terminated when size > 0; returns the number of characters copied. With a null
// key the buffer receives the section's key names, each ended by a NUL, the list ended
// by an extra NUL; when they do not fit the list is cut and size - 2 is returned.
std::uint32_t GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue,
                                       char* buffer, std::uint32_t size, const char* file);
// A null value deletes the key. Returns non-zero on success.
int WritePrivateProfileStringA(const char* section, const char* key, const char* value, const char* file);
// The key's value as a decimal number (an optional '-' then digits, after leading blanks;
// wraps to 32 bits; no digits = 0); the default when the key is missing.
std::uint32_t GetPrivateProfileIntA(const char* section, const char* key, std::uint32_t defaultValue,
                                    const char* file);

}  // namespace sys
