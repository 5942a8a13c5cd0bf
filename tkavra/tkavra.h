#pragma once
// TKAVRA: the logging wrapper over the Kavra sound interface. Each wrapper
// object wraps one Kavra object and logs every call and its status through the
// installed logging procedure, at the level configured for the message's class:
//   critical       a call failed: "<call> failed: <status name> (0x%08x)"
//   terse          each call's outcome: "<call> returned <status name> (0x%08x)"
//   terse-verbose  each call with its arguments, before it is made
//   details        records and values a call read or wrote
//   verbose        reference counts, object lifetimes and the platform library's debug output
// The module binds the entry points by name (extern "C"); nothing here throws.
#include "kavra/kavradefs.h"

#if defined(__GNUC__)
#define TKAVRA_API __attribute__((visibility("default")))
#else
#define TKAVRA_API
#endif

// The wrapper's interface identifiers are those of the objects it wraps.
constexpr GUID IID_ItKavra3DListener = IID_IKavra3DListener;
constexpr GUID IID_ItKavra3DBuffer = IID_IKavra3DBuffer;
constexpr GUID IID_ItKavraNotify = IID_IKavraNotify;
constexpr GUID IID_ItKavraBuffer = IID_IKavraBuffer;
constexpr GUID IID_ItKavra = IID_IKavra;
constexpr GUID IID_ItKavraCapture = IID_IKavraCapture;
constexpr GUID IID_ItKavraCaptureBuffer = IID_IKavraCaptureBuffer;

class ItKavraUnknown {
public:
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;  // any thread
    virtual ULONG AddRef() = 0;                                       // any thread
    virtual ULONG Release() = 0;                                      // any thread

protected:
    ~ItKavraUnknown() = default;
};

class ItKavraBuffer;

class ItKavra : public ItKavraUnknown {
public:
    virtual HRESULT CreateSoundBuffer(const KAVRABUFFERDESC* desc, ItKavraBuffer** buffer, void* outer) = 0;  // any thread
    virtual HRESULT GetCaps(KAVRACAPS* caps) = 0;                                                            // any thread
    virtual HRESULT DuplicateSoundBuffer(ItKavraBuffer* original, ItKavraBuffer** duplicate) = 0;            // any thread
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD level) = 0;                                       // any thread

protected:
    ~ItKavra() = default;
};

class ItKavraBuffer : public ItKavraUnknown {
public:
    virtual HRESULT GetCaps(KAVRABCAPS* caps) = 0;                                                 // any thread
    virtual HRESULT GetCurrentPosition(DWORD* play, DWORD* write) = 0;                             // any thread
    virtual HRESULT GetFormat(tWAVEFORMATEX* format, DWORD sizeAllocated, DWORD* sizeWritten) = 0;  // any thread
    virtual HRESULT GetVolume(LONG* volume) = 0;                                                   // any thread
    virtual HRESULT GetPan(LONG* pan) = 0;                                                         // any thread
    virtual HRESULT GetFrequency(DWORD* frequency) = 0;                                            // any thread
    virtual HRESULT GetStatus(DWORD* status) = 0;                                                  // any thread
    virtual HRESULT Lock(DWORD offset, DWORD bytes, void** audio1, DWORD* bytes1, void** audio2, DWORD* bytes2,
                         DWORD flags) = 0;                                                         // any thread
    virtual HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) = 0;                         // any thread
    virtual HRESULT SetCurrentPosition(DWORD position) = 0;                                        // any thread
    virtual HRESULT SetFormat(const tWAVEFORMATEX* format) = 0;                                    // any thread
    virtual HRESULT SetVolume(LONG volume) = 0;                                                    // any thread
    virtual HRESULT SetPan(LONG pan) = 0;                                                          // any thread
    virtual HRESULT SetFrequency(DWORD frequency) = 0;                                             // any thread
    virtual HRESULT Stop() = 0;                                                                    // any thread
    virtual HRESULT Unlock(void* audio1, DWORD bytes1, void* audio2, DWORD bytes2) = 0;            // any thread
    virtual HRESULT Restore() = 0;                                                                 // any thread

protected:
    ~ItKavraBuffer() = default;
};

