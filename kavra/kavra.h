#pragma once
// The Kavra sound interface: device objects, buffers, the 3D listener and 3D
// buffers, position notification, and the library's entry points.
//
// Objects are reference counted; every method returns a status code and never
// throws. Calls on one object may come from any thread; the device serialises them.
#include "kavra/kavradefs.h"

#if defined(__GNUC__)
#define KAVRA_API __attribute__((visibility("default")))
#else
#define KAVRA_API
#endif

class IKavraUnknown {
public:
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;  // any thread
    virtual ULONG AddRef() = 0;                                       // any thread
    virtual ULONG Release() = 0;                                      // any thread

protected:
    ~IKavraUnknown() = default;
};

class IKavraBuffer;

class IKavra : public IKavraUnknown {
public:
    virtual HRESULT CreateSoundBuffer(const KAVRABUFFERDESC* desc, IKavraBuffer** buffer,
                                      IKavraUnknown* outer) = 0;                       // any thread
    virtual HRESULT GetCaps(KAVRACAPS* caps) = 0;                                       // any thread
    virtual HRESULT DuplicateSoundBuffer(IKavraBuffer* original, IKavraBuffer** duplicate) = 0;  // any thread
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD level) = 0;                  // any thread

protected:
    ~IKavra() = default;
};

class IKavraBuffer : public IKavraUnknown {
public:
    virtual HRESULT GetCaps(KAVRABCAPS* caps) = 0;                                      // any thread
    virtual HRESULT GetCurrentPosition(DWORD* play, DWORD* write) = 0;                  // any thread
    virtual HRESULT GetFormat(tWAVEFORMATEX* format, DWORD sizeAllocated, DWORD* sizeWritten) = 0;  // any thread
    virtual HRESULT GetVolume(LONG* volume) = 0;                                        // any thread
    virtual HRESULT GetPan(LONG* pan) = 0;                                              // any thread
    virtual HRESULT GetFrequency(DWORD* frequency) = 0;                                 // any thread
    virtual HRESULT GetStatus(DWORD* status) = 0;                                       // any thread
    // Any thread; the regions stay valid until Unlock and may be written without locks.
    virtual HRESULT Lock(DWORD offset, DWORD bytes, void** audio1, DWORD* bytes1, void** audio2, DWORD* bytes2,
                         DWORD flags) = 0;
    virtual HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) = 0;              // any thread
    virtual HRESULT SetCurrentPosition(DWORD position) = 0;                             // any thread
    virtual HRESULT SetFormat(const tWAVEFORMATEX* format) = 0;                         // any thread
    virtual HRESULT SetVolume(LONG volume) = 0;                                         // any thread
    virtual HRESULT SetPan(LONG pan) = 0;                                               // any thread
    virtual HRESULT SetFrequency(DWORD frequency) = 0;                                  // any thread
    virtual HRESULT Stop() = 0;                                                         // any thread
    virtual HRESULT Unlock(void* audio1, DWORD bytes1, void* audio2, DWORD bytes2) = 0;  // any thread
    virtual HRESULT Restore() = 0;                                                      // any thread

protected:
    ~IKavraBuffer() = default;
};

// Setters take KAVRA3D_IMMEDIATE or KAVRA3D_DEFERRED; getters answer the values in
// effect, so a deferred value reads back after CommitDeferredSettings.
class IKavra3DListener : public IKavraUnknown {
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
    // Any thread; applies the deferred settings of the listener and of every 3D buffer of the device.
    virtual HRESULT CommitDeferredSettings() = 0;

protected:
    ~IKavra3DListener() = default;
};

class IKavra3DBuffer : public IKavraUnknown {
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
    ~IKavra3DBuffer() = default;
};

class IKavraNotify : public IKavraUnknown {
public:
    // Any thread, only while the buffer is stopped; replaces the previous positions.
    virtual HRESULT SetNotificationPositions(DWORD count, const KAVRABPOSITIONNOTIFY* positions) = 0;

protected:
    ~IKavraNotify() = default;
};

class IKavraCaptureBuffer;

