// CLogBuffer: the file writer of the file destination.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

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

// Overwrite mode: a regular file starts empty; a device or pipe has nothing to empty.
bool Empty(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return false;
    return !S_ISREG(info.st_mode) || ::ftruncate(fd, 0) == 0;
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
    int fd = ::open(fileName, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // Not shared: a second writer of the same file is refused, and it is refused
    // before it could empty the file the first one is writing.
    if (fd >= 0 && (::flock(fd, LOCK_EX | LOCK_NB) != 0 || (!append && !Empty(fd)))) {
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
    int fd = ::open(fileName, O_RDWR | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return TRUE;
    }
    fd = ::open(fileName, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return FALSE;
    ::close(fd);
    ::unlink(fileName);
    return TRUE;
}
