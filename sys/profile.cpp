#include "sys/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

#include "sys/profile_document.h"

namespace sys {

void (*profile_detail::g_temporaryCreated)(const std::string& temporary) = nullptr;

namespace {

using profile_detail::Document;

// One lock for every file: calls are short and this keeps read-modify-write
// sequences from different threads from losing each other's changes.
std::mutex& ProfileMutex() {
    static std::mutex mutex;
    return mutex;
}

struct Loaded {
    bool ok = false;      // false: the file is there but can't be read as a profile
    bool exists = false;
    mode_t mode = 0;
    std::string text;
};

Loaded Load(const std::string& path) {
    Loaded result;
    if (path.empty()) return result;
    // O_NONBLOCK so a FIFO at this path can't hang us; it changes nothing for regular files.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        result.ok = errno == ENOENT || errno == ENOTDIR;
        return result;
    }
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        result.exists = true;
        result.mode = info.st_mode & 07777;
        result.ok = true;
        char chunk[64 * 1024];
        for (;;) {
            ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n > 0) {
                result.text.append(chunk, static_cast<std::size_t>(n));
            } else if (n == 0) {
                break;
            } else if (errno != EINTR) {
                result.ok = false;
                break;
            }
        }
    }
    ::close(fd);
    return result;
}

bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The file a write must replace: the target of a symbolic link (followed link by
// link, so a dangling one gets its target created), else the path itself.
std::string WriteTarget(const std::string& path) {
    std::string current = path;
    for (int depth = 0; depth < 40; ++depth) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
        std::string target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 4096) + 1, '\0');
        ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return {};
        target.resize(static_cast<std::size_t>(n));
        if (target[0] != '/') {
            auto slash = current.rfind('/');
            target = (slash == std::string::npos ? std::string() : current.substr(0, slash + 1)) + target;
        }
        current = target;
    }
    return {};  // a loop of links
}

// Writes a temporary file beside the target and renames it over the target, so
// readers (and a crash) see either the old file or the new one, never a mix. A link
// is written through (its target is replaced, the link stays); a file without write
// permission is left alone and the write fails.
bool Store(const std::string& path, const std::string& text, const Loaded& before) {
    if (path.empty() || path.back() == '/') return false;
    const std::string target = WriteTarget(path);
    if (target.empty()) return false;
    if (before.exists && ((before.mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(target.c_str(), W_OK) != 0))
        return false;
    // The temporary file never has wider permissions than the file it replaces.
    const mode_t mode = before.exists ? (before.mode & 07777) : 0666;
    static std::atomic<unsigned> counter{0};
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = target + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode & 0777);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    if (profile_detail::g_temporaryCreated != nullptr) profile_detail::g_temporaryCreated(temp);
    bool ok = (!before.exists || ::fchmod(fd, mode) == 0) && WriteAll(fd, text) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

// Open transactions, by file name: their calls read and change this copy, and the
// file is written once when the outermost one commits.
struct Pending {
    int depth = 0;
    bool ok = true;
    Loaded loaded;
    Document document;
};

std::map<std::string, Pending>& Transactions() {
    static std::map<std::string, Pending> transactions;
    return transactions;
}

Pending* PendingFor(const std::string& file) {
    auto& all = Transactions();
    auto it = all.find(file);
    return it == all.end() ? nullptr : &it->second;
}

std::uint32_t CopyString(const std::string& value, char* buffer, std::uint32_t size) {
    std::size_t count = std::min<std::size_t>(value.size(), size - 1);
    std::memcpy(buffer, value.data(), count);
    buffer[count] = '\0';
    return static_cast<std::uint32_t>(count);
}

// Names each followed by a NUL, then one more NUL. When they don't fit, as much
// as fits is kept, still double terminated, and the answer is size - 2.
std::uint32_t CopyNameList(const std::vector<std::string>& names, char* buffer, std::uint32_t size) {
    std::string packed;
    for (const auto& name : names) {
        packed += name;
        packed += '\0';
    }
    if (packed.size() < size) {
        std::memcpy(buffer, packed.data(), packed.size());
        buffer[packed.size()] = '\0';
        return static_cast<std::uint32_t>(packed.size());
    }
    if (size < 2) {
        buffer[0] = '\0';
        return 0;
    }
    std::memcpy(buffer, packed.data(), size - 2);
    buffer[size - 2] = '\0';
    buffer[size - 1] = '\0';
    return size - 2;
}

std::uint32_t ParseDecimal(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = i < text.size() && text[i] == '-';
    if (negative) ++i;
    std::uint32_t value = 0;  // unsigned, so overflow wraps as documented
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10u + static_cast<std::uint32_t>(text[i] - '0');
    }
    return negative ? 0u - value : value;
}

}  // namespace