class ItKavra3DListener : public ItKavraUnknown {
public:
    virtual HRESULT GetAllParameters(KAVRA3DLISTENER* parameters) = 0;                 // any thread
    virtual HRESULT GetDistanceFactor(float* factor) = 0;                               // any thread
    virtual HRESULT GetDopplerFactor(float* factor) = 0;                                // any thread
    virtual HRESULT GetOrientation(TARNVECTOR* front, TARNVECTOR* top) = 0;             // any thread
    virtual HRESULT GetPosition(TARNVECTOR* position) = 0;                              // any thread
    virtual HRESULT GetRolloffFactor(float* factor) = 0;                                // any thread
    virtual HRESULT GetVelocity(TARNVECTOR* velocity) = 0;                              // any thread
    virtual HRESULT SetAllParameters(const KAVRA3DLISTENER* parameters, DWORD apply) = 0;  // any thread
    virtual HRESULT SetDistanceFactor(float factor, DWORD apply) = 0;                   // any thread
    virtual HRESULT SetDopplerFactor(float factor, DWORD apply) = 0;                    // any thread
    virtual HRESULT SetOrientation(float frontX, float frontY, float frontZ, float topX, float topY, float topZ,
                                   DWORD apply) = 0;                                    // any thread
    virtual HRESULT SetPosition(float x, float y, float z, DWORD apply) = 0;            // any thread
    virtual HRESULT SetRolloffFactor(float factor, DWORD apply) = 0;                    // any thread
    virtual HRESULT SetVelocity(float x, float y, float z, DWORD apply) = 0;            // any thread
    virtual HRESULT CommitDeferredSettings() = 0;                                       // any thread

protected:
    ~ItKavra3DListener() = default;
};

class ItKavra3DBuffer : public ItKavraUnknown {
public:
    virtual HRESULT GetAllParameters(KAVRA3DBUFFER* parameters) = 0;                   // any thread
    virtual HRESULT GetConeAngles(DWORD* inside, DWORD* outside) = 0;                   // any thread
    virtual HRESULT GetConeOrientation(TARNVECTOR* orientation) = 0;                    // any thread
    virtual HRESULT GetConeOutsideVolume(LONG* volume) = 0;                             // any thread
    virtual HRESULT GetMaxDistance(float* distance) = 0;                                // any thread
    virtual HRESULT GetMinDistance(float* distance) = 0;                                // any thread
    virtual HRESULT GetMode(DWORD* mode) = 0;                                           // any thread
    virtual HRESULT GetPosition(TARNVECTOR* position) = 0;                              // any thread
    virtual HRESULT GetVelocity(TARNVECTOR* velocity) = 0;                              // any thread
    virtual HRESULT SetAllParameters(const KAVRA3DBUFFER* parameters, DWORD apply) = 0;  // any thread
    virtual HRESULT SetConeAngles(DWORD inside, DWORD outside, DWORD apply) = 0;        // any thread
    virtual HRESULT SetConeOrientation(float x, float y, float z, DWORD apply) = 0;     // any thread
    virtual HRESULT SetConeOutsideVolume(LONG volume, DWORD apply) = 0;                 // any thread
    virtual HRESULT SetMaxDistance(float distance, DWORD apply) = 0;                    // any thread
    virtual HRESULT SetMinDistance(float distance, DWORD apply) = 0;                    // any thread
    virtual HRESULT SetMode(DWORD mode, DWORD apply) = 0;                               // any thread
    virtual HRESULT SetPosition(float x, float y, float z, DWORD apply) = 0;            // any thread
    virtual HRESULT SetVelocity(float x, float y, float z, DWORD apply) = 0;            // any thread

protected:
    ~ItKavra3DBuffer() = default;
};

class ItKavraNotify : public ItKavraUnknown {
public:
    // Any thread, while the buffer is stopped.
    virtual HRESULT SetNotificationPositions(DWORD count, const KAVRABPOSITIONNOTIFY* positions) = 0;

protected:
    ~ItKavraNotify() = default;
};

class ItKavraCaptureBuffer;

