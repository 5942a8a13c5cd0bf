#pragma once
// A capture buffer, with its notification interface on the same object.
//
// The capture cursor is a function of sys::Clock time since Start, like a play
// cursor. The ring is filled from the input when a call needs it (positions, Lock,
// Stop), so it always holds exactly what the input carried at those times. While
// notification positions are set, a ticker thread signals them as the cursor
// passes; it only moves the cursor's notified mark and never writes the ring.
//
// The ring is counted in units (capturering.h): PCM frames, or for a wave-mapped
// ADPCM buffer whole blocks, so its cursors move a block at a time.
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "kavra/core/captureinput.h"
#include "kavra/core/capturering.h"
#include "kavra/core/format.h"
#include "kavra/core/lockset.h"
#include "kavra/core/notifylist.h"
#include "kavra/core/refcount.h"
#include "kavra/kavra.h"
#include "sys/event.h"

namespace kavra {

class CaptureBuffer final : public IKavraCaptureBuffer, public IKavraNotify {
public:
    // The description has been checked.
    static HRESULT Create(std::shared_ptr<CaptureInput> input, const KAVRACBUFFERDESC& desc,
                          IKavraCaptureBuffer** out);

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT GetCaps(KAVRACBCAPS* caps) override;
    HRESULT GetCurrentPosition(DWORD* capture, DWORD* read) override;
    HRESULT GetFormat(tWAVEFORMATEX* format, DWORD sizeAllocated, DWORD* sizeWritten) override;
    HRESULT GetStatus(DWORD* status) override;
    HRESULT Lock(DWORD offset, DWORD bytes, void** audio1, DWORD* bytes1, void** audio2, DWORD* bytes2,
                 DWORD flags) override;
    HRESULT Start(DWORD flags) override;
    HRESULT Stop() override;
    HRESULT Unlock(void* audio1, DWORD bytes1, void* audio2, DWORD bytes2) override;

    HRESULT SetNotificationPositions(DWORD count, const KAVRABPOSITIONNOTIFY* positions) override;

    ~CaptureBuffer();

private:
    CaptureBuffer(std::shared_ptr<CaptureInput> input, const KAVRACBUFFERDESC& desc);

    // Buffer lock held. Brings the run to the present: ends a single pass that
    // reached the end, collects the notifications passed, and with fill also
    // writes the ring up to the cursor.
    void Settle(bool fill, std::vector<std::shared_ptr<sys::Event>>& events);
    DWORD ReadUnit() const;  // buffer lock held; as the device reports it
    void StartTicker();      // buffer lock held
    void StopTicker();       // buffer lock not held; joins
    void Tick();             // ticker thread

    RefCount refs_;
    const std::shared_ptr<CaptureInput> input_;
    const std::shared_ptr<const CardPolicy> policy_;  // never null
    const DWORD flags_;
    const std::vector<std::uint8_t> format_;  // the whole record, extra bytes included
    const CaptureCoding coding_;
    const std::uint32_t units_;  // ring length in units
    const DWORD bytes_;

    std::mutex tickerMutex_;  // orders Start, Stop and the end of life; taken before the buffer lock
    std::mutex mutex_;        // the buffer lock; taken before the card lock
    std::vector<std::uint8_t> ring_;
    LockSet locks_;
    NotifyList notify_;
    bool capturing_ = false;
    bool looping_ = false;
    std::uint64_t origin_ = 0;     // device frame where the current (or last) run began
    std::uint32_t startUnit_ = 0;  // ring unit where it began
    std::uint64_t reached_ = 0;    // whole units captured in the run so far
    std::uint64_t filled_ = 0;     // of those, units written to the ring
    std::uint64_t notified_ = 0;   // of those, units whose notifications went out

    std::thread ticker_;
    // A wait on the clock, so that the virtual clock knows the ticker waits.
    sys::Event tickerWake_{sys::Event::ResetMode::Manual};  // set to make it quit
    bool tickerQuit_ = false;  // buffer lock
};

}  // namespace kavra
