// CLogBuffer: the file writer of the file destination.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "harness/filelog.h"

namespace {

bool WriteAll(int fd, const char* data, std::size_t length) {
    while (length > 0) {
        ssize_t n = ::write(fd, data, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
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
    int flags = O_RDWR | O_CREAT | O_CLOEXEC | (append ? 0 : O_TRUNC);
    int fd = ::open(fileName, flags, 0644);
    // Not shared: a second writer of the same file is refused.
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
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
        return WriteAll(m_fd, bytes, length) ? TRUE : FALSE;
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
    std::size_t written = 0;
    for (; written < m_blocks.size(); ++written) {
        const auto& block = m_blocks[written];
        if (!WriteAll(m_fd, block.data(), block.size())) break;
    }
    m_blocks.erase(m_blocks.begin(), m_blocks.begin() + static_cast<std::ptrdiff_t>(written));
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