std::optional<std::string> ProfileRead(const std::string& file, const std::string& section,
                                       const std::string& key) {
    try {
        std::lock_guard lock(ProfileMutex());
        if (Pending* pending = PendingFor(file)) return pending->document.Value(section, key);
        Loaded loaded = Load(file);
        if (!loaded.ok || !loaded.exists) return std::nullopt;
        return Document::Parse(loaded.text).Value(section, key);
    } catch (...) {
        return std::nullopt;
    }
}

bool ProfileWrite(const std::string& file, const std::string& section, const std::string& key,
                  const std::string& value) {
    try {
        std::lock_guard lock(ProfileMutex());
        if (Pending* pending = PendingFor(file)) {
            if (!pending->ok) return false;
            return pending->document.Set(section, key, value);
        }
        Loaded loaded = Load(file);
        if (!loaded.ok) return false;
        Document document = Document::Parse(loaded.text);
        if (!document.Set(section, key, value)) return false;
        return Store(file, document.Serialize(), loaded);
    } catch (...) {
        return false;
    }
}

bool ProfileDelete(const std::string& file, const std::string& section, const std::string& key) {
    try {
        std::lock_guard lock(ProfileMutex());
        if (Pending* pending = PendingFor(file)) {
            if (!pending->ok) return false;
            pending->document.Remove(section, key);
            return true;
        }
        Loaded loaded = Load(file);
        if (!loaded.ok) return false;
        if (!loaded.exists) return true;
        Document document = Document::Parse(loaded.text);
        if (!document.Remove(section, key)) return true;
        return Store(file, document.Serialize(), loaded);
    } catch (...) {
        return false;
    }
}

std::vector<std::string> ProfileKeys(const std::string& file, const std::string& section) {
    try {
        std::lock_guard lock(ProfileMutex());
        if (Pending* pending = PendingFor(file)) return pending->document.Keys(section);
        Loaded loaded = Load(file);
        if (!loaded.ok || !loaded.exists) return {};
        return Document::Parse(loaded.text).Keys(section);
    } catch (...) {
        return {};
    }
}

ProfileTransaction::ProfileTransaction(std::string file) : file_(std::move(file)) {
    try {
        std::lock_guard lock(ProfileMutex());
        auto [it, fresh] = Transactions().try_emplace(file_);
        Pending& pending = it->second;
        if (fresh) {
            pending.loaded = Load(file_);
            pending.ok = pending.loaded.ok;
            if (pending.ok) pending.document = Document::Parse(pending.loaded.text);
        }
        ++pending.depth;
        open_ = true;
    } catch (...) {
        open_ = false;
    }
}

ProfileTransaction::~ProfileTransaction() { End(false); }

bool ProfileTransaction::Commit() { return End(true); }

bool ProfileTransaction::End(bool write) {
    if (!open_) return false;
    open_ = false;
    try {
        std::lock_guard lock(ProfileMutex());
        auto& all = Transactions();
        auto it = all.find(file_);
        if (it == all.end()) return false;
        Pending& pending = it->second;
        // An inner transaction ends inside the outer one; only the outermost writes.
        if (--pending.depth > 0) return pending.ok;
        bool ok = pending.ok && write && Store(file_, pending.document.Serialize(), pending.loaded);
        all.erase(it);
        return ok;
    } catch (...) {
        return false;
    }
}

std::uint32_t GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue,
                                       char* buffer, std::uint32_t size, const char* file) {
    if (buffer == nullptr || size == 0) return 0;
    try {
        bool named = section != nullptr && file != nullptr;
        if (key == nullptr) {
            return CopyNameList(named ? ProfileKeys(file, section) : std::vector<std::string>{}, buffer, size);
        }
        std::optional<std::string> value;
        if (named) value = ProfileRead(file, section, key);
        return CopyString(value ? *value : std::string(defaultValue != nullptr ? defaultValue : ""), buffer, size);
    } catch (...) {
        buffer[0] = '\0';
        return 0;
    }
}

int WritePrivateProfileStringA(const char* section, const char* key, const char* value, const char* file) {
    if (section == nullptr || key == nullptr || file == nullptr) return 0;
    try {
        bool ok = value == nullptr ? ProfileDelete(file, section, key) : ProfileWrite(file, section, key, value);
        return ok ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

std::uint32_t GetPrivateProfileIntA(const char* section, const char* key, std::uint32_t defaultValue,
                                    const char* file) {
    if (section == nullptr || key == nullptr || file == nullptr) return defaultValue;
    try {
        auto value = ProfileRead(file, section, key);
        return value ? ParseDecimal(*value) : defaultValue;
    } catch (...) {
        return defaultValue;
    }
}

}  // namespace sys
