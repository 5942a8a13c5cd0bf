/*
 * Declares the wrapper classes and the QueryWrapped helper, which turns a queried interface into
 * one of these wrappers. Each class is a final Wrapped<outer, inner> that implements the library's
 * exported interface by forwarding to the matching Kavra interface. Each constructor takes the
 * inner pointer and gives Wrapped the inner interface's name as a string. The device, the capture
 * device and QueryWrapped return new wrappers for the objects they produce.
 */
#pragma once
// The wrapper objects, one per wrapped Kavra object.
#include "kavra/kavra.h"
#include "tkavra/tkavra.h"
#include "tkavra/wrapped.h"

namespace tkavra {

// The device wrapper; tKavraCreate and QueryWrapped build it around an inner IKavra.
class TKavra final : public Wrapped<ItKavra, IKavra> {
public:
    explicit TKavra(IKavra* inner) : Wrapped(inner, "IKavra") {}
    // Hands out other interfaces only as wrappers; an iid with no wrapper class is refused with
    // KAVRAERR_NOINTERFACE.
    HRESULT QueryInterface(REFIID iid, void** object) override;
    // Returns the new buffer as a TBuffer; a null out-pointer is forwarded and aggregation is
    // refused.
    HRESULT CreateSoundBuffer(const KAVRABUFFERDESC* desc, ItKavraBuffer** buffer, void* outer) override;
    HRESULT GetCaps(KAVRACAPS* caps) override;
    // Accepts only TBuffer originals, or null, and hands the inner device the unwrapped buffer.
    HRESULT DuplicateSoundBuffer(ItKavraBuffer* original, ItKavraBuffer** duplicate) override;
    HRESULT SetCooperativeLevel(HWND window, DWORD level) override;
};

// The playback-buffer wrapper made by CreateSoundBuffer, DuplicateSoundBuffer and QueryWrapped.
// DuplicateSoundBuffer recognises it with dynamic_cast, so originals must be of this concrete
// type.
class TBuffer final : public Wrapped<ItKavraBuffer, IKavraBuffer> {
public:
    explicit TBuffer(IKavraBuffer* inner) : Wrapped(inner, "IKavraBuffer") {}
    HRESULT QueryInterface(REFIID iid, void** object) override;
    HRESULT GetCaps(KAVRABCAPS* caps) override;
    HRESULT GetCurrentPosition(DWORD* play, DWORD* write) override;
    HRESULT GetFormat(tWAVEFORMATEX* format, DWORD sizeAllocated, DWORD* sizeWritten) override;
    HRESULT GetVolume(LONG* volume) override;
    HRESULT GetPan(LONG* pan) override;
    HRESULT GetFrequency(DWORD* frequency) override;
    HRESULT GetStatus(DWORD* status) override;
    // On success both locked regions are logged; the second is optional.
    HRESULT Lock(DWORD offset, DWORD bytes, void** audio1, DWORD* bytes1, void** audio2, DWORD* bytes2,
                 DWORD flags) override;
    HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) override;
    HRESULT SetCurrentPosition(DWORD position) override;
    // Takes a possibly null format; the null case is logged as the text null.
    HRESULT SetFormat(const tWAVEFORMATEX* format) override;
    HRESULT SetVolume(LONG volume) override;
    HRESULT SetPan(LONG pan) override;
    HRESULT SetFrequency(DWORD frequency) override;
    HRESULT Stop() override;
    HRESULT Unlock(void* audio1, DWORD bytes1, void* audio2, DWORD bytes2) override;
    HRESULT Restore() override;
};

// Created by QueryWrapped when IID_IKavra3DListener is requested.
class TListener final : public Wrapped<ItKavra3DListener, IKavra3DListener> {
public:
    explicit TListener(IKavra3DListener* inner) : Wrapped(inner, "IKavra3DListener") {}
    HRESULT QueryInterface(REFIID iid, void** object) override;
    HRESULT GetAllParameters(KAVRA3DLISTENER* parameters) override;
    HRESULT GetDistanceFactor(float* factor) override;
    HRESULT GetDopplerFactor(float* factor) override;
    HRESULT GetOrientation(TARNVECTOR* front, TARNVECTOR* top) override;
    HRESULT GetPosition(TARNVECTOR* position) override;
    HRESULT GetRolloffFactor(float* factor) override;
    HRESULT GetVelocity(TARNVECTOR* velocity) override;
    HRESULT SetAllParameters(const KAVRA3DLISTENER* parameters, DWORD apply) override;
    HRESULT SetDistanceFactor(float factor, DWORD apply) override;
    HRESULT SetDopplerFactor(float factor, DWORD apply) override;
    HRESULT SetOrientation(float frontX, float frontY, float frontZ, float topX, float topY, float topZ,
                           DWORD apply) override;
    HRESULT SetPosition(float x, float y, float z, DWORD apply) override;
    HRESULT SetRolloffFactor(float factor, DWORD apply) override;
    HRESULT SetVelocity(float x, float y, float z, DWORD apply) override;
    HRESULT CommitDeferredSettings() override;
};

