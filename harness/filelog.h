#pragma once
// The "Log File" destination and the buffered writer behind it.
#include <cstdint>
#include <string>
#include <vector>

#include "plugins/sorrel_plugin.h"
#include "sys/wintypes.h"

class ILogBuffer {
public:
    virtual void Release() = 0;                                         // 0
    virtual BOOL Open(const char* fileName, BOOL append) = 0;           // 1
    virtual BOOL Close() = 0;                                           // 2
    virtual BOOL Log(const void* data, DWORD length, BOOL defer) = 0;   // 3
    virtual void DiscardDeferredLog() = 0;                              // 4
    virtual BOOL Commit() = 0;                                          // 5

protected:
    ~ILogBuffer() = default;
};

// Writes each piece at once, or holds pieces back in fixed-size blocks while
// deferred until they are committed or discarded.
class CLogBuffer final : public ILogBuffer {
public:
    explicit CLogBuffer(DWORD blockSize) : m_blockSize(blockSize) {}
    ~CLogBuffer();
    CLogBuffer(const CLogBuffer&) = delete;
    CLogBuffer& operator=(const CLogBuffer&) = delete;

    void Release() override;
    BOOL Open(const char* fileName, BOOL append) override;
    BOOL Close() override;
    BOOL Log(const void* data, DWORD length, BOOL defer) override;
    void DiscardDeferredLog() override;
    BOOL Commit() override;

    std::size_t HeldBytes() const;
    // Why the last Open failed ("" after one that worked).
    const std::string& OpenError() const { return m_openError; }

private:
    std::string m_fileName;
    std::string m_openError;
    int m_fd = -1;
    bool m_append = false;
    std::vector<std::vector<char>> m_blocks;  // held back, oldest first
    DWORD m_blockSize;
};

// Null for a block size of 0.
ILogBuffer* LogBufferCreate(DWORD blockSize);

intptr_t FileLogMsgProc(uint32_t message, uintptr_t privateData, uintptr_t second, intptr_t third);

struct LogDestination;
// The file an installed destination writes: its file name when it is a file
// destination with a level above 0, "" otherwise. Any thread may ask.
std::string FileLogName(const LogDestination& destination);

// Whether a log file of that name can be opened or created (nothing is left behind).
BOOL IsValidLogFile(const char* fileName);

// The state a file destination keeps (its private word points at one).
struct FileLogState {
    DWORD flags = 0;        // bit 0: append
    void* owner = nullptr;  // window that opened the setup dialog
    std::string fileName;
    ILogBuffer* pLog = nullptr;
    bool deferred = false;
    // This run's: whether the file opened, and why the first write that failed did
    // ("" while none has), and whether the log has said so.
    bool opened = false;
    std::string writeError;
    bool writeErrorSaid = false;
};

// The setup dialog is the front end's; it edits a state through this hook when set.
using FileLogSetupHook = void (*)(void* instance, void* owner, FileLogState& state);
void SetFileLogSetupHook(FileLogSetupHook hook);
