/*
 * Declares the measuring service handed to test code. The trailing numbers give each virtual
 * function's slot, so adding or moving a virtual shifts every slot after it. Initialize supplies
 * the shell used for logging, and SetFrontEnd supplies where prompts go. Either may stay null:
 * then Log does nothing and prompts answer OK, or No to a question.
 */
#pragma once
// The measuring service test code can talk to. Nothing is measured here: operations
// that carry a message ask the operator, everything else reports success.
#include "sys/wintypes.h"

// Forward declarations are enough because this header only names these types through pointers.
class ITestShell;
class IFrontEnd;
struct tWAVEFORMATEX;
struct _measureParamTag;

#include <cstdint>

// The platform's generic failure code, negative as every failure is.
constexpr long kOperatorSaidNo = static_cast<std::int32_t>(0x80004005u);

class CWaveServer {
public:
    CWaveServer() = default;
    // The destructor is virtual, so deleting through a CWaveServer pointer also runs a derived
    // class's destructor.
    virtual ~CWaveServer() = default;

    virtual long Connect();                                                                  // 0
    virtual long Disconnect();                                                               // 1
    virtual long Initialize(ITestShell* shell);                                              // 2
    virtual void* GetLocalAnalyzer();                                                        // 3
    virtual void* GetLocalPlayer();                                                          // 4
    virtual void* GetRemoteMixer();                                                          // 5
    virtual void* GetLocalMixer();                                                           // 6
    virtual void* GetRemotePlayer();                                                         // 7
    virtual void* GetRemoteAnalyzer();                                                       // 8
    virtual long CalibrateMax(DWORD value);                                                  // 9
    virtual long StartListening(UINT a, UINT b, const char* message);                        // 10
    virtual long StopListening();                                                            // 11
    virtual long StartPlaying(UINT a, UINT b, UINT c, const char* message);                  // 12
    virtual long StopPlaying();                                                              // 13
    virtual long Analyze(tWAVEFORMATEX* format, UINT a, BYTE* data, UINT b, int* result);     // 14
    virtual long MeasureSound(_measureParamTag* measurement);                                // 15
    virtual long TestForSilence(const char* message);                                        // 16
    virtual long TestForSound(UINT a, const char* message);                                  // 17
    virtual long TestForSoundEx(UINT a, double low, double high, const char* message);      // 18
    // With a front end, returns that front end's answer. Without one, returns IDNO when the style
    // includes MB_YESNO and IDOK otherwise.
    virtual int MessageBoxA(HWND owner, const char* text, const char* caption, UINT style);  // 19

protected:
    // Log is protected but still occupies virtual slot 20. It is declared here so that the public
    // slots after it keep their numbers.
    virtual void Log(DWORD level, const char* format, ...);                                  // 20

public:
    virtual long SetServerName(const wchar_t* name);                                         // 21
    virtual long CalibrateMin(DWORD value);                                                  // 22

    // Where the prompts go (the window's message boxes).
    void SetFrontEnd(IFrontEnd* frontEnd) { m_pFrontEnd = frontEnd; }

private:
    void Show(const char* message);
    long Ask(const char* message);

    // Both pointers are borrowed and start null. This class never deletes them.
    ITestShell* m_pShell = nullptr;
    IFrontEnd* m_pFrontEnd = nullptr;
};