// Created by QueryWrapped for IID_IKavra3DBuffer.
class T3DBuffer final : public Wrapped<ItKavra3DBuffer, IKavra3DBuffer> {
public:
    explicit T3DBuffer(IKavra3DBuffer* inner) : Wrapped(inner, "IKavra3DBuffer") {}
    HRESULT QueryInterface(REFIID iid, void** object) override;
    HRESULT GetAllParameters(KAVRA3DBUFFER* parameters) override;
    HRESULT GetConeAngles(DWORD* inside, DWORD* outside) override;
    HRESULT GetConeOrientation(TARNVECTOR* orientation) override;
    HRESULT GetConeOutsideVolume(LONG* volume) override;
    HRESULT GetMaxDistance(float* distance) override;
    HRESULT GetMinDistance(float* distance) override;
    HRESULT GetMode(DWORD* mode) override;
    HRESULT GetPosition(TARNVECTOR* position) override;
    HRESULT GetVelocity(TARNVECTOR* velocity) override;
    HRESULT SetAllParameters(const KAVRA3DBUFFER* parameters, DWORD apply) override;
    HRESULT SetConeAngles(DWORD inside, DWORD outside, DWORD apply) override;
    HRESULT SetConeOrientation(float x, float y, float z, DWORD apply) override;
    HRESULT SetConeOutsideVolume(LONG volume, DWORD apply) override;
    HRESULT SetMaxDistance(float distance, DWORD apply) override;
    HRESULT SetMinDistance(float distance, DWORD apply) override;
    HRESULT SetMode(DWORD mode, DWORD apply) override;
    HRESULT SetPosition(float x, float y, float z, DWORD apply) override;
    HRESULT SetVelocity(float x, float y, float z, DWORD apply) override;
};

// Created by QueryWrapped for IID_IKavraNotify; it logs up to 64 positions before forwarding them.
class TNotify final : public Wrapped<ItKavraNotify, IKavraNotify> {
public:
    explicit TNotify(IKavraNotify* inner) : Wrapped(inner, "IKavraNotify") {}
    HRESULT QueryInterface(REFIID iid, void** object) override;
    HRESULT SetNotificationPositions(DWORD count, const KAVRABPOSITIONNOTIFY* positions) override;
};

// The capture-device wrapper made by tKavraCaptureCreate and QueryWrapped.
class TCapture final : public Wrapped<ItKavraCapture, IKavraCapture> {
public:
    explicit TCapture(IKavraCapture* inner) : Wrapped(inner, "IKavraCapture") {}
    HRESULT QueryInterface(REFIID iid, void** object) override;
    // Logs the requested format, then returns the new buffer wrapped in a TCaptureBuffer.
    HRESULT CreateCaptureBuffer(const KAVRACBUFFERDESC* desc, ItKavraCaptureBuffer** buffer, void* outer) override;
    HRESULT GetCaps(KAVRACCAPS* caps) override;
};

// Wraps a capture buffer; CreateCaptureBuffer and QueryWrapped create it.
class TCaptureBuffer final : public Wrapped<ItKavraCaptureBuffer, IKavraCaptureBuffer> {
public:
    explicit TCaptureBuffer(IKavraCaptureBuffer* inner) : Wrapped(inner, "IKavraCaptureBuffer") {}
    HRESULT QueryInterface(REFIID iid, void** object) override;
    HRESULT GetCaps(KAVRACBCAPS* caps) override;
    // Either output may be null; a null one is logged as -1.
    HRESULT GetCurrentPosition(DWORD* capture, DWORD* read) override;
    HRESULT GetFormat(tWAVEFORMATEX* format, DWORD sizeAllocated, DWORD* sizeWritten) override;
    HRESULT GetStatus(DWORD* status) override;
    HRESULT Lock(DWORD offset, DWORD bytes, void** audio1, DWORD* bytes1, void** audio2, DWORD* bytes2,
                 DWORD flags) override;
    // Flags are forwarded unchanged after being logged in hex.
    HRESULT Start(DWORD flags) override;
    HRESULT Stop() override;
    HRESULT Unlock(void* audio1, DWORD bytes1, void* audio2, DWORD bytes2) override;
};

// Asks a wrapped object for another interface and wraps the answer.
HRESULT QueryWrapped(IKavraUnknown* inner, REFIID iid, void** object);

}  // namespace tkavra