class IKavraCapture : public IKavraUnknown {
public:
    virtual HRESULT CreateCaptureBuffer(const KAVRACBUFFERDESC* desc, IKavraCaptureBuffer** buffer,
                                        IKavraUnknown* outer) = 0;  // any thread
    virtual HRESULT GetCaps(KAVRACCAPS* caps) = 0;                   // any thread

protected:
    ~IKavraCapture() = default;
};

// A capture ring. The read position trails the capture position; bytes before the
// read position hold what the input recorded. QueryInterface also answers IKavraNotify.
class IKavraCaptureBuffer : public IKavraUnknown {
public:
    virtual HRESULT GetCaps(KAVRACBCAPS* caps) = 0;                                     // any thread
    virtual HRESULT GetCurrentPosition(DWORD* capture, DWORD* read) = 0;                // any thread
    virtual HRESULT GetFormat(tWAVEFORMATEX* format, DWORD sizeAllocated, DWORD* sizeWritten) = 0;  // any thread
    virtual HRESULT GetStatus(DWORD* status) = 0;                                       // any thread
    // Any thread; the regions stay valid until Unlock and may be read without locks.
    virtual HRESULT Lock(DWORD offset, DWORD bytes, void** audio1, DWORD* bytes1, void** audio2, DWORD* bytes2,
                         DWORD flags) = 0;
    virtual HRESULT Start(DWORD flags) = 0;                                             // any thread
    virtual HRESULT Stop() = 0;                                                         // any thread
    virtual HRESULT Unlock(void* audio1, DWORD bytes1, void* audio2, DWORD bytes2) = 0;  // any thread

protected:
    ~IKavraCaptureBuffer() = default;
};

// Enumeration callbacks: guid is null for the default device; return 0 to stop.
typedef BOOL (*LPKAVRAENUMCALLBACKA)(const GUID* guid, const char* description, const char* module, void* context);
typedef BOOL (*LPKAVRAENUMCALLBACKW)(const GUID* guid, const wchar_t* description, const wchar_t* module,
                                     void* context);
// Receives the library's debug output (one line, no newline) when installed.
typedef void (*LPKAVRADEBUGPROC)(DWORD level, const char* line);

extern "C" {
// Creates a device object for a playback device (null = the default device).
KAVRA_API HRESULT KavraCreate(const GUID* device, IKavra** kavra, IKavraUnknown* outer);
// Lists the playback devices: the default device (null guid) first, then each device.
KAVRA_API HRESULT KavraEnumerateA(LPKAVRAENUMCALLBACKA callback, void* context);
KAVRA_API HRESULT KavraEnumerateW(LPKAVRAENUMCALLBACKW callback, void* context);
// Creates a device object for a capture device (null = the default capture device).
KAVRA_API HRESULT KavraCaptureCreate(const GUID* device, IKavraCapture** capture, IKavraUnknown* outer);
// Lists the capture devices the same way.
KAVRA_API HRESULT KavraCaptureEnumerateA(LPKAVRAENUMCALLBACKA callback, void* context);
KAVRA_API HRESULT KavraCaptureEnumerateW(LPKAVRAENUMCALLBACKW callback, void* context);
// The private device description (null = default playback device). Call once with
// a null record for the size needed, then with a block of that size.
KAVRA_API HRESULT KavraGetDeviceDescriptionA(const GUID* device, KAVRADEVICEDESCRIPTIONA* description, DWORD size,
                                             DWORD* needed);
// Debug output: lines up to the level are written to the procedure (null = stderr). At
// level 0 (the default) only notices are: lines the user must see, such as a device
// that is busy or gone, handed to the procedure with level 0 whatever the level.
KAVRA_API HRESULT KavraSetDebugLevel(DWORD level);
KAVRA_API HRESULT KavraSetDebugProc(LPKAVRADEBUGPROC proc);
// How many interface objects (device objects, buffers, listeners, capture objects and
// buffers) the process holds now; 0 once everything created was released.
KAVRA_API LONG KavraGetLiveObjectCount(void);
}