class ItKavraCapture : public ItKavraUnknown {
public:
    virtual HRESULT CreateCaptureBuffer(const KAVRACBUFFERDESC* desc, ItKavraCaptureBuffer** buffer,
                                        void* outer) = 0;  // any thread
    virtual HRESULT GetCaps(KAVRACCAPS* caps) = 0;          // any thread

protected:
    ~ItKavraCapture() = default;
};

class ItKavraCaptureBuffer : public ItKavraUnknown {
public:
    virtual HRESULT GetCaps(KAVRACBCAPS* caps) = 0;                                                // any thread
    virtual HRESULT GetCurrentPosition(DWORD* capture, DWORD* read) = 0;                           // any thread
    virtual HRESULT GetFormat(tWAVEFORMATEX* format, DWORD sizeAllocated, DWORD* sizeWritten) = 0;  // any thread
    virtual HRESULT GetStatus(DWORD* status) = 0;                                                  // any thread
    virtual HRESULT Lock(DWORD offset, DWORD bytes, void** audio1, DWORD* bytes1, void** audio2, DWORD* bytes2,
                         DWORD flags) = 0;                                                         // any thread
    virtual HRESULT Start(DWORD flags) = 0;                                                        // any thread
    virtual HRESULT Stop() = 0;                                                                    // any thread
    virtual HRESULT Unlock(void* audio1, DWORD bytes1, void* audio2, DWORD bytes2) = 0;            // any thread

protected:
    ~ItKavraCaptureBuffer() = default;
};

typedef void (*TKAVRALOGPROC)(DWORD level, const char* format, ...);
typedef BOOL (*LPTKAVRAENUMCALLBACKA)(const GUID* guid, const char* description, const char* module, void* context);
typedef BOOL (*LPTKAVRAENUMCALLBACKW)(const GUID* guid, const wchar_t* description, const wchar_t* module,
                                      void* context);

extern "C" {
TKAVRA_API HRESULT tKavraCreate(const GUID* device, ItKavra** kavra, void* outer);
TKAVRA_API HRESULT tKavraEnumerateA(LPTKAVRAENUMCALLBACKA callback, void* context);
TKAVRA_API HRESULT tKavraEnumerateW(LPTKAVRAENUMCALLBACKW callback, void* context);
TKAVRA_API HRESULT tKavraCaptureCreate(const GUID* device, ItKavraCapture** capture, void* outer);
TKAVRA_API HRESULT tKavraCaptureEnumerateA(LPTKAVRAENUMCALLBACKA callback, void* context);
TKAVRA_API HRESULT tKavraCaptureEnumerateW(LPTKAVRAENUMCALLBACKW callback, void* context);
// Installs the procedure every message goes to (null: messages are dropped).
TKAVRA_API HRESULT SetLoggingProc(TKAVRALOGPROC proc);
// The level passed to the procedure for each message class.
TKAVRA_API HRESULT TKavraSetCriticalLoggingLevel(DWORD level);
TKAVRA_API HRESULT TKavraSetTerseLoggingLevel(DWORD level);
TKAVRA_API HRESULT TKavraSetTerseVerboseLoggingLevel(DWORD level);
TKAVRA_API HRESULT TKavraSetTerseVerboseDetailsLoggingLevel(DWORD level);
TKAVRA_API HRESULT TKavraSetVerboseLoggingLevel(DWORD level);
// The platform library's debug output level (0 = none); its lines arrive as verbose messages.
TKAVRA_API HRESULT TKavraSetDPFLevel(DWORD level);
}

// Entry point types for binding by name.
typedef HRESULT (*LPFNTKAVRACREATE)(const GUID*, ItKavra**, void*);
typedef HRESULT (*LPFNTKAVRAENUMERATEA)(LPTKAVRAENUMCALLBACKA, void*);
typedef HRESULT (*LPFNTKAVRAENUMERATEW)(LPTKAVRAENUMCALLBACKW, void*);
typedef HRESULT (*LPFNTKAVRACAPTURECREATE)(const GUID*, ItKavraCapture**, void*);
typedef HRESULT (*LPFNSETLOGGINGPROC)(TKAVRALOGPROC);
typedef HRESULT (*LPFNTKAVRASETLEVEL)(DWORD);
