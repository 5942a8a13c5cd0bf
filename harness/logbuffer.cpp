// CLogBuffer: the file writer of the file destination.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "harness/filelog.h"

namespace {

// Writes everything or stops at the first error; `written` says how far it got.
bool WriteAll(int fd, const char* data, std::size_t length, std::size_t& written) {
    written = 0;
    while (written < length) {
        ssize_t n = ::write(fd, data + written, length - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    return true;
}

// Opens (creating) a log file without following a symbolic link and only when it is
// a regular file, so a name from a settings file can't redirect the writes (or the
// emptying in Overwrite mode) into another file, a device or a pipe.
int OpenRegular(const char* fileName, int flags, std::string& why) {
    int fd = ::open(fileName, flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
        why = errno == ELOOP ? "it is a symbolic link" : std::strerror(errno);
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        why = "it is not a regular file";
        return -1;
    }
    // Writes block as usual once the file is known to be a regular one.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

}  // namespace

ILogBuffer* LogBufferCreate(DWORD blockSize) {
    if (blockSize == 0) return nullptr;
    return new (std::nothrow) CLogBuffer(blockSize);
}

CLogBuffer::~CLogBuffer() {
    Close();
    if (m_fd >= 0) ::close(m_fd);
}

void CLogBuffer::Release() { delete this; }

BOOL CLogBuffer::Open(const char* fileName, BOOL append) {
    if (fileName == nullptr || m_fd >= 0) return FALSE;
    m_fileName = fileName;
    m_openError.clear();
    int fd = OpenRegular(fileName, O_RDWR | O_CREAT, m_openError);
    // Not shared: a second writer of the same file is refused, and it is refused
    // before it could empty the file the first one is writing.
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        m_openError = "another writer has it open";
        ::close(fd);
        fd = -1;
    }
    if (fd >= 0 && !append && ::ftruncate(fd, 0) != 0) {
        m_openError = std::strerror(errno);
        ::close(fd);
        fd = -1;
    }
    if (fd < 0) {
        m_fileName.clear();
        return FALSE;
    }
    if (append) ::lseek(fd, 0, SEEK_END);
    m_fd = fd;
    m_append = append != 0;
    return TRUE;
}

BOOL CLogBuffer::Close() {
    if (m_fd < 0 || !Commit()) return FALSE;
    ::close(m_fd);
    m_fd = -1;
    m_fileName.clear();
    return TRUE;
}

BOOL CLogBuffer::Log(const void* data, DWORD length, BOOL defer) {
    if (data == nullptr || length == 0 || m_fd < 0) return FALSE;
    const char* bytes = static_cast<const char*>(data);
    if (!defer) {
        if (!Commit()) return FALSE;
        std::size_t written = 0;
        return WriteAll(m_fd, bytes, length, written) ? TRUE : FALSE;
    }
    try {
        while (length > 0) {
            if (m_blocks.empty() || m_blocks.back().size() == m_blockSize) {
                m_blocks.emplace_back();
                m_blocks.back().reserve(m_blockSize);
            }
            std::vector<char>& block = m_blocks.back();
            DWORD room = m_blockSize - static_cast<DWORD>(block.size());
            DWORD take = length < room ? length : room;
            block.insert(block.end(), bytes, bytes + take);
            bytes += take;
            length -= take;
        }
    } catch (const std::bad_alloc&) {
        return FALSE;  // what was copied stays held
    }
    return TRUE;
}

void CLogBuffer::DiscardDeferredLog() { m_blocks.clear(); }

BOOL CLogBuffer::Commit() {
    if (m_blocks.empty()) return TRUE;
    if (m_fd < 0) return FALSE;
    std::size_t done = 0;
    for (; done < m_blocks.size(); ++done) {
        auto& block = m_blocks[done];
        std::size_t written = 0;
        if (!WriteAll(m_fd, block.data(), block.size(), written)) {
            // Only what did not reach the file stays held, so the next commit
            // neither repeats nor skips a byte.
            block.erase(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(written));
            break;
        }
    }
    m_blocks.erase(m_blocks.begin(), m_blocks.begin() + static_cast<std::ptrdiff_t>(done));
    if (!m_blocks.empty()) return FALSE;
    ::fdatasync(m_fd);
    return TRUE;
}

std::size_t CLogBuffer::HeldBytes() const {
    std::size_t total = 0;
    for (const auto& block : m_blocks) total += block.size();
    return total;
}

BOOL IsValidLogFile(const char* fileName) {
    if (fileName == nullptr || *fileName == '\0') return FALSE;
    struct stat info {};
    if (::lstat(fileName, &info) == 0) {
        // There already: usable only as a regular file, not through a link.
        std::string why;
        int fd = OpenRegular(fileName, O_RDWR, why);
        if (fd < 0) return FALSE;
        ::close(fd);
        return TRUE;
    }
    int fd = ::open(fileName, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return FALSE;
    ::close(fd);
    ::unlink(fileName);
    return TRUE;
}
